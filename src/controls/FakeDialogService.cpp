/*
 * Stands in for the real dialogs by turning each request into a record and a scripted answer.
 * Every dialog method packs its arguments into a call and passes it to Take, directly or through
 * TextAnswer or IndexAnswer, then converts the answer to its own return type. Answers are used
 * strictly in order and are not matched against the kind of dialog, so a test must script them in
 * the order the dialogs appear. Constructing the object installs it as the dialog service, and
 * destroying it restores the previous one.
 */
#include "controls/FakeDialogService.h"

#include <QDialog>

using namespace vdkdlg;

TFakeDialogAnswer TFakeDialogAnswer::Button(int modalResult, bool checked)
{
    TFakeDialogAnswer a;
    a.ModalResult = modalResult;
    a.Checked = checked;
    return a;
}

// An empty text still counts as accepted: TextAnswer then returns an empty string, not nullopt.
TFakeDialogAnswer TFakeDialogAnswer::Ok(const QString& text)
{
    TFakeDialogAnswer a;
    a.ModalResult = mrOk;
    a.Text = text;
    return a;
}

TFakeDialogAnswer TFakeDialogAnswer::Choice(int index, bool checked, bool secondChecked)
{
    TFakeDialogAnswer a;
    a.ModalResult = mrOk;
    a.Index = index;
    a.Checked = checked;
    a.SecondChecked = secondChecked;
    return a;
}

// The defaults already describe a cancel: mrCancel, index -1, nothing checked and no Fill.
TFakeDialogAnswer TFakeDialogAnswer::Cancel()
{
    return TFakeDialogAnswer{};
}

TFakeDialogService::TFakeDialogService()
{
    fPrevious = SetDialogService(this);
}

TFakeDialogService::~TFakeDialogService()
{
    // Nested fakes must be destroyed in reverse order. If A is installed, then B, and A goes
    // first, B would later put back a pointer to the dead A.
    SetDialogService(fPrevious);
}

int TFakeDialogService::UnansweredCount() const
{
    int count = 0;
    for (const TFakeDialogCall& call : fCalls)
        if (!call.Answered)
            ++count;
    return count;
}

TFakeDialogAnswer TFakeDialogService::Take(TFakeDialogCall call)
{
    call.ModalDialogActive = DialogState().ModalDialogActive;
    // Settled before the record is stored and before OnUnscripted runs. An answer scripted inside
    // that handler therefore does not rescue this call; it waits for the next one.
    call.Answered = !fAnswers.isEmpty();
    // Stored before the handler runs, so the handler already finds this call in Calls().
    fCalls.append(call);
    if (!call.Answered && OnUnscripted)
        OnUnscripted(call);
    return call.Answered ? fAnswers.takeFirst() : TFakeDialogAnswer::Cancel();
}

std::optional<QString> TFakeDialogService::TextAnswer(TFakeDialogCall call)
{
    const TFakeDialogAnswer a = Take(std::move(call));
    // Any result other than mrOk, including mrYes, reads as no text.
    if (a.ModalResult != mrOk)
        return std::nullopt;
    return a.Text;
}

std::optional<int> TFakeDialogService::IndexAnswer(TFakeDialogCall call)
{
    // An accepted answer without a chosen index, such as Ok(), comes back as -1, not as nullopt.
    const TFakeDialogAnswer a = Take(std::move(call));
    if (a.ModalResult != mrOk)
        return std::nullopt;
    return a.Index;
}

int TFakeDialogService::MessageBox(QWidget* owner, const QString& text, const QString& caption, quint32 flags)
{
    // The flags share the Buttons field with the button sets of other kinds, so read Kind before
    // interpreting the number.
    const TFakeDialogAnswer a = Take({.Kind = "MessageBox", .Caption = caption, .Text = text,
                                      .Buttons = static_cast<int>(flags), .Owner = owner});
    return a.ModalResult;
}

int TFakeDialogService::ExMessage(const QString& caption, const QString& text, TVdkDlgButtons buttons)
{
    return Take({.Kind = "ExMessage", .Caption = caption, .Text = text, .Buttons = buttons}).ModalResult;
}

TCheckBoxResult TFakeDialogService::CheckBoxMessage(QWidget* owner, const QString& caption, const QString& text,
                                                    const QString& checkCaption, TVdkDlgButtons buttons,
                                                    TVdkDlgButton defaultButton, bool checked)
{
    // A scripted Cancel() counts as answered, so the box comes back unchecked even if it was
    // passed in checked.
    const TFakeDialogAnswer a = Take({.Kind = "CheckBoxMessage", .Caption = caption, .Text = text,
                                      .CheckCaption = checkCaption, .Buttons = buttons,
                                      .DefaultButton = defaultButton, .Checked = checked, .Owner = owner});
    // An unanswered dialog leaves the box as it was.
    return {a.ModalResult, fCalls.last().Answered ? a.Checked : checked};
}

std::optional<QString> TFakeDialogService::Password(const QString& caption, const QString& prompt)
{
    return TextAnswer({.Kind = "Password", .Caption = caption, .Text = prompt});
}

std::optional<QString> TFakeDialogService::InputText(const QString& caption, const QString& prompt,
                                                     const QString& defaultText)
{
    // The default text is recorded in CheckCaption but never becomes the answer; a test that wants
    // it accepted must script it.
    return TextAnswer({.Kind = "InputText", .Caption = caption, .Text = prompt, .CheckCaption = defaultText});
}

std::optional<QString> TFakeDialogService::OpenFileName(const QString& title, const QString& defaultExt,
                                                      const QString& filter)
{
    return TextAnswer({.Kind = "OpenFileName", .Caption = title, .Text = filter, .CheckCaption = defaultExt});
}

QStringList TFakeDialogService::OpenFileNames(const QString& title, const QString& filter)
{
    const std::optional<QString> files = TextAnswer({.Kind = "OpenFileNames", .Caption = title, .Text = filter});
    // "a.txt|b.txt" gives two names. The empty check matters because splitting an empty string
    // would give a list with one empty name.
    return files && !files->isEmpty() ? files->split(QLatin1Char('|')) : QStringList();
}

std::optional<QString> TFakeDialogService::SaveFileName(const QString& title, const QString& presetName,
                                                      const QString& defaultExt, const QString&)
{
    // The filter is left out of the record, so a test cannot check it through Calls().
    return TextAnswer({.Kind = "SaveFileName", .Caption = title, .Text = presetName, .CheckCaption = defaultExt});
}

std::optional<QString> TFakeDialogService::ChooseFileName(const QString& title, const QString& folder,
                                                        const QString& name, const QString& defaultExt,
                                                        const QString&, const QString& createLabel)
{
    // A label of "Create" gives the kind "ChooseNewFileName:Create", so a test comparing the whole
    // kind must include the label. Folder "/a" and name "b.txt" are recorded as "/a|b.txt".
    return TextAnswer({.Kind = createLabel.isEmpty() ? QStringLiteral("ChooseFileName")
                                                     : QStringLiteral("ChooseNewFileName:") + createLabel,
                       .Caption = title, .Text = folder + QLatin1Char('|') + name, .CheckCaption = defaultExt});
}

std::optional<QString> TFakeDialogService::SelectFolder(const QString& title, const QString& start)
{
    return TextAnswer({.Kind = "SelectFolder", .Caption = title, .Text = start});
}

std::optional<QString> TFakeDialogService::PrefixChars(const QString& caption, const QString& prompt,
                                                       const QString& chars)
{
    return TextAnswer({.Kind = "PrefixChars", .Caption = caption, .Text = prompt, .CheckCaption = chars});
}

std::optional<QString> TFakeDialogService::SQLPath(const QString& caption, const QString& prompt, const QString& path)
{
    return TextAnswer({.Kind = "SQLPath", .Caption = caption, .Text = prompt, .CheckCaption = path});
}

std::optional<QString> TFakeDialogService::Server(const QString& host, int port, bool autoFind)
{
    // The port travels in Buttons and autoFind in Checked; the caption stays empty.
    return TextAnswer({.Kind = "Server", .Text = host, .Buttons = port, .Checked = autoFind});
}

std::optional<int> TFakeDialogService::MaxMailAge()
{
    return IndexAnswer({.Kind = "MaxMailAge"});
}

TFilePasswordAnswer TFakeDialogService::FilePassword(const QString& label, bool warn, bool showDisableCheck)
{
    const TFakeDialogAnswer a = Take({.Kind = "FilePassword", .Text = label, .Buttons = showDisableCheck,
                                      .Checked = warn});
    // The text is passed on even after a cancel, unlike in TextAnswer, so callers must look at the
    // modal result first.
    return {a.ModalResult, a.Text, a.SecondChecked};
}

std::optional<int> TFakeDialogService::FailedSaveAction(const QString& fileName)
{
    return IndexAnswer({.Kind = "FailedSaveAction", .Text = fileName});
}

std::optional<int> TFakeDialogService::LearnSource(bool mailAvailable)
{
    // Checked records whether mail was available here, not the state of a check box.
    return IndexAnswer({.Kind = "LearnSource", .Checked = mailAvailable});
}

TDropActionAnswer TFakeDialogService::DropAction(const QString& fileName, int fileCount, bool showEmbed,
                                                 bool showImport)
{
    // The two options are packed as bits: embed alone is 1, import alone 2, both 3.
    const TFakeDialogAnswer a = Take({.Kind = "DropAction", .Text = fileName, .Buttons = fileCount,
                                      .DefaultButton = (showEmbed ? 1 : 0) | (showImport ? 2 : 0)});
    if (a.ModalResult != mrOk)
        return {};
    return {a.Index, a.Checked, a.SecondChecked};
}

TMultiAppsAnswer TFakeDialogService::MultiAppsEdit(bool showSubItems, bool showSubFolders)
{
    const TFakeDialogAnswer a = Take({.Kind = "MultiAppsEdit",
                                      .DefaultButton = (showSubItems ? 1 : 0) | (showSubFolders ? 2 : 0)});
    // Without mrOk the scripted index and checks are dropped and a default answer is returned.
    if (a.ModalResult != mrOk)
        return {};
    return {a.Index, a.Checked, a.SecondChecked};
}

int TFakeDialogService::TextImport(const QStringList& lines, const QString& fileName, QString& delimiter, int& format)
{
    const TFakeDialogAnswer a = Take({.Kind = "TextImport", .Text = fileName, .Buttons = static_cast<int>(lines.size())});
    // The output arguments keep their values unless the answer is mrOk. An accepted answer needs
    // both Text and Index set: Ok() alone would write format -1, and Choice() alone an empty
    // delimiter.
    if (a.ModalResult == mrOk) {
        delimiter = a.Text;
        format = a.Index;
    }
    return a.ModalResult;
}

int TFakeDialogService::ExecDialog(QDialog* dialog)
{
    // The dialog is never run, and its pointer must not be null because its name is read. The
    // record keeps that pointer, which is valid only while the dialog lives.
    const TFakeDialogAnswer a = Take({.Kind = "Dialog", .Caption = dialog->objectName(), .Owner = dialog});
    // Runs whatever the modal result is, so a test can also fill in a dialog and then cancel it.
    if (a.Fill)
        a.Fill(dialog);
    return a.ModalResult;
}
