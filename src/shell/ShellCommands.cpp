/*
 * Turns requests from outside the running program into calls on the host and the main window.
 * WMCopyData picks the action by message code; a command string goes on to ExecuteCommandString,
 * which splits it at the first colon and weighs its source before it runs text, changes a setting
 * or works a control. Host calls that return a TShellAnswer pass through Answered, so a part the
 * host lacks is reported to the user. Mail fields gather in fMailData across messages, and the
 * host gets the whole map after each one.
 */
#include "shell/ShellCommands.h"

#include "shell/CommandLine.h"

#include "core/InternetHelpers.h"
#include "core/Logger.h"
#include "core/Translator.h"
#include "core/TextHelpers.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QXmlStreamReader>

namespace {

// Blanks around the number are ignored, but the rest must be a whole int: " 12 " gives 12, while
// "12a", empty text and a number too large for int give the fallback.
int NumberOr(const QString& text, int fallback)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : fallback;
}

} // namespace

TShellCommands::TShellCommands(IShellHost& host, IShellCommandWindow& window, QObject* owner)
    : fHost(host)
    , fWindow(window)
    , fOwner(owner)
{
}

// The host call has already run when this is entered, since its answer is the argument. Done stays
// silent.
void TShellCommands::Answered(TShellAnswer answer, const QString& what)
{
    if (answer == TShellAnswer::NotAvailable)
        fWindow.NotAvailable(what);
}

void TShellCommands::RunStartupRequests(const TCommandLineOptions& o)
{
    if (!o.OpenOnStart.isEmpty())
        Answered(fHost.OpenFileByName(o.OpenOnStart), Translator().TranslateStr(6402));
    else if (!o.ImportOnStart.isEmpty())
        Answered(fHost.ImportIntoRootFile(o.ImportOnStart), Translator().TranslateStr(6403));
    // This test and the next stand apart from the open/import choice and from each other, so one
    // start may open a file, make a phrase and embed a document, in that order.
    if (!o.AddFilePhraseOnStart.isEmpty())
        Answered(fHost.NewPhraseFromFile(o.AddFilePhraseOnStart), Translator().TranslateStr(6404));
    if (!o.EmbFileOnStart.isEmpty())
        Answered(fHost.NewDocumentPhraseFromFile(o.EmbFileOnStart), Translator().TranslateStr(6404));
}

void TShellCommands::Refuse(const QString& word)
{
    // The argument may be text meant for the user's documents: only the word goes to the log.
    fWindow.Log(QStringLiteral("Refused command: ") + word, TLogger::General, true);
}

void TShellCommands::WMCopyData(const vdkipc::TIpcMessage& message)
{
    const QString& text = message.Text;
    switch (message.Code) {
    case vdkipc::cdImport:
        Answered(fHost.ImportIntoRootFile(text), Translator().TranslateStr(6403));
        break;
    case vdkipc::cdOpen:
        Answered(fHost.OpenFileByName(text), Translator().TranslateStr(6402));
        break;
    // Both codes make the same call; telling a file from a folder is left to the host.
    case vdkipc::cdAddRun:
    case vdkipc::cdAddFolder:
        Answered(fHost.NewPhraseFromFile(text), Translator().TranslateStr(6404));
        break;
    case vdkipc::cdEmbFile:
        Answered(fHost.NewDocumentPhraseFromFile(text), Translator().TranslateStr(6404));
        break;
    case vdkipc::cdExecText:
        Answered(fHost.ExecuteText(text), Translator().TranslateStr(6405));
        break;
    case vdkipc::cdClose:
    case vdkipc::cdShutdown:
        fWindow.Close();
        break;
    case vdkipc::cdCommandString:
        // Only a "vdk://" argument arrives this way, and any web page can make one.
        ExecuteCommandString(text, TSource::Link);
        break;
    case vdkipc::cdMailData:
        ReadMailData(text);
        break;
    case vdkipc::cdMailLog:
        fWindow.Log(QStringLiteral("Outlook Plugin: ") + text, TLogger::General, true);
        break;
    // A code not listed above is dropped without a log line.
    default:
        break;
    }
}

void TShellCommands::ExecuteCommandString(const QString& commandText, TSource source)
{
    QString text = commandText;
    const int colon = text.indexOf(QLatin1Char(':'));
    // The colon's index was taken before this cut and still holds, as only the last character
    // goes. "showopts:2/" becomes "showopts:2"; with the slash left on, "2/" would not read as a
    // number and "enable/" would not match.
    if (text.endsWith(QLatin1Char('/'))) // browsers append one to a link
        text.chop(1);
    const bool trusted = source == TSource::Program;
    // Without a colon the string needs no check of its source: it can switch expansion on, and
    // other text is merely shown, decoded.
    if (colon < 0) {
        if (text == QLatin1String("enable")) {
            fHost.SetIsDisabled(false);
        } else {
            fWindow.ShowInformation(vdk::URLDecode(text));
        }
        return;
    }
    // Only the first colon splits, so "exectext:a:b" gives the word "exectext" and the argument
    // "a:b". Words are compared case-sensitively, and an unknown word before a colon does nothing.
    const QString word = text.left(colon);
    const QString arg = text.mid(colon + 1);
    if (word == QLatin1String("execphrase")) {
        if (!trusted)
            return Refuse(word);
        Answered(fHost.ExecuteAutotext(arg), Translator().TranslateStr(6405));
    } else if (word == QLatin1String("exectext")) {
        if (!trusted)
            return Refuse(word);
        // BrToCRLF has to work on the decoded text, so URLDecode runs first.
        Answered(fHost.ExecuteText(vdk::BrToCRLF(vdk::URLDecode(arg))), Translator().TranslateStr(6405));
    } else if (word == QLatin1String("setsetting")) {
        // The settings lock binds the program's own callers too; passing the source check is not
        // enough here.
        if (!trusted || fWindow.SettingsLocked())
            return Refuse(word);
        // The command's order is section, key, value, kind, but SetSetting takes the kind before
        // the value: "S,K,5,1" calls SetSetting(S, K, 1, "5"). A missing value is passed as an
        // empty string, a missing or unreadable kind as 0. Since commas separate the parts, a
        // value cannot contain one.
        const QStringList parts = arg.split(QLatin1Char(','));
        if (parts.size() < 2)
            return;
        Answered(fHost.SetSetting(parts[0], parts[1], parts.size() > 3 ? NumberOr(parts[3], 0) : 0,
                                  parts.size() > 2 ? parts[2] : QString()),
                 QStringLiteral("Changing settings"));
    } else if (word == QLatin1String("execctrl")) {
        if (!trusted)
            return Refuse(word);
        ExecuteControl(arg);
    } else if (word == QLatin1String("bubblehelp") || word == QLatin1String("showopts")) {
        // The number fills one parameter and -1 the other: "bubblehelp:12" calls OpenSettings(12,
        // -1), "showopts:3" calls OpenSettings(-1, 3). An unreadable number leaves -1 in both.
        const int n = NumberOr(arg, -1);
        const bool bubble = word == QLatin1String("bubblehelp");
        Answered(fHost.OpenSettings(bubble ? n : -1, bubble ? -1 : n), Translator().TranslateStr(6406));
    }
}

// The text is a comma-separated path of object names, optionally followed by a semicolon and a
// check state. "a,b;state" looks for a below the owner, then b below a. What happens next depends
// on the type of the object found; the state matters for check boxes alone.
void TShellCommands::ExecuteControl(const QString& commandText)
{
    QString path = commandText;
    bool check = true;
    const int semicolon = path.indexOf(QLatin1Char(';'));
    if (semicolon >= 0) {
        check = vdk::StrToBoolDef(path.mid(semicolon + 1), true);
        path.truncate(semicolon);
    }
    // An empty path or the name "vdkMWnd4" alone stands for the owner itself, so the search loop
    // is skipped.
    QObject* found = fOwner;
    if (!path.isEmpty() && path.compare(QLatin1String("vdkMWnd4"), Qt::CaseInsensitive) != 0) {
        // findChild searches all levels, so a path may leave out objects in between. A name that
        // is not found sets found to null and ends the loop; empty names are passed over, so
        // "a,,b" equals "a,b".
        while (!path.isEmpty() && found) {
            const int comma = path.indexOf(QLatin1Char(','));
            const QString name = comma < 0 ? path : path.left(comma);
            path = comma < 0 ? QString() : path.mid(comma + 1);
            if (!name.isEmpty())
                found = found->findChild<QObject*>(name);
        }
    }
    // Leaving before OpenMain keeps a path that leads nowhere from bringing up the window.
    if (!found)
        return;
    fWindow.OpenMain();
    // The order of these casts matters: radio buttons and check boxes are QAbstractButtons as
    // well, and in the general button branch they would be clicked, which toggles a check box
    // instead of setting the state asked for.
    if (auto* action = qobject_cast<QAction*>(found)) {
        action->trigger();
    } else if (auto* radio = qobject_cast<QRadioButton*>(found)) {
        radio->setChecked(true);
    } else if (auto* box = qobject_cast<QCheckBox*>(found)) {
        // setChecked emits toggled when the state changes but not clicked, so a handler tied to
        // clicked does not run.
        box->setChecked(check);
    } else if (auto* button = qobject_cast<QAbstractButton*>(found)) {
        button->click();
    } else if (auto* page = qobject_cast<QWidget*>(found)) {
        // QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
        // grandparent. A widget that is not such a page is left as it is.
        auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget());
        auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
        if (tabs && tabs->indexOf(page) >= 0)
            tabs->setCurrentWidget(page);
    }
}

// Merges one message into fMailData. The map is not emptied first, so a field the message leaves
// out keeps its earlier value; the contact fields are the exception.
void TShellCommands::ReadMailData(const QString& xmlText)
{
    fWindow.Log(QStringLiteral("Email changed"), TLogger::General, true);
    static const QStringList fields = {
        QStringLiteral("fromname"), QStringLiteral("frommail"), QStringLiteral("replynames"),
        QStringLiteral("to"),       QStringLiteral("bcc"),      QStringLiteral("cc"),
        QStringLiteral("subj"),     QStringLiteral("companies"), QStringLiteral("body"),
        QStringLiteral("htmlbody"), QStringLiteral("rtfbody")};
    static const QStringList contactFields = {QStringLiteral("firstname"), QStringLiteral("lastname"),
                                              QStringLiteral("nickname"), QStringLiteral("company"),
                                              QStringLiteral("address")};
    QXmlStreamReader xml(xmlText);
    // Down to the document element's first child; its children are the fields.
    int depth = 0;
    // For <a><b><c/></b></a> this stops on b with depth 2, and the next loop reads c. A document
    // without that second level leaves depth below 2, and no field is read.
    while (depth < 2 && xml.readNextStartElement())
        ++depth;
    // Each branch must consume its element up to the end tag, or the next call would step into its
    // children. The loop ends at the end tag of the enclosing element.
    while (depth == 2 && !xml.hasError() && xml.readNextStartElement()) {
        const QString name = xml.name().toString();
        if (name == QLatin1String("contact")) {
            // All five are emptied first, so parts of an earlier contact cannot mix with this one.
            for (const QString& f : contactFields)
                fMailData[f].clear();
            while (xml.readNextStartElement()) {
                const QString child = xml.name().toString();
                if (!contactFields.contains(child)) {
                    xml.skipCurrentElement();
                    continue;
                }
                // IncludeChildElements takes in the text of nested elements, which would otherwise
                // raise an error and end the reading.
                QString value = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                if (xml.hasError())
                    value.clear();
                if (child == QLatin1String("address")) {
                    // Going to bare "\n" first keeps an existing "\r\n" from turning into
                    // "\r\r\n": "A\r\nB\nC" becomes "A\r\nB\r\nC".
                    value.replace(QLatin1String("\r\n"), QLatin1String("\n"));
                    value.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
                }
                fMailData[child] = value;
            }
        } else if (fields.contains(name)) {
            QString value = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            if (xml.hasError())
                value.clear(); // a field that cannot be read whole is emptied
            fMailData[name == QLatin1String("subj") ? QStringLiteral("subject") : name] = value;
        } else {
            xml.skipCurrentElement();
        }
    }
    // Malformed XML is logged but does not stop the hand-over: the host still gets the fields read
    // before the error.
    if (xml.hasError())
        fWindow.Log(QStringLiteral("Malformed XML for Outlook Email Data: ") + xml.errorString(), TLogger::General, true);
    fHost.MailDataChanged(fMailData);
}
