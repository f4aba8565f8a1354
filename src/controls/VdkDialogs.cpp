/*
 * Puts plain functions in front of the dialog service: each gathers texts and defaults, calls
 * DialogService() and turns the answer, often an optional, into the simple value its callers
 * expect. The hint functions also read and write the flags in the shared DialogState(), so a hint
 * that was ticked off stays away on later calls. TModalFrame raises ModalDialogActive around some
 * of the dialogs. The path and list helpers at the end work on text, and the path helper needs
 * neither the service nor the state.
 */
#include "controls/VdkDialogs.h"

#include "controls/ControlTexts.h"
#include "controls/DialogService.h"
#include "controls/QtDialogService.h"
#include "controls/DialogLayout.h"

#include <utility>

using namespace vdkdlg;
using vdkctl::TranslateStr;

namespace {

// Null selects the production service. Nothing here deletes the object, so whoever sets it must
// keep it alive while it is installed.
TVdkDialogService* gService = nullptr;

// Marks a dialog of the unit as open for as long as the object lives, also when an exception passes.
class TModalFrame {
public:
    // The earlier value is restored instead of false, so when dialogs nest, closing the inner one
    // leaves the flag up for the outer one.
    TModalFrame() : fWasActive(DialogState().ModalDialogActive) { DialogState().ModalDialogActive = true; }
    ~TModalFrame() { DialogState().ModalDialogActive = fWasActive; }
    TModalFrame(const TModalFrame&) = delete;
    TModalFrame& operator=(const TModalFrame&) = delete;

private:
    bool fWasActive;
};

bool IsSeparator(QChar c)
{
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

// Shows entry index of the message table with its check box and records the tick. Flags exist for
// 0..28 but table entries only for 1..24, hence the narrower range here. A null text means the
// entry's own text. The result 0 equals mrNone and tells the caller that no dialog was shown.
int HintMessage(QWidget* owner, int index, const QString* text)
{
    if (index < 1 || index > 24 || !IsHintEnabled(index))
        return 0;
    TVdkDialogState& state = DialogState();
    const TDialogMessage& entry = state.DialogMessages[index];
    TModalFrame frame;
    const TCheckBoxResult answer = DialogService().CheckBoxMessage(
        owner, TranslateStr(entry.Caption), text ? *text : vdkctl::GetCaption(entry.Text),
        vdkctl::GetCaption(entry.Check), entry.Buttons, dbNone, !IsHintEnabled(index));
    // Stored whichever button closed the dialog, so a tick counts even together with Cancel.
    state.HintFlags[index] = !answer.Checked;
    return answer.ModalResult;
}

} // namespace

TVdkDialogState::TVdkDialogState()
{
    // The position is the button number: dbYes = 1 finds "&Yes", dbHelp = 6 finds "&Help".
    DlgButtonCaptions = {QString(), QStringLiteral("&Yes"), QStringLiteral("&No"), QStringLiteral("&OK"),
                         QStringLiteral("&Cancel"), QStringLiteral("&All"), QStringLiteral("&Help")};
    // The position in this list is the hint index, shared with HintFlags and, for 1..24, with
    // DialogMessages. Inserting a key in the middle would shift the hints after it; "ShowDDDlg"
    // must stay at 26, which AskDropAction uses.
    const char* const keys[HintCount] = {
        "ShowInsertDlg", "ShowDeleteDlg", "ShowDatalossDlg", "ShowMacroErrorDlg", "ShowExpertDlg",
        "ShowHotkeyCheckDlg", "ShowCharsNullDlg", "ShowExtendedConfirmation", "ShowFunDlg", "ShowAppPhrase",
        "ShowDetailsDlg", "ShowBadAutotextDlg", "ShowUpdateDialog", "ShowOptsChangeDlg", "ShowUSBDlg",
        "ShowNoneDelimDlg", "ShowSearchInserts", "ShowAsianCheck", "ServerFoundCheck", "ShowMultiEditDlg",
        "FirstStart", "ShowAllAppDlg", "ShowToolCloseDlg", "ShowExportPassDlg", "ShowDropBoxFilesDlg",
        "ShowDelimBalloon", "ShowDDDlg", "ShowPhraseWiz", "ShowLastUsedBubble"};
    for (int i = 0; i < HintCount; ++i)
        HintKeys[i] = QString::fromLatin1(keys[i]);
    HintFlags.fill(true);
    // Each entry holds the numbers of caption, text and check box text, then the button bits.
    // Entry 4 shows texts 823, 828 and 830 with OKCancelHelp, 0x58, which is bits 3, 4 and 6.
    const TDialogMessage messages[25] = {
        {},
        {824, 821, 830, YesNo},       {823, 820, 830, YesNo},       {825, 822, 830, OK},
        {823, 828, 830, OKCancelHelp}, {823, 829, 830, OK},         {823, 832, 830, YesNo},
        {823, 1, 830, YesNo},         {823, 1, 830, YesNo},         {823, 897, 830, YesNo},
        {823, 898, 830, YesNo},       {840, 819, 830, YesNo},       {837, 924, 830, OK},
        {823, 927, 830, OKCancel},    {837, 937, 830, OK},          {837, 939, 830, OK},
        {837, 967, 830, OK},          {840, 987, 830, YesNo},       {840, 991, 830, YesNo},
        {840, 995, 830, YesNo},       {840, 2709, 830, YesNo},      {837, 2246, 830, YesNo},
        {840, 2858, 830, YesNo},      {840, 2956, 830, OK},         {840, 1, 830, OKCancel},
    };
    std::copy(std::begin(messages), std::end(messages), DialogMessages.begin());
}

// Built on the first call, so code that runs during static initialisation can use it too.
TVdkDialogState& DialogState()
{
    static TVdkDialogState state;
    return state;
}

TVdkDialogService& DialogService()
{
    return gService ? *gService : ProductionDialogService();
}

// Returns the service installed before, so that a caller can put it back afterwards; null returns
// to the production service.
TVdkDialogService* SetDialogService(TVdkDialogService* service)
{
    return std::exchange(gService, service);
}

bool IsHintEnabled(int index)
{
    const TVdkDialogState& state = DialogState();
    if (index < 0 || index >= HintCount)
        return !state.NoWarnings;
    // Hint 0 ignores NoWarnings and obeys its own flag alone. With NoWarnings set and all flags
    // true, index 0 gives true and index 5 gives false.
    return state.HintFlags[index] && !(state.NoWarnings && index != 0);
}

int ShowHintMessage(int index)
{
    return HintMessage(nullptr, index, nullptr);
}

int ShowHintMessageText(int index, const QString& text)
{
    return HintMessage(nullptr, index, &text);
}

int ShowHintMessageOwned(QWidget* owner, int index, const QString& text)
{
    return HintMessage(owner, index, &text);
}

int SystemModalMessageBox(QWidget* owner, const QString& text, const QString& caption, quint32 flags)
{
    TModalFrame frame;
    return DialogService().MessageBox(owner, text, caption, flags);
}

int ShowExMessage(const QString& caption, const QString& text, TVdkDlgButtons buttons)
{
    return DialogService().ExMessage(caption, text, buttons);
}

// Uses the hint table but neither checks nor changes the hint flags, so the message appears even
// when its hint is switched off.
int ShowTableMessage(int index)
{
    if (index < 1 || index > 24)
        return 0;
    const TDialogMessage& entry = DialogState().DialogMessages[index];
    return ShowExMessage(TranslateStr(entry.Caption), TranslateStr(entry.Text), entry.Buttons);
}

TCheckBoxResult ShowCheckBoxMessage(QWidget* owner, const QString& caption, const QString& text,
                                    const QString& checkCaption, TVdkDlgButtons buttons,
                                    TVdkDlgButton defaultButton, bool checked)
{
    TModalFrame frame;
    return DialogService().CheckBoxMessage(owner, caption, text, checkCaption, buttons, defaultButton, checked);
}

QString PasswordInputBox(const QString& caption, const QString& prompt)
{
    TModalFrame frame;
    const std::optional<QString> answer = DialogService().Password(caption, prompt);
    if (!answer)
        return {};
    // Empty already stands for Cancel, so OK on an empty field needs a text of its own.
    return answer->isEmpty() ? PasswordCanceledMarker : *answer;
}

QString InputTextEx(const QString& caption, const QString& prompt, const QString& defaultText)
{
    return DialogService().InputText(caption, prompt, defaultText).value_or(QString());
}

QString EditPrefixChars(const QString& caption, const QString& prompt, const QString& chars)
{
    return DialogService().PrefixChars(caption, prompt, chars).value_or(chars);
}

QString SelectSQLPath(const QString& caption, const QString& prompt, const QString& path)
{
    return DialogService().SQLPath(caption, prompt, path).value_or(QString());
}

QString SelectServer(const QString& current, bool autoFind)
{
    TVdkDialogState& state = DialogState();
    QString shown = current;
    if (shown.isEmpty() && !state.FoundServerList.isEmpty())
        shown = state.FoundServerList.first();
    QString host;
    int port = 1026;
    if (!shown.isEmpty()) {
        const auto colon = shown.indexOf(QLatin1Char(':'));
        host = colon < 0 ? shown : shown.left(colon);
        // "host:2000" gives port 2000, while "host:abc", "host:0" and plain "host" keep the
        // default 1026. The text before the first colon is the host in each case.
        if (colon >= 0) {
            bool ok = false;
            const int value = shown.mid(colon + 1).toInt(&ok);
            if (ok && value > 0)
                port = value;
        }
    }
    std::optional<QString> answer;
    try {
        answer = DialogService().Server(host, port, autoFind || shown.isEmpty());
    } catch (...) {
        // The found servers are dropped on both ways out, so the next call does not start from an
        // old list.
        state.FoundServerList.clear();
        throw;
    }
    state.FoundServerList.clear();
    return answer.value_or(QString());
}

int AskMaxMailAge()
{
    return DialogService().MaxMailAge().value_or(-1);
}

int AskFilePassword(const QString& formatText, const QString& fileName, bool warn, bool showDisableCheck,
                    QString& password, bool& disableCheck)
{
    QString format = formatText.isEmpty() ? TranslateStr(1911) : formatText;
    // Plain replacement, not printf formatting: each "%s" becomes the shortened name and other
    // percent signs stay. A text without "%s" is shown as it is.
    const QString label = format.contains(QLatin1String("%s"))
                              ? format.replace(QLatin1String("%s"), vdkctl::ShortFileName(fileName, 32))
                              : format;
    const TFilePasswordAnswer answer = DialogService().FilePassword(label, warn, showDisableCheck);
    if (answer.ModalResult == mrOk) {
        password = answer.Password;
        disableCheck = showDisableCheck && answer.DisableCheck;
    } else {
        // Anything but OK resets both outputs, so no earlier password of the caller's survives a
        // cancelled prompt.
        password.clear();
        disableCheck = false;
    }
    return answer.ModalResult;
}

int AskFailedSaveAction(const QString& fileName)
{
    TModalFrame frame;
    return DialogService().FailedSaveAction(fileName).value_or(-1);
}

int AskLearnSource()
{
    return DialogService().LearnSource().value_or(-1);
}

// Returns the chosen action, or -1 with sameForAll and the hint flag left as they were.
int AskDropAction(const QString& fileName, int fileCount, bool showEmbed, bool showImport, bool& sameForAll)
{
    const TDropActionAnswer answer = DialogService().DropAction(fileName, fileCount, showEmbed, showImport);
    if (answer.Action < 0)
        return -1;
    // The same-for-all answer counts only with several files, but not asking again implies it even
    // for one.
    sameForAll = (fileCount > 1 && answer.SameForAll) || answer.NotAgain;
    DialogState().HintFlags[26] = !answer.NotAgain;
    return answer.Action;
}

int AskMultiAppsEdit(bool showSubItems, bool showSubFolders, bool& subItems, bool& subFolders)
{
    const TMultiAppsAnswer answer = DialogService().MultiAppsEdit(showSubItems, showSubFolders);
    if (answer.Option < 0)
        return -1;
    subItems = answer.SubItems;
    subFolders = answer.SubFolders;
    return answer.Option;
}

int ShowTextImportDialog(const QStringList& lines, const QString& fileName, QString& delimiter, int& format)
{
    return DialogService().TextImport(lines, fileName, delimiter, format);
}

QString ShortenPath(const QString& path, int maxLen)
{
    // With at least 5 the loop below runs only on texts of three or more characters, so the middle
    // position is at least 1 and at() stays in range.
    maxLen = std::max(maxLen, 5);
    QString result = path;
    bool dropped = false;
    QChar sep = QLatin1Char('\\');
    // Leading parent steps collapse into one mark that keeps the first separator: "../../a/b.txt"
    // becomes ".../a/b.txt".
    while (result.length() >= 3 && result.startsWith(QLatin1String("..")) && IsSeparator(result[2])) {
        if (!dropped)
            sep = result[2];
        result.remove(0, 3);
        dropped = true;
    }
    if (dropped)
        result.prepend(QStringLiteral("...") + sep);

    // Positions below are 1-based, as in the description of the rule; at(p) reads position p.
    auto at = [&result](qsizetype p) { return result.at(p - 1); };
    qsizetype cut = -1;
    // Three characters are reserved for the "..." inserted at the end. "C:/one/two/file.txt" has
    // 19 characters; with maxLen 18 the limit is 15, the middle falls into "two", and removing
    // "two/" leaves exactly 15. The result is "C:/one/...file.txt", 18 characters long.
    while (result.length() > maxLen - 3) {
        const qsizetype length = result.length();
        qsizetype m = length / 2;
        if (IsSeparator(at(m))) {
            if (m <= 1)
                return result;
            --m;
        }
        qsizetype left = m;
        while (left > 1 && !IsSeparator(at(left)))
            --left;
        qsizetype right = m;
        while (right <= length && !IsSeparator(at(right)))
            ++right;
        // The middle stands on one of two adjacent separators. There is nothing to remove between
        // them, and going on would loop forever.
        if (right == left)
            break;
        if (right < length) {
            // Positions are 1-based but remove() counts from 0, so the separator at left stays and
            // the one at right goes with the folder name.
            result.remove(left, right - left);
            cut = left;
            continue;
        }
        // The middle lies in the last name, which is not shortened: "C:/one/verylongname.txt" with
        // maxLen 12 gives "/verylongname.txt", longer than maxLen.
        if (left > 1)
            return result.mid(left - 1);
        // Only a name is left to cut: show the folder part, or, when that would leave
        // nothing but a separator, the text itself rather than an empty or bare result.
        qsizetype folderEnd = path.length();
        // A drive colon also ends the folder part: "D:report-final.txt" with maxLen 10 gives "D:".
        while (folderEnd > 0 && !IsSeparator(path.at(folderEnd - 1)) && path.at(folderEnd - 1) != QLatin1Char(':'))
            --folderEnd;
        if (folderEnd > 1)
            return path.left(folderEnd);
        break;
    }
    // However many folders were removed, one mark is inserted, at the place of the last removal.
    if (cut > 0)
        result.insert(cut, QStringLiteral("..."));
    return result;
}

QString JoinListText(const QString& list)
{
    QStringList pieces = list.split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Empty pieces were skipped, so ",a," gives "a", and a list without any piece gives an empty
    // text.
    if (pieces.size() < 2)
        return pieces.value(0);
    const QString last = pieces.takeLast();
    QString joiner = TranslateStr(82);
    if (joiner.isEmpty())
        joiner = QStringLiteral("and");
    return pieces.join(QStringLiteral(", ")) + QLatin1Char(' ') + joiner + QLatin1Char(' ') + last;
}
