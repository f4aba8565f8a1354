/*
 * Shows the program's modal dialogs and turns what the user does in them into plain return values,
 * with an empty optional or a cancel code when nothing was accepted. Most methods build a form on
 * the heap, fill it, connect a handler to its finished signal that copies the answer into a local,
 * and pass the form to RunModal, which also frees it. The file choosers work on a stack
 * QFileDialog instead and share the filter and start-folder helpers. A file-wide flag, set by
 * DismissDialogs and cleared by AllowDialogsAgain, is checked before a dialog starts and makes it
 * count as cancelled.
 */
#include "controls/QtDialogService.h"
#include "controls/DialogFlags.h"

#include "controls/CharsSelectDlg.h"
#include "controls/ControlTexts.h"
#include "controls/DDActDlg.h"
#include "controls/DialogLayout.h"
#include "controls/ExMsgForm.h"
#include "controls/FailedSaveDlg.h"
#include "controls/InputExDlg.h"
#include "controls/LearnSourceDlg.h"
#include "controls/MultAppsEditDlg.h"
#include "controls/OLDlg.h"
#include "controls/PassDlg.h"
#include "controls/SQLPathDlg.h"
#include "controls/ServerSelectDlg.h"
#include "core/Translator.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QPointer>
#include <QWindow>
#include <QApplication>
#include <QGuiApplication>

using namespace vdkdlg;

namespace {

// Stays set from DismissDialogs until AllowDialogsAgain. A new method that calls exec() itself
// must check it first, or its dialog could still open while the program is stopping.
bool gDismissed = false;

// Runs a dialog application-modal and on top; frees it on every way out.
int RunModal(QDialog* dialog)
{
    // Ownership is taken before the flag is checked, so a refused dialog is freed as well. The
    // pointer is dead once this function returns, which is why callers collect their answers in a
    // finished handler: the signal comes while the form still exists. A refused dialog never sends
    // it, so the callers' locals keep their initial values.
    std::unique_ptr<QDialog> owner(dialog);
    if (gDismissed)
        return QDialog::Rejected;
    // Modality and window flags are set before exec() shows the window, since changing the flags
    // of a visible widget hides it. A dialog carrying the kOwnStayOnTop property keeps the flag as
    // it set it itself.
    dialog->setWindowModality(Qt::ApplicationModal);
    if (!dialog->property(vdkdlg::kOwnStayOnTop).toBool())
        dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
    return dialog->exec();
}

// A box whose parent is hidden, such as a main window that sits in the tray, gets no parent at
// all. A null owner passes through as null.
QWidget* VisibleOrNone(QWidget* owner)
{
    return owner && owner->isVisible() ? owner : nullptr;
}

// Installed on the application object, so it sees the events of every widget, including dialogs
// that Qt opens by itself. It only adjusts the window and returns false on each path, so the event
// still reaches its receiver.
class TModalWindowOwners : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Sent before the window is mapped, when its transient hint is written.
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        // A window-modal one blocks only the windows it stands above: it keeps
        // them. So does a macro's window over the program the phrase goes to (a
        // window of another program), which the window manager keeps with it.
        QWindow* handle = widget->isWindow() ? widget->windowHandle() : nullptr;
        const QWindow* parent = handle ? handle->transientParent() : nullptr;
        if (handle && widget->windowModality() == Qt::ApplicationModal
            && !(parent && parent->flags().testFlag(Qt::ForeignWindow)))
            handle->setTransientParent(nullptr);
        return false;
    }
};

} // namespace

// Needs an existing QApplication; called earlier it does nothing, and called again it adds no
// second filter. The filter is a child of the application and dies with it. The QPointer then
// turns null, so a later application object would get a filter of its own.
void KeepModalWindowsAboveTheProgram()
{
    static QPointer<TModalWindowOwners> owners;
    if (!owners && qApp) {
        owners = new TModalWindowOwners(qApp);
        qApp->installEventFilter(owners);
    }
}

void AllowDialogsAgain()
{
    gDismissed = false;
}

// The flag is set before any dialog is closed: code that resumes after its dialog was cancelled
// may ask the next question at once, and that one must be refused already.
void DismissDialogs()
{
    gDismissed = true;
    // Closed from the outside, each nested dialog's loop ends in turn as the
    // stack unwinds.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Modeless and hidden windows are left alone. reject() makes the dialog's exec() return
        // Rejected, the same result as pressing Cancel, so callers need no special case; a modal
        // window that is no QDialog can only be closed.
        if (!widget->isVisible() || !widget->isModal())
            continue;
        if (auto* dialog = qobject_cast<QDialog*>(widget))
            dialog->reject();
        else
            widget->close();
    }
}

// Same refusal and same flags as RunModal, but the dialog stays the caller's: it is not deleted
// here, and its fields can still be read after the call.
int TVdkDialogService::ExecDialog(QDialog* dialog)
{
    if (gDismissed)
        return QDialog::Rejected;
    dialog->setWindowModality(Qt::ApplicationModal);
    if (!dialog->property(vdkdlg::kOwnStayOnTop).toBool())
        dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
    return dialog->exec();
}

// Turns "label|patterns" pairs into Qt's name filter syntax. "CSV files (*.csv)|*.csv|All|*.*"
// becomes "CSV files (*.csv);;All (*)". A last part without a partner is ignored, so a trailing
// bar does no harm.
QString FileDialogFilter(const QString& pairs)
{
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // "*.*" means every file, which has no dot to match on Linux.
        patterns.replace(QStringLiteral("*.*"), QStringLiteral("*"));
        // A label that names its patterns already ("CSV files (*.csv)") names them once.
        QString label = parts[i].trimmed();
        // Only a closing bracket group with a star in it is cut off. In "CSV files (*.csv)" the
        // bracket is at 10 and the star at 11, leaving "CSV files"; "Phrases (old)" has no star
        // and keeps its brackets. A label that starts with its only bracket is kept too, since
        // cutting it would leave nothing.
        const qsizetype open = label.lastIndexOf(QLatin1Char('('));
        if (label.endsWith(QLatin1Char(')')) && open > 0 && label.indexOf(QLatin1Char('*'), open) > 0)
            label = label.left(open).trimmed();
        // Both values go in with one arg() call, so a "%2" that happens to be in the label is not
        // taken for a placeholder.
        filters << QStringLiteral("%1 (%2)").arg(label, patterns.simplified());
    }
    return filters.join(QStringLiteral(";;"));
}

// Accepts a folder, a full file name or nothing. An existing folder is used as it is;
// "/data/a.txt" gives "/data" if that folder exists, even when the file does not. A bare name like
// "a.txt" says nothing about a place and falls through to the documents folder.
QString FileDialogStartFolder(const QString& given)
{
    if (!given.isEmpty()) {
        const QFileInfo info(given);
        if (info.isDir())
            return info.absoluteFilePath();
        if (info.isAbsolute() && info.dir().exists())
            return info.absolutePath();
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The system can name a documents folder that was never created, hence the check on disk
    // before falling back to the home folder.
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

std::optional<QString> TVdkDialogService::SelectFolder(const QString& title, const QString& start)
{
    QFileDialog dialog(nullptr, title, FileDialogStartFolder(start));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    // The flag is tested first, so while dialogs are dismissed exec() is not reached and the
    // chooser never appears.
    if (gDismissed || dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> TVdkDialogService::OpenFileName(const QString& title, const QString& defaultExt,
                                                       const QString& filter)
{
    QFileDialog dialog(nullptr, title, FileDialogStartFolder());
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The extension may come with or without its dot: ".txt" and "txt" both give the suffix "txt".
    if (!defaultExt.isEmpty())
        dialog.setDefaultSuffix(defaultExt.startsWith(QLatin1Char('.')) ? defaultExt.mid(1) : defaultExt);
    if (!filter.isEmpty())
        dialog.setNameFilter(FileDialogFilter(filter));
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    if (gDismissed || dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

namespace {

// A file dialog that takes a name whether the file exists or not, preset with one.
std::optional<QString> RunAnyFileDialog(QFileDialog& dialog, const QString& preset, const QString& defaultExt,
                                        const QString& filter)
{
    // AnyFile is what lets a name through that does not exist yet. The accept mode is left to the
    // caller, who must set it before coming here.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!defaultExt.isEmpty())
        dialog.setDefaultSuffix(defaultExt.startsWith(QLatin1Char('.')) ? defaultExt.mid(1) : defaultExt);
    if (!filter.isEmpty())
        dialog.setNameFilter(FileDialogFilter(filter));
    if (!preset.isEmpty())
        dialog.selectFile(preset);
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    if (gDismissed || dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

} // namespace

// The preset serves twice: a full path also decides the start folder, while a bare name is only
// filled in and the dialog starts in the documents folder.
std::optional<QString> TVdkDialogService::SaveFileName(const QString& title, const QString& presetName,
                                                       const QString& defaultExt, const QString& filter)
{
    QFileDialog dialog(nullptr, title, FileDialogStartFolder(presetName));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Leaves the question before overwriting an existing file to the dialog, so it has been
    // answered when a name comes back.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    return RunAnyFileDialog(dialog, presetName, defaultExt, filter);
}

// The create label decides the kind of dialog. Without one it is an open dialog, with one a save
// dialog whose accept button carries the label. A name that does not exist may come back from
// either, so the caller has to check for the file.
std::optional<QString> TVdkDialogService::ChooseFileName(const QString& title, const QString& folder,
                                                         const QString& name, const QString& defaultExt,
                                                         const QString& filter, const QString& createLabel)
{
    QFileDialog dialog(nullptr, title, FileDialogStartFolder(folder));
    dialog.setAcceptMode(createLabel.isEmpty() ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (!createLabel.isEmpty()) {
        // An existing phrase file is taken as it is, never replaced: nothing to confirm.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        dialog.setLabelText(QFileDialog::Accept, createLabel);
    }
    return RunAnyFileDialog(dialog, name, defaultExt, filter);
}

// Built on the first call and kept until the program ends, so a TextImportDialog installed on it
// stays in place for later callers.
TQtDialogService& ProductionDialogService()
{
    static TQtDialogService service;
    return service;
}

// Takes flags in the style of the Windows message box and answers with its ID codes. One
// hexadecimal digit of the flags picks the icon, the lowest one the buttons; unknown values mean
// no icon and a lone OK.
int TQtDialogService::MessageBox(QWidget* owner, const QString& text, const QString& caption, quint32 flags)
{
    auto* box = new QMessageBox(VisibleOrNone(owner));
    box->setWindowTitle(caption);
    // Error texts break their lines with CR (XML errors name line and column
    // on lines of their own); a Qt label breaks only at LF.
    box->setText(TFTLanguage::DisplayText(text));
    switch (flags & 0xF0) {
    case MB_ICONERROR: box->setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box->setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box->setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box->setIcon(QMessageBox::Information); break;
    default: break;
    }
    QList<QMessageBox::StandardButton> buttons;
    switch (flags & 0x0F) {
    case MB_OKCANCEL: buttons = {QMessageBox::Ok, QMessageBox::Cancel}; break;
    case MB_YESNOCANCEL: buttons = {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}; break;
    case MB_YESNO: buttons = {QMessageBox::Yes, QMessageBox::No}; break;
    default: buttons = {QMessageBox::Ok}; break;
    }
    for (QMessageBox::StandardButton b : buttons)
        box->addButton(b);
    // The second button is the default only if there is one. MB_YESNO with MB_DEFBUTTON2
    // preselects No; with a lone OK, index 1 is outside the list and no default is set here.
    const int defaultIndex = (flags & MB_DEFBUTTON2) ? 1 : 0;
    if (defaultIndex < buttons.size())
        box->setDefaultButton(buttons[defaultIndex]);
    // Anything but Ok, Yes or No counts as cancel. That covers the Cancel button, a box closed by
    // DismissDialogs and one that was refused and never shown.
    switch (RunModal(box)) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDCANCEL;
    }
}

// The form's result goes back unchanged; a refused form gives QDialog::Rejected.
int TQtDialogService::ExMessage(const QString& caption, const QString& text, TVdkDlgButtons buttons)
{
    auto* form = new TExMsgForm;
    form->setWindowTitle(caption);
    form->SetLabel(text);
    form->SetButtons(buttons);
    return RunModal(form);
}

TCheckBoxResult TQtDialogService::CheckBoxMessage(QWidget* owner, const QString& caption, const QString& text,
                                                  const QString& checkCaption, TVdkDlgButtons buttons,
                                                  TVdkDlgButton defaultButton, bool checked)
{
    auto* form = new TCheckBoxDlg(VisibleOrNone(owner));
    form->setWindowTitle(caption);
    form->CheckBox->setText(checkCaption);
    form->CheckBox->setChecked(checked);
    form->SetLabel(text);
    form->SetButtons(buttons);
    form->SetDefBtn(defaultButton);
    QCheckBox* box = form->CheckBox;
    TCheckBoxResult result;
    // Runs whichever button ended the form, so the check state is reported on a cancel too. A form
    // that was never shown leaves Checked as TCheckBoxResult initialises it, not as the caller
    // passed it in.
    QObject::connect(form, &QDialog::finished, form, [&result, box] { result.Checked = box->isChecked(); });
    result.ModalResult = RunModal(form);
    return result;
}

// Returns the dialog without a parent and not yet shown, so the caller must free it; Password does
// so through RunModal. The object names are part of the contract, as Password finds the edit field
// by "PassEdit".
QDialog* CreatePasswordBox(const QString& caption, const QString& prompt)
{
    auto* form = new QDialog;
    form->setObjectName(QStringLiteral("PasswordInputBox"));
    form->setWindowTitle(caption);
    auto* label = new QLabel(prompt, form);
    label->setObjectName(QStringLiteral("PromptLbl"));
    label->setWordWrap(true);
    // Plain text keeps a prompt with angle brackets or ampersands from being read as markup.
    label->setTextFormat(Qt::PlainText);
    auto* edit = new QLineEdit(form);
    edit->setObjectName(QStringLiteral("PassEdit"));
    edit->setEchoMode(QLineEdit::Password);
    auto* ok = new QPushButton(vdkctl::TranslateStr(813), form);
    ok->setObjectName(QStringLiteral("OkBtn"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(vdkctl::TranslateStr(814), form);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    // Without this Cancel would become the default button while it has the focus, and Enter would
    // cancel.
    cancel->setAutoDefault(false);
    for (QPushButton* button : {ok, cancel})
        button->setFixedSize(70, 25);
    QDialogButtonBox* buttons =
        vdkctl::ButtonBox(form, {{ok, QDialogButtonBox::AcceptRole}, {cancel, QDialogButtonBox::RejectRole}});
    buttons->setCenterButtons(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, form, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, form, &QDialog::reject);
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(6, 8, 6, 13);
    layout->setSpacing(0);
    layout->addWidget(label);
    layout->addSpacing(5);
    layout->addWidget(edit);
    layout->addSpacing(15);
    layout->addWidget(buttons);
    // The size must be settled before the move below, which centres by the form's own rectangle.
    // On a free area of 1920 by 1040 at the origin, a form of 300 by 150 goes to 959 - 149 = 810
    // and 519 - 74 = 445.
    vdkctl::FitFixed(form, layout, 300);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        form->move(screen->availableGeometry().center() - form->rect().center());
    edit->setFocus();
    return form;
}

std::optional<QString> TQtDialogService::Password(const QString& caption, const QString& prompt)
{
    QDialog* form = CreatePasswordBox(caption, prompt);
    QLineEdit* edit = form->findChild<QLineEdit*>(QStringLiteral("PassEdit"));
    QString text;
    // Also runs on a cancel, so the typed text is copied then as well; the result check below is
    // what drops it. An empty password confirmed with OK comes back as an empty string, which is
    // not the same as no answer.
    QObject::connect(form, &QDialog::finished, form, [&text, edit] { text = edit->text(); });
    if (RunModal(form) != QDialog::Accepted)
        return std::nullopt;
    return text;
}

// An empty optional means cancelled; an empty string means the user confirmed an empty field.
std::optional<QString> TQtDialogService::InputText(const QString& caption, const QString& prompt,
                                                   const QString& defaultText)
{
    auto* form = new TInputExDlg;
    form->setWindowTitle(caption);
    form->PromtLbl->setText(prompt);
    form->Edit->setText(defaultText);
    QLineEdit* edit = form->Edit;
    QString text;
    QObject::connect(form, &QDialog::finished, form, [&text, edit] { text = edit->text(); });
    if (RunModal(form) != mrOk)
        return std::nullopt;
    return text;
}

std::optional<QString> TQtDialogService::PrefixChars(const QString& caption, const QString& prompt,
                                                     const QString& chars)
{
    auto* form = new TCharsSelectDlg;
    form->setWindowTitle(caption);
    form->PromtLbl->setText(prompt);
    form->SetChars(chars);
    QString result;
    // The form works out its characters itself, so it has to be asked while it still exists, not
    // after RunModal.
    QObject::connect(form, &QDialog::finished, form, [&result, form] { result = form->Chars(); });
    if (RunModal(form) != mrOk)
        return std::nullopt;
    return result;
}

std::optional<QString> TQtDialogService::SQLPath(const QString& caption, const QString& prompt, const QString& path)
{
    auto* form = new TSQLPathDlg;
    form->setWindowTitle(caption);
    form->PromtLbl->setText(prompt);
    form->SetSelectedPath(path);
    QString answer;
    QObject::connect(form, &QDialog::finished, form, [&answer, form] { answer = form->SelectedPath(); });
    if (RunModal(form) != mrOk)
        return std::nullopt;
    return answer;
}

std::optional<QString> TQtDialogService::Server(const QString& host, int port, bool autoFind)
{
    auto* form = new TServerSelectDlg;
    // With an empty host the form keeps its own address and port, and the port passed in is
    // ignored.
    if (!host.isEmpty()) {
        form->IPEdit->setText(host);
        form->PortEdit->SetPosition(port);
    }
    (autoFind ? form->AutoRadio : form->ManualRadio)->setChecked(true);
    QString answer;
    QObject::connect(form, &QDialog::finished, form, [&answer, form] { answer = form->Server(); });
    if (RunModal(form) != mrOk)
        return std::nullopt;
    return answer;
}

std::optional<int> TQtDialogService::MaxMailAge()
{
    auto* form = new TOLDlg;
    // Only a starting value: an accepted form has run the handler, so -1 is not what the caller
    // gets from it.
    int days = -1;
    QObject::connect(form, &QDialog::finished, form, [&days, form] { days = form->MaxAgeEdit->Position(); });
    if (RunModal(form) != mrOk)
        return std::nullopt;
    return days;
}

TFilePasswordAnswer TQtDialogService::FilePassword(const QString& label, bool warn, bool showDisableCheck)
{
    auto* form = new TPassDlg;
    form->PassLbl->setText(label);
    form->SetWarn(warn);
    form->DisableCheck->setVisible(showDisableCheck);
    TFilePasswordAnswer answer;
    QObject::connect(form, &QDialog::finished, form, [&answer, form] {
        answer.Password = form->PassEdit->text();
        answer.DisableCheck = form->DisableCheck->isChecked();
    });
    answer.ModalResult = RunModal(form);
    // The handler has filled the answer on a cancel too. It is wiped here so that neither a
    // password nor a ticked box from a cancelled form reaches the caller, who tells the cases
    // apart by ModalResult.
    if (answer.ModalResult != mrOk) {
        answer.Password.clear();
        answer.DisableCheck = false;
    }
    return answer;
}

std::optional<int> TQtDialogService::FailedSaveAction(const QString& fileName)
{
    auto* form = new TFailedSaveDlg;
    // The form gets the full name together with one shortened to a limit of 60.
    form->SetFile(fileName, vdkctl::ShortFileName(fileName, 60));
    int action = -1;
    QObject::connect(form, &QDialog::finished, form, [&action, form] { action = form->ActionIndex(); });
    if (RunModal(form) != mrOk)
        return std::nullopt;
    return action;
}

std::optional<int> TQtDialogService::LearnSource(bool mailAvailable)
{
    auto* form = new TLearnSourceDlg(nullptr, mailAvailable);
    int source = -1;
    QObject::connect(form, &QDialog::finished, form, [&source, form] { source = form->SourceIndex; });
    if (RunModal(form) != mrOk)
        return std::nullopt;
    return source;
}

// Action is set only when the form was confirmed; otherwise it stays as TDropActionAnswer
// initialises it. The two check boxes are copied after a cancel as well, so callers should look at
// Action first.
TDropActionAnswer TQtDialogService::DropAction(const QString& fileName, int fileCount, bool showEmbed, bool showImport)
{
    auto* form = new TDDActDlg;
    form->Setup(fileName, fileCount, showEmbed, showImport);
    TDropActionAnswer answer;
    int action = -1;
    QObject::connect(form, &QDialog::finished, form, [&answer, &action, form] {
        action = form->DDActIndex;
        // isHidden() and not !isVisible(): the dialog is already off the screen when finished is
        // sent, so isVisible() would be false for every child. isHidden() is true only for a box
        // that was itself hidden, and such a box must not count as ticked.
        answer.SameForAll = !form->SameActCheck->isHidden() && form->SameActCheck->isChecked();
        answer.NotAgain = form->NotAgainCheck->isChecked();
    });
    if (RunModal(form) == mrOk)
        answer.Action = action;
    return answer;
}

TMultiAppsAnswer TQtDialogService::MultiAppsEdit(bool showSubItems, bool showSubFolders)
{
    auto* form = new TMultAppsEditDlg;
    // The choices are set even for boxes hidden below, because the handler reads those too: a
    // hidden sub-items box reports true, a hidden sub-folders box false.
    form->MergeRadio->setChecked(true);
    form->SubItemsCheck->setChecked(true);
    form->SubFoldersCheck->setChecked(false);
    form->SubItemsCheck->setVisible(showSubItems);
    form->SubFoldersCheck->setVisible(showSubFolders);
    TMultiAppsAnswer answer;
    int option = -1;
    QObject::connect(form, &QDialog::finished, form, [&answer, &option, form] {
        option = form->CheckedOption();
        answer.SubItems = form->SubItemsCheck->isChecked();
        answer.SubFolders = form->SubFoldersCheck->isChecked();
    });
    if (RunModal(form) == mrOk)
        answer.Option = option;
    return answer;
}

// Until a higher subsystem has installed its dialog this answers as cancelled and leaves delimiter
// and format untouched.
int TQtDialogService::TextImport(const QStringList& lines, const QString& fileName, QString& delimiter, int& format)
{
    if (!TextImportDialog)
        return mrCancel;
    return TextImportDialog(lines, fileName, delimiter, format);
}

// A cancel gives an empty list here, not an empty optional as in the single-file choosers.
QStringList TVdkDialogService::OpenFileNames(const QString& title, const QString& filter)
{
    QFileDialog dialog(nullptr, title, FileDialogStartFolder());
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!filter.isEmpty())
        dialog.setNameFilter(FileDialogFilter(filter));
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    if (gDismissed || dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}
