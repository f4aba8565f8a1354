/*
 * Turns outside content (a selection, a drop, a file path or the clipboard) into phrases in the
 * tree. The free functions judge and shape the content, and AddClipboardItem feeds the clipboard
 * cache without a dialog. Selections and text drops meet in NewPhraseFromSelection, while paths
 * take their own route through NewPhraseFromFile. Both choose a target folder, fill and run the
 * shared dialog if the host wants it, store the data and end in Finish. fRunning refuses a second
 * capture while a selection is being turned into a phrase, and fLastNewItem remembers the latest
 * result.
 */
#include "tree/NewPhraseCapture.h"

#include "controls/DialogService.h"
#include "controls/ExHotkeyEdit.h"
#include "controls/VdkDialogs.h"
#include "core/FileMacros.h"
#include "core/ForeignText.h"
#include "core/Translator.h"
#include "data/CustomVdkFolder.h"
#include "data/VdkPhrase.h"
#include "platform/DocumentConverter.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkMainFile.h"
#include "tree/NewPhraseDesc.h"
#include "tree/TreeDragDrop.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace vdkcapture {

bool IsWebLink(const QString& text)
{
    const QString t = text.trimmed().toLower();
    if (t.size() < 9)
        return false;
    if (!t.startsWith(QLatin1String("http://")) && !t.startsWith(QLatin1String("https://"))
        && !t.startsWith(QLatin1String("www.")))
        return false;
    for (QChar c : t)
        if (c == QLatin1Char(' ') || c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t'))
            return false;
    return true;
}

// Only the address is escaped. The macro's own braces are added around the result, so they keep
// their meaning while braces inside the address lose theirs. Pass the raw text, since text already
// escaped would be escaped twice.
QString MakeUrlMacro(const QString& text)
{
    return QStringLiteral("{#url ") + vdk::EscapeMacroSyntax(text.trimmed()) + QLatin1Char('}');
}

QString SuggestedDescription(const TCapturedContent& content, int maxLength)
{
    // Without plain text the richest remaining text kind names the content: RTF wins over HTML,
    // HTML over a picture, and the last string covers everything else.
    if (content.Plain.isEmpty()) {
        if (!content.RTF.isEmpty())
            return Translator().TranslateStr(1002);
        if (!content.HTML.isEmpty())
            return Translator().TranslateStr(999);
        if (!content.Picture.isEmpty())
            return Translator().TranslateStr(1003);
        return Translator().TranslateStr(1001);
    }
    // The cut comes before the trimming, so leading blanks use up part of the length: with a
    // maximum of 5, "  abcdef" is cut to "  abc" and becomes "abc". Each control character turns
    // into one blank, so a CR LF pair leaves two.
    QString description = content.Plain.left(maxLength);
    for (QChar& c : description)
        if (c.unicode() < 32)
            c = QLatin1Char(' ');
    return description.trimmed();
}

// Both conditions are needed: the hint format must be offered and its data must read "secret",
// surrounding white space aside. Another hint value does not count as secret.
bool IsSecretClipboard(const QStringList& formats, const QByteArray& passwordManagerHint)
{
    return formats.contains(QLatin1String(PasswordManagerHintFormat)) && passwordManagerHint.trimmed() == "secret";
}

// Takes the content by value because trimming changes it; the caller's copy stays as it was. The
// result may be a phrase that was already there, so a non-null return does not mean that the cache
// grew.
TVdkPhrase* AddClipboardItem(TCustomVdkFolder& cache, TCapturedContent content, bool trim, int maxDescLength,
                             const QString& owner)
{
    // Measured before trimming, so surrounding blanks count towards the limit. Content of exactly
    // the maximum size is still taken.
    if (content.Size() > MaxClipboardItemSize)
        return nullptr;
    if (trim)
        content.Plain = content.Plain.trimmed();
    // Tested after trimming: a text of blanks alone becomes empty here and, with no other format
    // beside it, is not cached.
    if (content.IsEmpty())
        return nullptr;
    // Text from another program is kept literally: a "{#" in it never runs as a macro.
    const QString plain = vdk::EscapeMacroSyntax(content.Plain);
    // The search uses the escaped text because that is the form in which phrases are stored; the
    // raw text would miss an earlier copy containing macro syntax. A match in a subfolder does not
    // count, only a direct child of the cache.
    if (auto* same = dynamic_cast<TVdkPhrase*>(cache.FindPhraseText(plain, content.RTF, content.HTML));
        same && same->ParentData() == &cache) {
        // A phrase already at index 0 is left alone, which spares a needless move.
        if (cache.IndexOf(same) > 0)
            vdkdnd::MoveItem(same, &cache, nullptr);
        return same;
    }
    QString description = SuggestedDescription(content, maxDescLength);
    if (content.Plain.isEmpty() && content.RTF.isEmpty() && content.HTML.isEmpty())
        description = Translator().TranslateStr(1003);
    auto* phrase = dynamic_cast<TVdkPhrase*>(cache.InsertNew(nullptr, vdkdt::Phrase, description, owner, true));
    if (!phrase)
        return nullptr;
    // Null stands for a missing part. The pointers refer into content, which lives until the
    // function returns.
    const QByteArray* picture = content.Picture.isEmpty() ? nullptr : &content.Picture;
    const QByteArray* document = content.Document.isEmpty() ? nullptr : &content.Document;
    phrase->SetDataStream(plain, content.RTF, content.HTML, picture, document, content.PictureExt, QString());
    return phrase;
}

} // namespace vdkcapture

TNewPhraseCapture::TNewPhraseCapture(TVdkMainFile& library, INewPhraseHost& host) : fLibrary(library), fHost(host) {}

TNewPhraseCapture::~TNewPhraseCapture() = default;

// Made on the first call and reused afterwards, so whatever the last run left in its fields is
// still there until PrepareDialog and the caller overwrite it.
TNewPhraseDesc& TNewPhraseCapture::Dialog()
{
    if (!fDialog)
        fDialog = std::make_unique<TNewPhraseDesc>();
    return *fDialog;
}

// fLastNewItem is a plain pointer that does not own its item. This has to be called when an item
// goes away, or LastNewItem would hand out a dangling pointer.
void TNewPhraseCapture::ForgetItem(TCustomVdkData* item)
{
    if (item == fLastNewItem)
        fLastNewItem = nullptr;
}

// Null and the library root both stand for the main phrase file, as phrases are not put into the
// root itself. The result is null when there is no main file, so callers must test it.
TCustomVdkFolder* TNewPhraseCapture::TargetFile(TCustomVdkFolder* folder)
{
    if (!folder || folder == &fLibrary) {
        TCustomVdkData* main = fLibrary.MainFile();
        return main ? main->AsFolder() : nullptr;
    }
    return folder;
}

// All refusals come before CopyTargetSelection, so a capture that cannot go ahead does not touch
// the other program or the clipboard.
void TNewPhraseCapture::NewPhraseFromTargetSelection(TCustomVdkFolder* file)
{
    if (fRunning || !fHost.CaptureAllowed())
        return;
    TCustomVdkFolder* target = TargetFile(file);
    if (!target)
        return;
    if (DialogState().ModalDialogActive)
        return;
    const TCapturedContent content = fHost.CopyTargetSelection();
    // With nothing copied, the target file becomes the last new item, so LastNewItem still points
    // to the place where a phrase would have gone.
    if (content.IsEmpty()) {
        fLastNewItem = target;
        fHost.ShowBalloon(Translator().TranslateStr(2219), 12, 2000);
        return;
    }
    NewPhraseFromSelection(target, nullptr, content);
}

// Loads the folder's settings into the dialog as defaults for the new phrase. The caller adds the
// description, the available formats and the selected format afterwards, then runs the dialog.
void TNewPhraseCapture::PrepareDialog(TCustomVdkFolder* folder)
{
    TNewPhraseDesc& d = Dialog();
    // The dialog is kept between runs, so its callbacks are set once. They capture this, which is
    // sound because this object owns the dialog.
    if (!d.EditApps)
        d.EditApps = [this](QString& allowed, QString& declined) { return fHost.EditAppLists(allowed, declined); };
    if (!d.SwitchMode)
        d.SwitchMode = [this](bool& simple) { return fHost.SwitchMode(simple); };
    d.AutotextActive = folder->AutotextActive();
    d.HotkeysActive = folder->HotkeysActive();
    d.DetailsVisible = !fHost.SimpleMode();
    d.RegExAllowed = fHost.RegExAllowed();
    d.CaseCheck->setChecked(folder->CaseSensitive());
    // The box has the opposite sense of the setting: ticked means no automatic pasting.
    // ApplyDialog inverts it again, and the two must stay in step.
    d.AutoPasteCheck->setChecked(!folder->AutoPaste());
    d.LChars = folder->LeftChars();
    d.RChars = folder->RightChars();
    d.SetPrefixMode(folder->LeftAutoCharsMode());
    d.SetPostfixMode(folder->RightAutoCharsMode());
    // After the postfix list: the box may be ticked only where it can act.
    d.RemCharCheck->setChecked(folder->RemoveExecChar());
    d.RegExMemo->clear();
    d.SetAllowedApps(QString());
    d.SetDeclinedApps(QString());
    d.SetDlgFocusControl(fHost.LastFocusedControl());
    d.Arrange();
}

// Copies the dialog's choices to the phrase, which may be an existing one being overwritten. A
// hotkey or abbreviation left blank is not written, so such a phrase keeps its old one.
void TNewPhraseCapture::ApplyDialog(TVdkPhrase* phrase)
{
    TNewPhraseDesc& d = Dialog();
    if (d.ShortEdit->Hotkey() != 0)
        phrase->SetHotkey(d.ShortEdit->Hotkey());
    const QString pattern = d.RegExMemo->toPlainText().trimmed();
    // Regular-expression mode counts only with a non-blank pattern. If it counts, the abbreviation
    // field is ignored; otherwise the abbreviation is used.
    const bool regex = d.RegExMode && !pattern.isEmpty();
    if (regex)
        phrase->SetRegEx(pattern);
    else if (!d.AbbrevEdit->text().trimmed().isEmpty())
        phrase->SetAutotext(d.AbbrevEdit->text().trimmed());
    phrase->SetCaseSensitive(d.CaseCheck->isChecked());
    phrase->SetRemoveExecChar(d.RemCharCheck->isChecked());
    phrase->SetAutoPaste(!d.AutoPasteCheck->isChecked());
    // Keeps the prefix mode in line with the pattern: a pattern forces RegEx, and a RegEx choice
    // without a pattern falls back to Standard. With no entry selected in the list, the phrase's
    // mode is left unchanged.
    if (regex)
        phrase->SetLeftAutoCharsMode(vdkacm::RegEx);
    else if (d.LeftEdit->currentIndex() >= 0)
        phrase->SetLeftAutoCharsMode(TAutotextCharsMode(d.PrefixMode() == vdkacm::RegEx ? vdkacm::Standard
                                                                                        : d.PrefixMode()));
    if (d.RightEdit->currentIndex() >= 0)
        phrase->SetRightAutoCharsMode(TAutotextCharsMode(d.PostfixMode()));
    phrase->SetLeftChars(d.LChars);
    phrase->SetRightChars(d.RChars);
    phrase->SetAllowedApps(d.AllowedApps());
    phrase->SetDeclinedApps(d.DeclinedApps());
    phrase->SetAppsEnabled(d.AppsEnabled());
}

// True means the drop carried something usable and was passed on, not that a phrase was made:
// NewPhraseFromSelection may still refuse or be cancelled.
bool TNewPhraseCapture::ToolDrop(TCustomVdkFolder* toolbar, TCustomVdkData* item, const QMimeData* data)
{
    if (!toolbar || !data)
        return false;
    // An item with a parent places the phrase next to itself; without one the drop goes to the
    // toolbar folder, and the null position later becomes its end.
    TCustomVdkFolder* folder = item && item->ParentData() ? item->ParentData() : toolbar;
    TCustomVdkData* after = item && item->ParentData() ? item : nullptr;
    QStringList files;
    // Only local files count as files. A web address dragged from a browser is skipped here and
    // can still be taken as text below.
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    // Files take precedence: once there is a local path, text carried by the same drop is ignored.
    if (!files.isEmpty()) {
        if (!OnDropFiles)
            return false;
        OnDropFiles(files, folder, after ? after : folder->LastChild());
        return true;
    }
    TCapturedContent content;
    content.Plain = data->text();
    content.RTF = QString::fromUtf8(data->data(QStringLiteral("text/rtf")));
    content.HTML = data->hasHtml() ? data->html() : QString();
    content.Document =
        vdk::OfferedDocument(data->formats(), [data](const QString& format) { return data->data(format); });
    if (content.IsEmpty())
        return false;
    NewPhraseFromSelection(folder, after, content);
    return true;
}

// Makes the phrase inside one bracket of changes to the owning file. Empty content is not refused
// here; ToolDrop and NewPhraseFromTargetSelection test for it before they call.
TVdkPhrase* TNewPhraseCapture::NewPhraseFromSelection(TCustomVdkFolder* folder, TCustomVdkData* after,
                                                      const TCapturedContent& content)
{
    folder = TargetFile(folder);
    if (!folder || fRunning)
        return nullptr;
    auto* file = vdk::FileOf(folder);
    if (!file || file->IsReadOnly() || !folder->CheckCanChange(false, false))
        return nullptr;
    // EndChanges is also called after a refused BeginChanges, so the two stay paired. The guard
    // below does not exist yet at this point, so it cannot end the changes twice.
    if (!file->BeginChanges(false)) {
        file->EndChanges();
        return nullptr;
    }
    fRunning = true;
    // Closes the bracket and clears fRunning on every way out, including a cancelled dialog and a
    // failed insert. It must come after BeginChanges has succeeded.
    struct TEnd {
        TNewPhraseCapture& self;
        TCustomVdkFile* file;
        ~TEnd()
        {
            file->EndChanges();
            self.fRunning = false;
        }
    } end{*this, file};
    TCustomVdkData* position = after ? after : folder->LastChild();
    const QString description = vdkcapture::SuggestedDescription(content, fHost.MaxDescLength());
    // Text from another program is kept literally: a "{#" in it never runs as a macro.
    const QString plain = vdk::EscapeMacroSyntax(content.Plain);
    const QByteArray* picture = content.Picture.isEmpty() ? nullptr : &content.Picture;
    const QByteArray* document = content.Document.isEmpty() ? nullptr : &content.Document;
    TVdkPhrase* phrase = nullptr;
    bool openEditor = false;
    if (fHost.ShowInsertDialog()) {
        PrepareDialog(folder);
        TNewPhraseDesc& d = Dialog();
        d.DescEdit->setText(description);
        // The link test looks at the raw text, not the escaped one, since escaping could alter the
        // address.
        d.FormatsAvailable(vdkcapture::IsWebLink(content.Plain), !content.Plain.isEmpty(), !content.RTF.isEmpty(),
                           !content.HTML.isEmpty(), picture != nullptr, document != nullptr);
        d.SetSelectedFormat(fHost.LastFormat());
        const int result = DialogService().ExecDialog(&d);
        // Stored before the result is examined, so the focused field is remembered after a cancel
        // too.
        fHost.SetLastFocusedControl(d.DlgFocusControl());
        if (result != vdkdlg::mrOk && result != vdkdlg::mrYes) {
            fHost.RestoreTargetFocus();
            return nullptr;
        }
        // mrYes means create the phrase and then open it in the editor; mrOk only creates it.
        openEditor = result == vdkdlg::mrYes;
        const QString entered = d.DescEdit->text().trimmed().isEmpty() ? description : d.DescEdit->text().trimmed();
        // Only a phrase directly in this folder can be overwritten, and only after the user
        // agrees. Answering no leaves phrase null, so a second phrase with the same description is
        // inserted.
        if (auto* existing = dynamic_cast<TVdkPhrase*>(folder->FindPhrase(entered, true));
            existing && existing->ParentData() == folder
            && DialogService().MessageBox(nullptr, Translator().TranslateStr(2213), Translator().TranslateStr(840),
                                          vdkdlg::MB_YESNO | vdkdlg::MB_ICONQUESTION)
                   == vdkdlg::IDYES)
            phrase = existing;
        if (!phrase)
            phrase = dynamic_cast<TVdkPhrase*>(
                folder->InsertNew(position, vdkdt::Phrase, entered, fLibrary.UserName(), true));
        if (!phrase)
            return nullptr;
        ApplyDialog(phrase);
        const QString ext = content.PictureExt;
        // Stores the chosen format along with the simpler ones it builds on: HTML keeps the RTF
        // and plain text, RTF keeps the plain text. Picture and Document are stored without text.
        switch (d.SelectedFormat()) {
        case vdknpf::RTF:
            phrase->SetDataStream(plain, content.RTF, QString(), picture, nullptr, ext, QString());
            break;
        case vdknpf::Picture:
            phrase->SetDataStream(QString(), QString(), QString(), picture, nullptr, ext, QString());
            break;
        case vdknpf::HTML:
            phrase->SetDataStream(plain, content.RTF, content.HTML, picture, nullptr, ext, QString());
            break;
        case vdknpf::Document:
            phrase->SetDataStream(QString(), QString(), QString(), nullptr, document, QString(), QString());
            break;
        case vdknpf::WebLink:
            // Takes the raw text because MakeUrlMacro does its own escaping.
            phrase->SetDataStream(vdkcapture::MakeUrlMacro(content.Plain), QString(), QString(), nullptr, nullptr,
                                  QString(), QString());
            break;
        default:
            phrase->SetDataStream(plain, QString(), QString(), nullptr, nullptr, QString(), QString());
            break;
        }
        // A format is remembered only if the user had a choice, its number does not exceed
        // Document, and the host wants it remembered.
        if (d.SelectionAvailable() && d.SelectedFormat() <= vdknpf::Document && fHost.DoLastUsedFormat())
            fHost.SetLastFormat(d.SelectedFormat());
    } else {
        phrase = dynamic_cast<TVdkPhrase*>(
            folder->InsertNew(position, vdkdt::Phrase, description, fLibrary.UserName(), true));
        if (!phrase)
            return nullptr;
        // Without the dialog nobody picks a format, so all captured parts are stored.
        phrase->SetDataStream(plain, content.RTF, content.HTML, picture, document, content.PictureExt, QString());
    }
    // The changes are accepted before the host is told to select the phrase. fRunning stays set
    // through Finish and the focus change, so a capture triggered by them is refused.
    file->AcceptChanges(false, false);
    Finish(folder, phrase);
    if (openEditor)
        fHost.OpenEditor();
    else
        fHost.RestoreTargetFocus();
    return phrase;
}

// Common last step of both ways to make a phrase. The pointer kept here stays valid only until the
// phrase is deleted, which ForgetItem has to report.
void TNewPhraseCapture::Finish(TCustomVdkFolder*, TVdkPhrase* phrase)
{
    fLastNewItem = phrase;
    fHost.SelectItem(phrase);
    fHost.ShowBalloon(Translator().TranslateStr(2218).replace(QStringLiteral("%s"), phrase->Description()), 11, 2000);
}

TVdkPhrase* TNewPhraseCapture::NewPhraseFromFile(const QString& path, TCustomVdkFolder* file, TCustomVdkData* after)
{
    file = TargetFile(file);
    if (!file || fRunning)
        return nullptr;
    // Not escaped, unlike captured text: this is a macro meant to run, and escaping it would turn
    // it into literal text.
    const QString text = vdk::GetFileMacro(path);
    QString description = vdk::FileNameForDescription(path).left(fHost.MaxDescLength());
    for (QChar& c : description)
        if (c.unicode() < 32)
            c = QLatin1Char(' ');
    TVdkPhrase* phrase = nullptr;
    if (fHost.ShowInsertDialog()) {
        PrepareDialog(file);
        TNewPhraseDesc& d = Dialog();
        d.DescEdit->setText(description);
        // A path offers plain text only. The selected format is therefore neither read nor
        // remembered afterwards, and the macro is stored whatever the list shows.
        d.FormatsAvailable(false, true, false, false, false, false);
        d.SetSelectedFormat(fHost.LastFormat());
        const int result = DialogService().ExecDialog(&d);
        fHost.SetLastFocusedControl(d.DlgFocusControl());
        if (result != vdkdlg::mrOk && result != vdkdlg::mrYes)
            return nullptr;
        const QString entered = d.DescEdit->text().trimmed().isEmpty() ? description : d.DescEdit->text().trimmed();
        phrase = dynamic_cast<TVdkPhrase*>(file->InsertNew(nullptr, vdkdt::Phrase, entered, fLibrary.UserName(), true));
        if (phrase)
            ApplyDialog(phrase);
    } else {
        phrase = dynamic_cast<TVdkPhrase*>(
            file->InsertNew(after ? after : file->LastChild(), vdkdt::Phrase, description, fLibrary.UserName(), true));
    }
    if (!phrase)
        return nullptr;
    phrase->SetDataStream(text, QString(), QString(), nullptr, nullptr, QString(), QString());
    if (auto* owner = vdk::FileOf(file))
        owner->AcceptChanges(false, false);
    Finish(file, phrase);
    return phrase;
}
