/*
 * Turns dropped files and folders into phrases, imported folders or macros inside a phrase being
 * edited. AddFilesAsPhrases drives it: every file is first offered to ImportKnownFileType, and one
 * not taken there gets an action, asked of the user or taken from the host's last one. The action
 * then changes the edited phrase, imports the file or makes a phrase through NewPhrase. fRunning,
 * fWait and fCancelled belong to one run and are reached from events that ShowProgress lets
 * through. The question about duplicates comes last, once the import is over.
 */
#include "importexport/DroppedFiles.h"

#include "importexport/ImportDispatcher.h"

#include "controls/DialogService.h"
#include "controls/VdkDialogs.h"
#include "controls/WaitForm.h"
#include "core/Exception.h"
#include "core/FileMacros.h"
#include "core/ForeignText.h"
#include "core/Logger.h"
#include "core/Translator.h"
#include "data/CustomVdkFolder.h"
#include "data/PhraseTreeEditing.h"
#include "data/VdkPhrase.h"
#include "platform/DocumentConverter.h"
#include "storage/VdkMainFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>

namespace {

// A dropped file larger than this is no phrase: it is opened, not embedded.
constexpr qint64 kMaxEmbedBytes = qint64(32) << 20;

// The dot is part of the result, unlike QFileInfo::suffix: "A.B.TXT" gives ".txt", "README" gives
// an empty string. A folder's name can have an extension too, so callers test for folders
// themselves.
QString Ext(const QString& fileName)
{
    const QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

// Word-processor documents, embedded as the document they are.
bool IsDocumentExt(const QString& extension)
{
    return extension == QLatin1String(".doc") || extension == QLatin1String(".docx")
           || extension == QLatin1String(".odt");
}

// The file's bytes when they are a word-processor document; empty otherwise:
// a file that only bears such a name is no document.
QByteArray ReadDocument(const QString& fileName)
{
    // The size is checked before reading, so a huge file is never loaded. Failure to open, excess
    // size and foreign content all look the same to the caller: an empty array.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxEmbedBytes)
        return {};
    QByteArray bytes = file.readAll();
    return vdk::IsWordProcessorDocument(bytes) ? bytes : QByteArray();
}

// Lines are joined with CRLF and one more follows the last: "a" and "b" become "a\r\nb\r\n". An
// empty file therefore gives a lone line break, an unreadable or too large one an empty string.
QString ReadText(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxEmbedBytes)
        return QString();
    QString text = vdk::DecodeForeignText(file.readAll());
    return vdk::SplitForeignLines(text).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

} // namespace

TDroppedFiles::TDroppedFiles(TImportDispatcher& import, TVdkMainFile& library, IDroppedFilesHost& host)
    : fImport(import), fLibrary(library), fHost(host)
{
}

TDroppedFiles::~TDroppedFiles() = default;

// Answers whether a file's contents can go into a phrase. For document kinds this depends on the
// machine, so the same name can get another answer elsewhere.
bool TDroppedFiles::IsContentFileExt(const QString& extension)
{
    static const QStringList kinds = {".txt", ".csv", ".rtf", ".htm", ".html", ".bmp", ".jpg",
                                      ".jpeg", ".gif", ".png", ".tif", ".tiff"};
    // A document phrase is shown and inserted by the word processor: without
    // one a dropped document is opened instead.
    if (IsDocumentExt(extension.toLower()))
        return vdk::WordProcessorAvailable();
    return kinds.contains(extension.toLower());
}

bool TDroppedFiles::IsTextFileExt(const QString& extension)
{
    const QString e = extension.toLower();
    return e == QLatin1String(".txt") || e == QLatin1String(".csv");
}

// Each branch fills one content argument of SetDataStream and leaves the other kinds empty or
// null. A picture or document that cannot be read, or is too large, leaves the phrase as it was.
void TDroppedFiles::LoadPhraseContentFromFile(const QString& fileName, TVdkPhrase* phrase)
{
    if (!phrase)
        return;
    const QString ext = Ext(fileName);
    static const QStringList pictures = {".bmp", ".jpg", ".jpeg", ".gif", ".tif", ".tiff", ".png"};
    // Tested first, as a folder may be named like a picture. Its text is a macro meant to run, so
    // it is not escaped as the other plain texts are.
    if (QFileInfo(fileName).isDir()) {
        phrase->SetDataStream(vdk::GetFileOpenMacro(fileName), {}, {}, nullptr, nullptr, {}, {});
    } else if (pictures.contains(ext)) {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxEmbedBytes)
            return;
        const QByteArray bytes = file.readAll();
        phrase->SetDataStream({}, {}, {}, &bytes, nullptr, ext, fileName);
    } else if (ext == QLatin1String(".htm") || ext == QLatin1String(".html")) {
        phrase->SetDataStream({}, {}, ReadText(fileName), nullptr, nullptr, {}, {});
    } else if (ext == QLatin1String(".rtf")) {
        phrase->SetDataStream({}, ReadText(fileName), {}, nullptr, nullptr, {}, {});
    } else if (IsDocumentExt(ext)) {
        if (const QByteArray document = ReadDocument(fileName); !document.isEmpty())
            phrase->SetDataStream({}, {}, {}, nullptr, &document, {}, {});
    } else if (ext == QLatin1String(".url")) {
        phrase->SetDataStream(vdk::EscapeMacroSyntax(vdk::ReadShortcutURL(fileName)), {}, {}, nullptr, nullptr,
                              {}, {});
    } else {
        // A file's text is kept literally: a "{#" in it never runs as a macro.
        phrase->SetDataStream(vdk::EscapeMacroSyntax(ReadText(fileName)), {}, {}, nullptr, nullptr, {}, {});
    }
}

// True means the file is dealt with, even if nothing was imported; false lets the caller go on and
// treat it as an ordinary file.
bool TDroppedFiles::ImportKnownFileType(const QString& fileName, TCustomVdkFolder* folder, TCustomVdkData* insertAfter,
                                       QList<TCustomVdkFolder*>* imported)
{
    const QString ext = Ext(fileName);
    TCustomVdkFolder* made = nullptr;
    if (IsPhraseFileExt(ext)) {
        TImportFileInfo info;
        // When no import information is obtained, the file is still reported as handled, so it
        // does not end up as a phrase instead.
        if (fImport.ReadImportFileInfo(fileName, info))
            made = fImport.ImportPhraseFile(fileName, folder, insertAfter, info.Description, true,
                                            info.IgnoreDuplicates, info.Merge);
    } else if (IsForeignImportExt(ext, fImport.Formats())) {
        made = fImport.ImportPhraseFile(fileName, folder, insertAfter, QString(), true, false, false);
    } else {
        return false;
    }
    // The list feeds the later question about duplicates, so only folders really made enter it.
    if (made && imported)
        imported->append(made);
    return true;
}

// The folder must not be null; AddFilesAsPhrases sees to that. If embedding cannot read the file,
// the new phrase stays and is returned all the same.
TVdkPhrase* TDroppedFiles::NewPhrase(const QString& fileName, TCustomVdkFolder* folder, TCustomVdkData* after,
                                     int action)
{
    QString description = action == vdkdrop::Embed ? QFileInfo(fileName).fileName()
                                                   : vdk::FileNameForDescription(fileName);
    description = description.left(fHost.MaxDescLength());
    auto* phrase =
        dynamic_cast<TVdkPhrase*>(folder->InsertNew(after, vdkdt::Phrase, description, fLibrary.UserName(), true));
    if (!phrase)
        return nullptr;
    if (action == vdkdrop::Embed)
        LoadPhraseContentFromFile(fileName, phrase);
    else
        phrase->SetDataStream(action == vdkdrop::Insert ? vdk::GetFileInsertMacro(fileName)
                                                        : vdk::GetFileOpenMacro(fileName),
                              {}, {}, nullptr, nullptr, {}, {});
    // Selected only after its content is set, so the host does not show a phrase still to be
    // filled.
    fHost.SelectItem(phrase);
    return phrase;
}

void TDroppedFiles::ShowProgress(int index, int count, const QString& fileName)
{
    QString text = Translator().TranslateStr(795);
    text.replace(text.indexOf(QLatin1String("%s")), 2, QFileInfo(fileName).fileName());
    // The first "%d" takes the position counted from one, the second the total: index 2 of 5 shows
    // 3 and 5, while the bar stands at 2.
    for (const int n : {index + 1, count})
        if (const qsizetype at = text.indexOf(QLatin1String("%d")); at >= 0)
            text.replace(at, 2, QString::number(n));
    fWait->SetWaitString(text);
    fWait->ProgressBar->setValue(index);
    // Lets the window paint and a click on Cancel arrive. A new drop can arrive here as well,
    // which fRunning turns away.
    QCoreApplication::processEvents();
}

// The list must not be empty, as its first folder is taken without a test.
void TDroppedFiles::RemoveImportedDuplicates(const QList<TCustomVdkFolder*>& imported)
{
    const QString text = Translator().TranslateStr(875), caption = Translator().TranslateStr(840);
    const int answer = fHost.MainWindowVisible()
                           ? DialogService().MessageBox(fHost.BoxOwner(), text, caption, vdkdlg::MB_YESNO)
                           : SystemModalMessageBox(nullptr, text, caption, vdkdlg::MB_YESNO);
    if (answer != vdkdlg::IDYES)
        return;
    fHost.ShowWait(Translator().TranslateStr(873));
    TCustomVdkFolder* first = imported.first();
    QList<TCustomVdkFolder*> done;
    for (TCustomVdkFolder* folder : imported) {
        // Several imports may have gone into the same folder. Comparing addresses handles it once
        // and also keeps a folder deleted below from being touched again.
        if (done.contains(folder))
            continue;
        done.append(folder);
        fImport.TreeEdits().RemoveDuplicatePhrases(folder, false);
        if (folder->TotalCount() < 1) {
            // The balloon must not point at a deleted folder. If the first one goes, none is
            // shown, even when others remain.
            if (folder == first)
                first = nullptr;
            folder->Delete(false);
        }
    }
    if (first)
        fHost.ShowNodeBubble(first);
    fHost.HideWait();
}

// Returns the phrase or folder last made or changed by an action, or null. Files taken by
// ImportKnownFileType do not count, so a drop of those alone returns null.
TCustomVdkData* TDroppedFiles::AddFilesAsPhrases(const QStringList& files, TCustomVdkFolder* folder,
                                                 TCustomVdkData* phrase, bool intoPhrase)
{
    // The progress window lets events run: a drop meanwhile waits for no second run.
    if (!folder || fRunning)
        return nullptr;
    fRunning = true;
    // Its destructor runs on every way out, exceptions included; otherwise fRunning would stay set
    // and block all later drops.
    struct TEnd {
        TDroppedFiles& f;
        ~TEnd()
        {
            f.fWait.reset();
            f.fRunning = false;
        }
    } end{*this};
    auto* edited = intoPhrase ? dynamic_cast<TVdkPhrase*>(phrase) : nullptr;
    QString cleanText;
    int caret = 0;
    // A drop into a phrase needs a real phrase and its shown text with the caret; lacking either,
    // nothing is changed.
    if (intoPhrase && (!edited || !fHost.TakeShownText(edited, cleanText, caret)))
        return nullptr;
    TCustomVdkData* curPhrase = edited;
    TCustomVdkData* result = nullptr;
    bool embedded = false, inserted = false, dialogShown = false, forAll = false;
    QList<TCustomVdkFolder*> imported;
    fCancelled = false;
    const int count = int(files.size());
    for (int i = 0; i < count; ++i) {
        const QString& fileName = files.at(i);
        if (fileName.isEmpty())
            continue;
        if (fWait) {
            // Cancel takes effect before the next file: what is already done stays, and the
            // question about duplicates still follows.
            if (fCancelled)
                break;
            ShowProgress(i, count, fileName);
        }
        if (ImportKnownFileType(fileName, folder, phrase, &imported))
            continue;
        const QString ext = Ext(fileName);
        const bool isText = IsTextFileExt(ext);
        int action = vdkdrop::Open;
        // Told by its bytes, not by its name alone: a file named as a document
        // that is none is opened as any other file.
        if (IsContentFileExt(ext) && !QFileInfo(fileName).isDir()
            && (!IsDocumentExt(ext) || !ReadDocument(fileName).isEmpty())) {
            const int last = fHost.LastDropAction();
            // "For all" does not cover Import on a file that is no text. After a.txt is answered
            // with Import for all, b.png is asked about again; with asking switched off, it is
            // opened instead.
            if (fHost.AskDropAction() && (!forAll || (last == vdkdrop::Import && !isText))) {
                fWait.reset();
                dialogShown = true;
                action = AskDropAction(fileName, count - i, !intoPhrase, isText && !intoPhrase, forAll);
                if (action < 0)
                    return result; // no duplicates question, no balloon
                fHost.SetLastDropAction(action);
                // The count includes the current file: with 12 files, an answer at index 1 leaves
                // 11 and shows the window, one at index 2 leaves 10 and does not.
                if (forAll && count - i > 10) {
                    fWait = std::make_unique<TWaitForm>(fHost.BoxOwner());
                    fWait->setObjectName(QStringLiteral("DropWaitForm"));
                    fWait->setModal(false);
                    fWait->ProgressBar->setRange(0, count - 1);
                    fWait->ProgressBar->show();
                    fWait->CancelBtn->show();
                    QObject::connect(fWait->CancelBtn, &QPushButton::clicked, fWait.get(),
                                     [this] { fCancelled = true; });
                    fWait->show();
                    ShowProgress(i, count, fileName);
                }
            } else {
                action = last == vdkdrop::Import && !(isText && !intoPhrase) ? vdkdrop::Open : last;
            }
        }
        // Embedding replaces the content, so only the first file may do it to the edited phrase.
        // Macros join its text until something has been embedded; after that they get phrases of
        // their own, or they would overwrite the embedded content.
        if (edited && ((action == vdkdrop::Embed && i == 0)
                       || ((action == vdkdrop::Insert || action == vdkdrop::Open) && !embedded))) {
            result = edited;
            if (action == vdkdrop::Embed) {
                embedded = true;
                LoadPhraseContentFromFile(fileName, edited);
            } else {
                inserted = true;
                const QString macro = action == vdkdrop::Insert ? vdk::GetFileInsertMacro(fileName)
                                                                : vdk::GetFileOpenMacro(fileName);
                // The caret is brought into the text, then moved behind the macro so that the next
                // one follows it: caret 3 and a macro of 10 characters give 13.
                caret = qBound(0, caret, int(cleanText.size()));
                cleanText.insert(caret, macro);
                caret += int(macro.size());
                edited->SetDataStream(cleanText, {}, {}, nullptr, nullptr, {}, {});
                edited->NoticeChanged();
            }
            fHost.ReloadPhrase(edited);
            continue;
        }
        if (action == vdkdrop::Import) {
            // The folder becomes the result but does not enter the list for the duplicates
            // question.
            if (TCustomVdkFolder* made = fImport.ImportPhraseFile(fileName, folder, phrase, QString(), true, false, false))
                result = made;
            continue;
        }
        if (action < vdkdrop::Embed || action > vdkdrop::Open)
            continue; // no choice was ever made and none may be asked
        TVdkPhrase* made = NewPhrase(fileName, folder, phrase, action);
        if (!made)
            continue;
        if (action == vdkdrop::Embed) {
            embedded = true;
        } else {
            inserted = true;
            caret = int(made->PlainText().size());
            curPhrase = made;
        }
        // The next file goes after this phrase, which keeps the order of the drop.
        phrase = made;
        result = made;
    }
    // Closed before the question about duplicates, so that no progress window stands beside it.
    fWait.reset();
    if (!imported.isEmpty())
        RemoveImportedDuplicates(imported);
    // Shown only for macros added without any question in this run; the caret then stands behind
    // the last one.
    if (fHost.MainWindowVisible() && inserted && curPhrase && !dialogShown)
        fHost.ShowDropBubble(curPhrase, caret);
    return result;
}
