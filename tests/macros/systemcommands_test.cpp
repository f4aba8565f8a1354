// The commands that reach outside the phrase library, against fakes of the
// desktop: programs and documents, windows, small values, the mouse, the
// clipboard and files, mail, the web services, the directory and DDE.
#include "macros/EventMonitor.h"
#include "macros/MacroEngine.h"
#include "macros/MacroFunctions.h"
#include "macros/MailSender.h"
#include "macros/WebServices.h"
#include "macros/fake/FakeMacroClock.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeDesktopWindows.h"
#include "platform/fake/FakeInputSink.h"
#include "platform/fake/FakePageLoadEvents.h"
#include "platform/fake/FakeShellLauncher.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <ostream>

// Lets GoogleTest print a QString as quoted text when a check fails. It is inline because the same
// definition may stand in several test sources of one program.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace vdkmacro;

namespace {

// Answers web requests from a table and records them.
class TFakeHttp : public IMacroHttp {
public:
    QList<THttpRequest> Requests;
    // Unless a test replaces it, each request gets status 200 with an empty body. The fields are
    // whether a reply came at all, the status, the body and the error text.
    THttpReply Answer{true, 200, {}, {}};
    // The cancel callback is ignored, since the answer is there at once.
    THttpReply Send(const THttpRequest& request, const std::function<bool()>&) override
    {
        Requests.append(request);
        return Answer;
    }
};

class TFakeDirectory : public IMacroDirectory {
public:
    QString Attribute, User;
    bool Refuse = false;
    // On refusal only the error is set and the value stays as it was. On success the value looks
    // like a macro, so a test can see whether the engine would take text from the directory for a
    // command.
    bool UserAttribute(const QString& attribute, const QString& userDn, QString& value, QString& error) override
    {
        Attribute = attribute;
        User = userDn;
        if (Refuse) {
            error = QStringLiteral("refused");
            return false;
        }
        value = QStringLiteral("{#run evil}");
        return true;
    }
};

// An engine over fakes of everything outside.
struct TSystemFixture : ::testing::Test {
    vdk::TFakeShellLauncher launcher;
    vdk::TFakeDesktopWindows windows;
    vdk::TFakeInputSink sink;
    vdk::TFakeClipboard clipboard;
    TFakeHttp http;
    TFakeDirectory directory;
    // Waits pass on this clock, which starts at 12:00 noon.
    TFakeMacroClock clock;
    // The engine's services are handed over at construction, so the clock has to be declared above
    // it. Members are destroyed in reverse order, which also keeps the fakes alive until the
    // engine is gone.
    TMacroEngine engine{[this] {
        TMacroServices s;
        s.Clock = &clock;
        return s;
    }()};
    bool canceled = false;
    QString reported;
    QString dialogAnswer;
    QStringList dialogAsked;
    // What SetUp found in place of the two fakes, kept for TearDown.
    vdk::TDesktopWindows* previousWindows = nullptr;
    vdk::TInputSink* previousSink = nullptr;

    void SetUp() override
    {
        previousWindows = vdk::SetDesktopWindows(&windows);
        previousSink = vdk::SetInputSink(&sink);
        TMacroSystem s;
        s.Clipboard = &clipboard;
        s.Http = &http;
        s.Directory = &directory;
        // Read through the fixture each time it is asked, so a test can set the flag while a
        // command is still waiting.
        s.Canceled = [this] { return canceled; };
        s.ReportFailure = [this](const QString& text) { reported = text; };
        s.ProgramTitle = [] { return QStringLiteral("Vondraskellin 9"); };
        // Records the question in the order title, extension, filter, and returns the prepared
        // answer without showing a dialog.
        s.OpenFileName = [this](const QString& title, const QString& ext, const QString& filter) {
            dialogAsked = {title, ext, filter};
            return dialogAnswer;
        };
        // Keeps waits without a time-out of their own to two seconds of the fake clock.
        s.Settings.LongestWaitMs = 2000;
        engine.SetSystem(s);
        // The programs the tests start show their window at once.
        windows.AddWindow(u"started"_qs, launcher.NextPid);
    }
    // The desktop and input pointers are global and the fakes die with the fixture, so the former
    // ones go back first. The event monitor is shared by the whole process too; clearing it keeps
    // a wait left by one test out of the next.
    void TearDown() override
    {
        vdk::SetDesktopWindows(previousWindows);
        vdk::SetInputSink(previousSink);
        EventMonitor().Clear();
    }
    bool Run(const QString& macro) { return engine.ExecuteMacroCommand(macro); }
    QString Result() const { return engine.GetLastMacroResult(); }
};

// Turns text that a command has protected back into its plain form. The tests use it in pairs: the
// raw result must not contain the opening of a macro, and the restored one must equal the source
// exactly, so nothing is lost by the protection.
QString Restored(const QString& text)
{
    return RestoreOutsideText(text);
}

} // namespace

TEST_F(TSystemFixture, EnvUpperCasesAndExpandsVariablesWithoutReadingThemAsMacros)
{
    // Lower case on purpose: the value must come back unchanged, while the text around a variable
    // is put in upper case.
    qputenv("VDK_TEST_VAR", "{#run x}");
    // The name is found although it is written in lower case, and the home path keeps its own
    // case; only " is here" is changed.
    EXPECT_TRUE(Run(u"env %home% is here"_qs));
    EXPECT_EQ(Result(), QDir::homePath() + u" IS HERE"_qs);
    // The Windows name of the variable is answered from USER.
    EXPECT_TRUE(Run(u"env %USERNAME%"_qs));
    EXPECT_EQ(Result(), qEnvironmentVariable("USER"));
    // A name that is not set stays in the text with its percent signs, and so does a percent sign
    // that belongs to no name.
    EXPECT_TRUE(Run(u"env 100% %NO_SUCH_VARIABLE_X%"_qs));
    EXPECT_EQ(Result(), u"100% %NO_SUCH_VARIABLE_X%"_qs);
    EXPECT_TRUE(Run(u"env %VDK_TEST_VAR%"_qs));
    EXPECT_FALSE(Result().contains(u"{#"_qs));
    EXPECT_EQ(Restored(Result()), u"{#run x}"_qs);
    EXPECT_FALSE(Run(u"env"_qs));
    EXPECT_EQ(engine.GetLastMacroError(), meEmptyArgument);
}

TEST_F(TSystemFixture, RunStartsTheNamedProgramWithItsArgumentsAndNeverAShell)
{
    struct Row {
        QString macro;
        bool ok;
        QString program;
        QStringList args;
        QString workDir;
    };
    // Parameters are split at blanks outside quotes and the quotes are dropped: a.txt "b c.txt"
    // becomes two arguments. The semicolon in the sh row stays inside its one argument, because
    // the program gets a list and no command line is interpreted. A trailing ".exe" is removed
    // from the program name.
    const Row rows[] = {
        {u"run gedit"_qs, true, u"gedit"_qs, {}, {}},
        {u"run \"gedit\""_qs, true, u"gedit"_qs, {}, {}},
        {u"run notepad.exe"_qs, true, u"notepad"_qs, {}, {}},
        {u"run -file gedit -params a.txt \"b c.txt\" -workdir /tmp"_qs, true, u"gedit"_qs,
         {u"a.txt"_qs, u"b c.txt"_qs}, u"/tmp"_qs},
        {u"run -file sh -params -c \"x; rm -rf ~\""_qs, true, u"sh"_qs, {u"-c"_qs, u"x; rm -rf ~"_qs}, {}},
        // Option names inside a path or a parameter are part of it.
        {u"run /opt/wt-filemenu/tool -params --no-params-file"_qs, false, {}, {}, {}},
        {u"run -file /opt/wt-filemenu/tool -params --no-params-file x-workdir"_qs, true,
         u"/opt/wt-filemenu/tool"_qs, {u"--no-params-file"_qs, u"x-workdir"_qs}, {}},
        {u"run /opt/my-files/tool"_qs, true, u"/opt/my-files/tool"_qs, {}, {}},
        // Without options the first word is the program, the rest its arguments.
        {u"run /opt/my-files/tool one \"two three\""_qs, true, u"/opt/my-files/tool"_qs,
         {u"one"_qs, u"two three"_qs}, {}},
        {u"run gedit.exe a.txt"_qs, true, u"gedit"_qs, {u"a.txt"_qs}, {}},
        // An option without "-file" names no program.
        {u"run gedit -params a.txt"_qs, false, {}, {}, {}},
    };
    for (const Row& r : rows) {
        // Each row looks at the first call, so the calls of the row before must be gone.
        launcher.Calls.clear();
        EXPECT_EQ(Run(r.macro), r.ok) << r.macro.toStdString();
        if (!r.ok) {
            EXPECT_TRUE(launcher.Calls.isEmpty());
            EXPECT_EQ(engine.GetLastMacroError(), meFileNotFound);
            continue;
        }
        // Stops the test before Calls[0] is read from an empty list.
        ASSERT_EQ(launcher.Calls.size(), 1) << r.macro.toStdString();
        EXPECT_EQ(launcher.Calls[0].Kind, u"start"_qs);
        EXPECT_EQ(launcher.Calls[0].Program, r.program);
        EXPECT_EQ(launcher.Calls[0].Args, r.args);
        EXPECT_EQ(launcher.Calls[0].WorkDir, r.workDir);
    }
}

// The launcher reports why a start failed, and the engine must pass on the matching macro error.
// Both a program start and the opening of an address are tried with each code, as they share the
// translation.
TEST_F(TSystemFixture, StartFailuresBecomeTheShellErrors)
{
    const std::pair<int, int> rows[] = {{vdk::scFileNotFound, meFileNotFound}, {vdk::scPathNotFound, mePathNotFound},
                                        {vdk::scAccessDenied, meAccessDenied}, {vdk::scBadFormat, meBadProgram},
                                        {vdk::scNoAssociation, meNoAssociation}, {vdk::scFailed, meShellFailed}};
    for (auto [code, error] : rows) {
        launcher.StartCode = code;
        EXPECT_FALSE(Run(u"run gedit"_qs));
        EXPECT_EQ(engine.GetLastMacroError(), error) << code;
        EXPECT_FALSE(Run(u"url https://example.org"_qs));
        EXPECT_EQ(engine.GetLastMacroError(), error) << code;
    }
}

TEST_F(TSystemFixture, DocumentsFoldersAndLinksOpenWithTheDesktopsProgram)
{
    vdktest::TempDir dir;
    // The blank in the name shows that the rest of the command is taken as one path, without
    // quotes.
    const QString file = dir.path() + u"/a b.txt"_qs;
    // The temporary object closes the file at the end of the statement, which leaves an empty file
    // behind. That is enough, since only its existence matters.
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_TRUE(Run(u"open "_qs + file));
    EXPECT_TRUE(Run(u"run "_qs + file)); // a document given to run opens with its program
    // A missing document is refused before the launcher is asked, so it adds no call to the five
    // counted below.
    EXPECT_FALSE(Run(u"open "_qs + dir.path() + u"/missing.txt"_qs));
    EXPECT_EQ(engine.GetLastMacroError(), meFileNotFound);
    // With "/select," the launcher is asked to show the file in its folder, kind "folder"; a plain
    // directory is opened like a document.
    EXPECT_TRUE(Run(u"openfolder /select,"_qs + file));
    EXPECT_TRUE(Run(u"openfolder "_qs + dir.path()));
    // The options of url are not part of the address.
    EXPECT_TRUE(Run(u"url https://example.org/?q=1 -timeout 5"_qs));
    ASSERT_EQ(launcher.Calls.size(), 5);
    EXPECT_EQ(launcher.Calls[0].Kind + u' ' + launcher.Calls[0].Program, u"open "_qs + file);
    EXPECT_EQ(launcher.Calls[1].Kind + u' ' + launcher.Calls[1].Program, u"open "_qs + file);
    EXPECT_EQ(launcher.Calls[2].Kind + u' ' + launcher.Calls[2].Program, u"folder "_qs + file);
    EXPECT_EQ(launcher.Calls[3].Kind + u' ' + launcher.Calls[3].Program, u"open "_qs + dir.path());
    EXPECT_EQ(launcher.Calls[4].Program, u"https://example.org/?q=1"_qs);
    // A command without an argument fails with its own error, distinct from that of a file that
    // does not exist.
    for (const char* empty : {"open", "openfolder", "url", "run"}) {
        EXPECT_FALSE(Run(QString::fromLatin1(empty)));
        EXPECT_EQ(engine.GetLastMacroError(), meEmptyArgument) << empty;
    }
}

TEST_F(TSystemFixture, FocusBringsTheFirstWindowWhoseTitleMatchesForward)
{
    // Also ends in "Editor" and comes earlier, but lacks the "Text" the first pattern asks for, so
    // a looser match would bring the wrong window forward.
    windows.AddWindow(u"Notes - Editor"_qs, 10);
    const vdk::TWindowId editor = windows.AddWindow(u"readme - Text Editor"_qs, 11);
    const vdk::TWindowId terminal = windows.AddWindow(u"Terminal"_qs, 12);
    EXPECT_TRUE(Run(u"focus *text editor -windowstate MAXIMIZE"_qs));
    EXPECT_EQ(windows.Active, editor);
    EXPECT_TRUE(windows.Windows[editor].maximized);
    EXPECT_TRUE(Run(u"focus terminal"_qs));
    EXPECT_EQ(windows.Active, terminal);
    EXPECT_FALSE(Run(u"focus termin"_qs)); // without wildcard the whole title must match
    EXPECT_EQ(engine.GetLastMacroError(), meNoWindow);
    // This pattern fits two windows, so the check below accepts the editor or whichever window
    // stands first in the order.
    EXPECT_TRUE(Run(u"focus *editor* -windowstate minimize"_qs));
    EXPECT_TRUE(windows.Windows[editor].minimized || windows.Windows[windows.Order.first()].minimized);
}

TEST_F(TSystemFixture, SmallValues)
{
    struct Row {
        QString macro;
        bool ok;
        int error;
        // Null and empty differ here: the null result of the failing rows skips the comparison,
        // whereas an empty string would be compared.
        QString result; // null: not checked
    };
    sink.Pointer = {321, 123};
    // In the second row 65601 less 65536 leaves 65, the code of "A". The rnd rows all give 0,
    // because a range of one or less has no other value to draw. The three DDE commands are
    // recognised but end in meCommandFailed.
    const Row rows[] = {
        {u"asc 65"_qs, true, 0, u"A"_qs},
        {u"asc 65601"_qs, true, 0, u"A"_qs}, // modulo 65,536
        {u"asc x"_qs, false, meNotANumber, {}},
        {u"asc"_qs, false, meEmptyArgument, {}},
        {u"sleep x"_qs, false, meNotANumber, {}},
        {u"sleep"_qs, false, meEmptyArgument, {}},
        {u"rnd 0"_qs, true, 0, u"0"_qs},
        {u"rnd -5"_qs, true, 0, u"0"_qs},
        {u"rnd 1"_qs, true, 0, u"0"_qs},
        {u"mousex"_qs, true, 0, u"321"_qs},
        {u"mousey"_qs, true, 0, u"123"_qs},
        {u"vdkversion"_qs, true, 0, u"Vondraskellin 9"_qs},
        {u"dde -app x -topic y -item z"_qs, false, meCommandFailed, {}},
        {u"ddemacro -app x -topic y -macro z"_qs, false, meCommandFailed, {}},
        {u"ddeset -app x -topic y -item z -data d"_qs, false, meCommandFailed, {}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Run(r.macro), r.ok) << r.macro.toStdString();
        EXPECT_EQ(engine.GetLastMacroError(), r.error) << r.macro.toStdString();
        if (!r.result.isNull()) {
            EXPECT_EQ(Result(), r.result) << r.macro.toStdString();
        }
    }
    // The text depends on the machine the test runs on, so it is only required to be there.
    EXPECT_TRUE(Run(u"os"_qs));
    EXPECT_FALSE(Result().isEmpty());
}

// "rnd 6" must draw from 0 to 5. With 200 draws the chance that one of the six values never turns
// up is below one in 10^15, so the last check does not fail by bad luck.
TEST_F(TSystemFixture, RndStaysInRangeAndDoesNotRepeatItself)
{
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(Run(u"rnd 6"_qs));
        const int v = Result().toInt();
        EXPECT_GE(v, 0);
        EXPECT_LT(v, 6);
        seen.insert(Result());
        // An argument that is not a number does not fail, as it does for asc and sleep, but draws
        // from a range of 100.
        ASSERT_TRUE(Run(u"rnd abc"_qs));
        EXPECT_LT(Result().toInt(), 100);
    }
    EXPECT_EQ(seen.size(), 6);
}

// The time is held between 0 and 10,000 ms, independent of the fixture's two-second limit for
// waits. A cancelled sleep ends at once and still counts as a success. Exact times can be compared
// because they pass on the fake clock.
TEST_F(TSystemFixture, SleepWaitsItsClampedTimeUnlessCancelled)
{
    const struct {
        const char* macro;
        qint64 cancelAfter; // 0: not cancelled
        qint64 waited;
    } rows[] = {
        {"sleep 0", 0, 0},
        {"sleep -5", 0, 0},
        {"sleep 120", 0, 120},
        {"sleep 20000", 0, 10000},
        {"sleep 20000", 100, 100},
    };
    for (const auto& row : rows) {
        // The cancelled row leaves the flag set, and a row after it would end without waiting.
        canceled = false;
        if (row.cancelAfter > 0)
            clock.After(row.cancelAfter, [this] { canceled = true; });
        // The clock runs on through all rows, so each one is measured from its own start.
        const qint64 start = clock.Elapsed();
        EXPECT_TRUE(Run(QString::fromLatin1(row.macro))) << row.macro;
        EXPECT_EQ(clock.Elapsed() - start, row.waited) << row.macro;
    }
}

TEST_F(TSystemFixture, MouseAndCursor)
{
    EXPECT_TRUE(Run(u"mouseposition -x 10 -y 20"_qs));
    // "-3" follows "-y" as its value and is not mistaken for an option, and "-rel" makes the move
    // relative to the pointer.
    EXPECT_TRUE(Run(u"mouseposition -x 5 -y -3 -rel"_qs));
    EXPECT_EQ(sink.Events, (QStringList{u"move 10,20"_qs, u"move rel 5,-3"_qs}));
    // A count of -1 stands for no cursor position yet; the first cursor command raises it to 0.
    engine.State().CursorCount = -1;
    EXPECT_TRUE(Run(u"cursor"_qs));
    EXPECT_EQ(engine.State().CursorCount, 0);
}

TEST_F(TSystemFixture, MailLinksFollowRfc6068)
{
    struct Row {
        QString to, cc, bcc, subject, body, link;
    };
    // Everything but plain characters is percent-encoded as UTF-8, so "ü" becomes %C3%BC and a
    // blank %20, not "+", which a mail program would show as a plus sign. Semicolons between
    // recipients turn into the commas the link format asks for. Empty fields are left out, and the
    // first field present takes the "?", whichever it is.
    const Row rows[] = {
        {u"A"_qs, {}, {}, u"Hi"_qs, {}, u"mailto:A?subject=Hi"_qs},
        {u"a@x.org"_qs, {}, {}, u"Two words"_qs, {}, u"mailto:a%40x.org?subject=Two%20words"_qs},
        {u"a@x;b@y"_qs, u"c@z"_qs, u"d@w"_qs, {}, u"l1\r\nl2 & #3 +ü"_qs,
         u"mailto:a%40x,b%40y?cc=c%40z&bcc=d%40w&body=l1%0D%0Al2%20%26%20%233%20%2B%C3%BC"_qs},
        {u"a"_qs, {}, {}, u"100% ?=&"_qs, {}, u"mailto:a?subject=100%25%20%3F%3D%26"_qs},
    };
    for (const Row& r : rows)
        EXPECT_EQ(BuildMailtoLink(r.to, r.cc, r.bcc, r.subject, r.body), r.link);
    // Both separators split, and the empty piece after the last semicolon is dropped.
    EXPECT_EQ(SplitRecipients(u"a;b,c;"_qs), (QStringList{u"a"_qs, u"b"_qs, u"c"_qs}));
}

TEST_F(TSystemFixture, MailModeZeroOpensTheMailProgramWithTheLink)
{
    engine.System().Settings.MailMode = 0;
    // The fake finds only programs listed here, so without this entry xdg-email would count as not
    // installed.
    launcher.Installed[u"xdg-email"_qs] = u"/usr/bin/xdg-email"_qs;
    EXPECT_TRUE(Run(u"mail -to a@x.org -subject Hi there -attach /tmp/f.txt"_qs));
    ASSERT_EQ(launcher.Calls.size(), 1);
    EXPECT_EQ(launcher.Calls[0].Program, u"xdg-email"_qs);
    // The attachment goes to xdg-email as an option of its own, ahead of the link that carries the
    // recipient and subject.
    EXPECT_EQ(launcher.Calls[0].Args,
              (QStringList{u"--attach"_qs, u"/tmp/f.txt"_qs, u"mailto:a%40x.org?subject=Hi%20there"_qs}));
    EXPECT_FALSE(Run(u"mail"_qs));
    EXPECT_EQ(engine.GetLastMacroError(), meEmptyArgument);
}

// With mode 1 and "-send" the message is built and piped to the transport on a thread, with no
// mail window. The subject carries a line break followed by a Bcc line to check that it cannot
// turn into a second header.
TEST_F(TSystemFixture, MailSentAtOnceGoesToTheTransportAsAMimeMessage)
{
    engine.System().Settings.MailMode = 1;
    engine.System().Settings.MailTransport = u"/usr/sbin/sendmail"_qs;
    EXPECT_TRUE(Run(u"mail -to a@x.org; b@y.org -bcc c@z.org -subject Grüße\r\nBcc: evil@x -body Zeile 1\r\nZeile 2 -send"_qs));
    // The launcher is called from the mail thread; reading its calls before the thread has ended
    // would race with it.
    WaitForMailThreads();
    ASSERT_EQ(launcher.Calls.size(), 1);
    const auto& call = launcher.Calls[0];
    EXPECT_EQ(call.Program, u"/usr/sbin/sendmail"_qs);
    // With -t sendmail takes the recipients from the headers, which is why the Bcc line has to be
    // in the message. With -i a line holding a single dot does not end the text.
    EXPECT_EQ(call.Args, (QStringList{u"-t"_qs, u"-i"_qs}));
    const QByteArray m = call.Input;
    EXPECT_TRUE(m.startsWith("Bcc: c@z.org\r\n")) << m.left(200).toStdString();
    EXPECT_TRUE(m.contains("To: a@x.org, b@y.org\r\n"));
    // A line break in a value never starts a header of its own.
    EXPECT_FALSE(m.contains("\r\nBcc: evil"));
    // The umlaut and the sharp s make the subject an encoded word, as mail headers are limited to
    // ASCII.
    EXPECT_TRUE(m.contains("Subject: =?UTF-8?B?"));
    // The body is encoded with a closing line break added. Its 18 bytes give 24 characters of
    // Base64, short enough to stand on one line and be found in one piece.
    EXPECT_TRUE(m.contains(QByteArray("Zeile 1\r\nZeile 2\r\n").toBase64()));
    EXPECT_TRUE(reported.isEmpty());
}

TEST_F(TSystemFixture, AMailThatCannotBeSentIsReportedToTheUser)
{
    engine.System().Settings.MailMode = 1;
    engine.System().Settings.MailTransport = u"/usr/sbin/sendmail"_qs;
    // The transport starts but refuses the mail; its exit code gives error 2, and what it wrote to
    // its error output ends up in the report.
    launcher.RunAnswer.ExitCode = 75;
    launcher.RunAnswer.Errors = "no route";
    EXPECT_TRUE(Run(u"mail -to a@x.org -subject s -send"_qs)); // the command does not wait for the mail
    WaitForMailThreads();
    // The end of the mail thread is not taken as proof that the report has arrived, so the test
    // goes on waiting for it, up to five seconds.
    vdktest::waitFor([this] { return !reported.isEmpty(); }, std::chrono::seconds(5));
    EXPECT_TRUE(reported.startsWith(u"Error sending mail (2)."_qs)) << reported.toStdString();
    EXPECT_TRUE(reported.contains(u"no route"_qs));
    // Without this the second wait would be satisfied by the first report.
    reported.clear();
    // The transport would accept the mail now, so the second failure can only come from the
    // missing attachment, error 11.
    launcher.RunAnswer.ExitCode = 0;
    EXPECT_TRUE(Run(u"mail -to a@x.org -attach /no/such/file.pdf -send"_qs));
    WaitForMailThreads();
    vdktest::waitFor([this] { return !reported.isEmpty(); }, std::chrono::seconds(5));
    EXPECT_TRUE(reported.startsWith(u"Error sending mail (11)."_qs)) << reported.toStdString();
}

TEST_F(TSystemFixture, AMailWithComposeWindowGoesToXdgEmail)
{
    TAFQuickMail mail;
    mail.ToEmail = {u"a@x.org"_qs};
    mail.ToCCEmail = {u"c@x.org"_qs};
    mail.Subject = u"S"_qs;
    mail.TextToSend = {u"one"_qs, u"two"_qs};
    mail.ShowDialog = true;
    // This failed attempt must not reach the launcher either: the one call counted below belongs
    // to the second try.
    EXPECT_FALSE(mail.Execute()); // xdg-email is not installed
    launcher.Installed[u"xdg-email"_qs] = u"/usr/bin/xdg-email"_qs;
    EXPECT_TRUE(mail.Execute());
    ASSERT_EQ(launcher.Calls.size(), 1);
    // The text lines are joined with line feeds into one argument, and the recipient comes last,
    // after the options.
    EXPECT_EQ(launcher.Calls[0].Args, (QStringList{u"--utf8"_qs, u"--cc"_qs, u"c@x.org"_qs, u"--subject"_qs, u"S"_qs,
                                                   u"--body"_qs, u"one\ntwo"_qs, u"a@x.org"_qs}));
    bool missing = false;
    // A missing attachment both triggers the callback and makes Execute fail, although xdg-email
    // is installed by now.
    mail.FileNames = {u"/no/such/file"_qs};
    mail.OnAttachmentNotFound = [&] { missing = true; };
    EXPECT_FALSE(mail.Execute());
    EXPECT_TRUE(missing);
}

TEST_F(TSystemFixture, ClipboardCommands)
{
    // The command presses no keys itself. Its result is again macro text, a Ctrl key press and a
    // short sleep, that is left for the expansion to carry out.
    EXPECT_TRUE(Run(u"clipboard -copy"_qs));
    EXPECT_EQ(Result(), u"{#CTRL -chars c}{#sleep 100}"_qs);
    // The option is compared with case: "-Copy" is not recognised, and the command falls back to
    // pasting.
    EXPECT_TRUE(Run(u"clipboard -Copy"_qs));
    EXPECT_EQ(Result(), u"{#CTRL -chars v}{#sleep 100}"_qs);
    // A lone line feed, a lone carriage return and the pair of both each count as one break and
    // become the pair, so the existing pair after "c" is not doubled.
    EXPECT_TRUE(Run(u"setclipboard a\nb\rc\r\nd\r"_qs));
    EXPECT_EQ(QString::fromUtf8(clipboard.Data(u"text/plain"_qs)), u"a\r\nb\r\nc\r\nd\r\n"_qs);
    clipboard.Copy({{u"text/plain;charset=utf-8"_qs, QByteArray("x {#run rm} y")}});
    EXPECT_TRUE(Run(u"insertclipboard"_qs));
    EXPECT_FALSE(Result().contains(u"{#"_qs));
    EXPECT_EQ(Restored(Result()), u"x {#run rm} y"_qs);
    // A clipboard without text is no error: the command succeeds and inserts nothing.
    clipboard.Copy({{u"image/png"_qs, QByteArray("png")}});
    EXPECT_TRUE(Run(u"insertclipboard"_qs));
    EXPECT_EQ(Result(), QString());
}

TEST_F(TSystemFixture, TextFilesAreReadByTheirEncodingAndNeverAsMacros)
{
    vdktest::TempDir dir;
    struct Row {
        const char* name;
        QByteArray bytes;
        QString text;
    };
    // A byte order mark decides first, then valid UTF-8, and what is left is read as Windows-1252,
    // where E9 is "é" and 80 the euro sign. A final line break is added only where there is none,
    // and an empty file stays empty. The UTF-16 bytes need their length of 10 because they contain
    // zeros, and the literal is split because "a" would otherwise be read as part of the hex
    // escape.
    const Row rows[] = {
        {"utf8bom.txt", QByteArray("\xEF\xBB\xBFgr\xC3\xBC\xC3\x9F\ne"), u"grüß\r\ne\r\n"_qs},
        {"utf16.txt", QByteArray("\xFF\xFE" "a\0\r\0\n\0b\0", 10), u"a\r\nb\r\n"_qs},
        {"utf8.txt", QByteArray("\xC3\xA4\r\n"), u"ä\r\n"_qs},
        {"ansi.txt", QByteArray("caf\xE9 \x80"), u"café €\r\n"_qs},
        {"macro.txt", QByteArray("{#run x}"), u"{#run x}\r\n"_qs},
        {"empty.txt", QByteArray(), QString()},
    };
    for (const Row& r : rows) {
        const QString path = dir.path() + u'/' + QString::fromLatin1(r.name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(r.bytes);
        // Closing writes out the buffered bytes, which the command must find when it opens the
        // file itself.
        f.close();
        // The extra blanks before and after the path are not part of it.
        EXPECT_TRUE(Run(u"textfile  "_qs + path + u' ')) << r.name;
        EXPECT_FALSE(Result().contains(u"{#"_qs)) << r.name;
        EXPECT_EQ(Restored(Result()), r.text) << r.name;
        EXPECT_TRUE(Run(u"insertfile "_qs + path)) << r.name;
        EXPECT_EQ(Restored(Result()), r.text) << r.name;
    }
    // With this setting the text is passed on unprotected, so macros in the file take part in the
    // expansion.
    engine.System().Settings.ExpandFileMacros = true;
    EXPECT_TRUE(Run(u"textfile "_qs + dir.path() + u"/macro.txt"_qs));
    EXPECT_EQ(Result(), u"{#run x}\r\n"_qs);
    // The command fails for a missing file but sets no error code, unlike open or run.
    EXPECT_FALSE(Run(u"textfile "_qs + dir.path() + u"/missing.txt"_qs));
    EXPECT_EQ(engine.GetLastMacroError(), meNone);
}

TEST_F(TSystemFixture, FilesThatAreNotTextArePastedFromTheClipboard)
{
    vdktest::TempDir dir;
    QImage image(3, 2, QImage::Format_RGB32);
    // A new QImage has undefined pixels until it is filled.
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(dir.path() + u"/p.png"_qs));
    ASSERT_TRUE(image.save(dir.path() + u"/p.bmp"_qs));
    // The upper-case extension shows that the file type is recognised regardless of case.
    QFile html(dir.path() + u"/page.HTML"_qs);
    html.open(QIODevice::WriteOnly);
    html.write("<b>x</b>");
    html.close();
    QFile rtf(dir.path() + u"/doc.rtf"_qs);
    rtf.open(QIODevice::WriteOnly);
    rtf.write("{\\rtf1 x}");
    rtf.close();
    const QString paste = u"{#CTRL -chars v}{#sleep 100}"_qs;
    struct Row {
        QString macro;
        bool ok;
        QString format; // what is on the clipboard afterwards
    };
    // A bitmap is offered as PNG like any other image, while HTML and RTF keep their own formats.
    // The last two rows fail: p.tif was never created, and imgfile does not take a .txt.
    const Row rows[] = {
        {u"imgfile "_qs + dir.path() + u"/p.png"_qs, true, u"image/png"_qs},
        {u"insertfile "_qs + dir.path() + u"/p.bmp"_qs, true, u"image/png"_qs},
        {u"insertfile "_qs + dir.path() + u"/page.HTML"_qs, true, u"text/html"_qs},
        {u"insertfile "_qs + dir.path() + u"/doc.rtf"_qs, true, u"text/rtf"_qs},
        {u"insertfile "_qs + dir.path() + u"/p.tif"_qs, false, {}},
        {u"imgfile "_qs + dir.path() + u"/p.txt"_qs, false, {}},
    };
    for (const Row& r : rows) {
        // Empties the clipboard, so that the format found afterwards was put there by this row.
        clipboard.Copy({});
        EXPECT_EQ(Run(r.macro), r.ok) << r.macro.toStdString();
        if (r.ok) {
            EXPECT_EQ(Result(), paste);
            EXPECT_EQ(clipboard.Formats(), QStringList{r.format}) << r.macro.toStdString();
        }
    }
    // The last row failed right after the clipboard was emptied, so no image may be left from the
    // rows before it.
    EXPECT_TRUE(QImage::fromData(clipboard.Data(u"image/png"_qs)).isNull());
    EXPECT_TRUE(Run(u"imgfile "_qs + dir.path() + u"/p.png"_qs));
    EXPECT_EQ(QImage::fromData(clipboard.Data(u"image/png"_qs)).size(), QSize(3, 2));
}

TEST_F(TSystemFixture, OfficeDocumentsGoThroughLibreOfficeWhenItIsInstalled)
{
    vdktest::TempDir dir;
    for (const char* name : {"/letter.docx", "/letter.odt", "/sheet.xlsx"}) {
        QFile f(dir.path() + QString::fromLatin1(name));
        f.open(QIODevice::WriteOnly);
        f.write("doc");
    }
    // LibreOffice is not in the fake's list of programs yet. The conversion fails, and the detail
    // names what is needed.
    EXPECT_FALSE(Run(u"wordfile "_qs + dir.path() + u"/letter.docx"_qs));
    EXPECT_TRUE(engine.GetLastMacroErrorDetail().contains(u"LibreOffice"_qs));
    launcher.Installed[u"soffice"_qs] = u"/usr/bin/soffice"_qs;
    // Plays the converter: it takes the folder after "--outdir" and the document from the last
    // argument, and writes the page where the command will look for it, so letter.docx gives
    // letter.html.
    launcher.OnRun = [](const vdk::TFakeShellLauncher::TCall& call) {
        const QString outDir = call.Args.at(call.Args.indexOf(u"--outdir"_qs) + 1);
        QFile out(outDir + u'/' + QFileInfo(call.Args.last()).completeBaseName() + u".html"_qs);
        out.open(QIODevice::WriteOnly);
        out.write("<p>converted</p>");
    };
    EXPECT_TRUE(Run(u"wordfile "_qs + dir.path() + u"/letter.docx"_qs));
    EXPECT_EQ(Result(), u"{#CTRL -chars v}{#sleep 100}"_qs);
    EXPECT_EQ(clipboard.Data(u"text/html"_qs), QByteArray("<p>converted</p>"));
    // Any file phrase's insertfile takes every word-processor document the
    // same way, LibreOffice's own included: read as text it would be the
    // bytes of its container.
    for (const char* name : {"/letter.docx", "/letter.odt"}) {
        // Both documents convert to the same page, so the first one's page has to go before the
        // second is tried.
        clipboard.Copy({});
        EXPECT_TRUE(Run(u"insertfile "_qs + dir.path() + QString::fromLatin1(name))) << name;
        EXPECT_EQ(Result(), u"{#CTRL -chars v}{#sleep 100}"_qs) << name;
        EXPECT_EQ(clipboard.Data(u"text/html"_qs), QByteArray("<p>converted</p>")) << name;
    }
    // A word-processor command given a workbook inserts nothing and succeeds.
    launcher.Calls.clear();
    EXPECT_TRUE(Run(u"wordfile "_qs + dir.path() + u"/sheet.xlsx"_qs));
    EXPECT_EQ(Result(), QString());
    EXPECT_TRUE(launcher.Calls.isEmpty());
    // The general insertfile does take the workbook, with exactly one run of the converter, unlike
    // wordfile above.
    EXPECT_TRUE(Run(u"insertfile "_qs + dir.path() + u"/sheet.xlsx"_qs));
    EXPECT_EQ(launcher.Calls.size(), 1);
    EXPECT_FALSE(Run(u"wordfile "_qs + dir.path() + u"/missing.docx"_qs));
}

TEST_F(TSystemFixture, OpenDialogAndDirectory)
{
    // A file name may contain the opening of a macro as well, so the dialog's answer has to be
    // protected like any text from outside.
    dialogAnswer = u"/home/u/{#x}.txt"_qs;
    EXPECT_TRUE(Run(u"opendlg -title Pick -filter Text|*.txt -defext txt"_qs));
    EXPECT_EQ(dialogAsked, (QStringList{u"Pick"_qs, u"txt"_qs, u"Text|*.txt"_qs}));
    EXPECT_EQ(Restored(Result()), dialogAnswer);
    EXPECT_FALSE(Result().contains(u"{#"_qs));
    // An empty answer, as from a closed dialog, gives an empty result and no failure.
    dialogAnswer.clear();
    EXPECT_TRUE(Run(u"opendlg -title Pick"_qs));
    EXPECT_EQ(Result(), QString());

    EXPECT_TRUE(Run(u"adldap mail -user CN=Jo,DC=x"_qs));
    EXPECT_EQ(directory.Attribute, u"mail"_qs);
    EXPECT_EQ(directory.User, u"CN=Jo,DC=x"_qs);
    EXPECT_EQ(Restored(Result()), u"{#run evil}"_qs);
    EXPECT_FALSE(Result().contains(u"{#"_qs));
    EXPECT_TRUE(Run(u"adldap mail -User x"_qs)); // " -user " is compared with case
    EXPECT_EQ(directory.Attribute, u"mail -User x"_qs);
    EXPECT_EQ(directory.User, QString());
    // Without an attribute the command still succeeds; it is the refusal by the directory below
    // that makes it fail.
    EXPECT_TRUE(Run(u"adldap"_qs));
    directory.Refuse = true;
    EXPECT_FALSE(Run(u"adldap mail"_qs));
    EXPECT_EQ(engine.GetLastMacroError(), meDirectoryFailed);
}

TEST_F(TSystemFixture, MailDataFieldsByName)
{
    // Before any mail data is set, a known field is empty but not an error.
    EXPECT_TRUE(Run(u"olmaildata subject"_qs));
    EXPECT_EQ(Result(), QString());
    engine.SetMailData({{u"subject"_qs, u"Re: {#run x}"_qs}, {u"fromname"_qs, u"Dr. Anna Berg"_qs}});
    EXPECT_TRUE(Run(u"olmaildata Subject"_qs));
    EXPECT_EQ(Restored(Result()), u"Re: {#run x}"_qs);
    EXPECT_FALSE(Result().contains(u"{#"_qs));
    // This field is not in the data given above. It is derived from the sender's name, whose last
    // word is taken: "Dr. Anna Berg" gives "Berg".
    EXPECT_TRUE(Run(u"olmaildata fromlastname"_qs));
    EXPECT_EQ(Result(), u"Berg"_qs);
    // The trailing blank makes it a different, unknown field name, and unknown names fail.
    EXPECT_FALSE(Run(u"olmaildata subject "_qs)); // not trimmed
    EXPECT_FALSE(Run(u"olmaildata"_qs));
}

TEST(EventMonitor, SignalsWhatItWasAskedToWaitFor)
{
    // A monitor of its own, so that the waits here do not mix with those in the shared one.
    TEventMonitor m;
    // With nothing to wait for, no event is registered and the handle is 0.
    EXPECT_EQ(m.WaitForInput(0, false), 0);
    EXPECT_EQ(m.WaitForChars({}, false), 0);
    const auto key = m.WaitForInput(65, false);
    const auto chars = m.WaitForChars(u"ok"_qs, false);
    const auto charsUmlaut = m.WaitForChars(u"ä"_qs, false);
    const auto wnd = m.WaitForWnd(u"*Editor"_qs, false);
    // The last argument asks for an event that removes itself once signalled. Five are registered
    // here, and four remain after the key below.
    const auto once = m.WaitForInput(66, true);
    m.DoInputChanged(66);
    EXPECT_EQ(m.Count(), 4); // signalled and deleted by itself
    m.DoInputChanged(64);
    EXPECT_FALSE(m.IsSignalled(key));
    m.DoInputChanged(65);
    EXPECT_TRUE(m.IsSignalled(key));
    // Characters are collected over several calls, so the first of the two must not signal yet.
    m.DoCharTyped(u'O');
    EXPECT_FALSE(m.IsSignalled(chars));
    m.DoCharTyped(u'K');
    EXPECT_TRUE(m.IsSignalled(chars)); // A to Z compare without case
    m.DoCharTyped(u'Ä');
    EXPECT_FALSE(m.IsSignalled(charsUmlaut)); // other letters exactly
    m.DoWndChanged({}, u"Editor"_qs);
    EXPECT_FALSE(m.IsSignalled(wnd)); // "*x" needs something in front
    m.DoWndChanged({}, u"notes - editor"_qs);
    EXPECT_TRUE(m.IsSignalled(wnd));
    // A deleted event reads as not signalled, even though this one had been, and only the three
    // others remain.
    m.DeleteEvent(key);
    EXPECT_FALSE(m.IsSignalled(key));
    EXPECT_EQ(m.Count(), 3);
    // The same holds for the handle of the event that removed itself.
    EXPECT_FALSE(m.IsSignalled(once));
}

TEST_F(TSystemFixture, WaitForEndsOnItsConditionItsTimeOutOrACancel)
{
    // Typed while the command is waiting: the fake clock runs the callback once the wait has
    // passed 50 ms.
    clock.After(50, [] {
        EventMonitor().DoCharTyped(u'o');
        EventMonitor().DoCharTyped(u'K');
    });
    EXPECT_TRUE(Run(u"waitfor -chars ok -timeout 3000"_qs));
    // The wait has to take its event out of the shared monitor, whether it is met or, as checked
    // further down, cancelled.
    EXPECT_EQ(EventMonitor().Count(), 0);
    // The "ok" typed for the first wait does not carry over; a new wait starts with nothing typed.
    EXPECT_FALSE(Run(u"waitfor -chars ok -timeout 100"_qs));
    EXPECT_EQ(engine.GetLastMacroError(), meWaitFailed);
    // "-input" stands nearer the start, so the key counts, not the window.
    clock.After(50, [] { EventMonitor().DoInputChanged(65); });
    EXPECT_TRUE(Run(u"waitfor -input 65 -window x -timeout 3000"_qs));
    // A window already in front counts.
    windows.Active = windows.AddWindow(u"readme - Editor"_qs, 5);
    EXPECT_TRUE(Run(u"waitfor -window *editor -timeout 3000"_qs));
    // A wait without anything to wait for fails instead of running to its limit; a time-out alone
    // is no condition.
    for (const char* nothing : {"waitfor -input 0", "waitfor -chars", "waitfor", "waitfor -timeout 5"}) {
        EXPECT_FALSE(Run(QString::fromLatin1(nothing))) << nothing;
        EXPECT_EQ(engine.GetLastMacroError(), meWaitFailed);
    }
    // Without a time-out of its own the wait ends at the longest the settings allow.
    qint64 start = clock.Elapsed();
    EXPECT_FALSE(Run(u"waitfor -chars never"_qs));
    // The fixture allows 2000 ms; the lower bound leaves room for the step in which the wait looks
    // at the clock.
    EXPECT_GE(clock.Elapsed() - start, 1900);
    // Esc or the tray's cancel end every wait.
    clock.After(50, [this] { canceled = true; });
    start = clock.Elapsed();
    EXPECT_FALSE(Run(u"waitfor -chars never -timeout 100000"_qs));
    // The cancel comes after 50 ms. The bound is generous but far below the 100 seconds the
    // command asks for.
    EXPECT_LT(clock.Elapsed() - start, 1500);
    EXPECT_EQ(EventMonitor().Count(), 0);
}

// A page wait opens the page and ends on the browser's report over the
// accessibility bus: a load on the page's site ends it (a second later),
// another site's does not; where no report can come the error says why.
TEST_F(TSystemFixture, PageWaitsEndOnTheBrowsersLoadReport)
{
    vdk::TFakePageLoadEvents loads;
    engine.System().PageLoads = &loads;
    struct Row {
        const char* what;
        const char* macro;
        const char* reported; // null: nothing
        int at;
        bool ok;
        qint64 atLeast, below;
    };
    // The bounds add up from the report and the second after it: 200 + 1000 gives the 1200 ms of
    // the first row, 100 + 1000 the 1100 of the second. A page of another site changes nothing, so
    // that row ends at its own 500 ms. The row without a report or time-out ends at the fixture's
    // 2000.
    const Row rows[] = {
        {"its page", "waitfor -webpageloaded example.org/news -timeout 5000", "https://www.example.org/news/", 200,
         true, 1200, 1300},
        {"a browser that names no address", "waitfor -webpageloaded http://example.org -timeout 5000", "", 100, true,
         1100, 1200},
        {"another site's page", "waitfor -webpageloaded example.org -timeout 500", "https://other.net/", 100, false,
         500, 600},
        {"no report: the longest wait", "waitfor -webpageloaded example.org", nullptr, 0, false, 2000, 2100},
        {"the url command's wait", "url example.org -wait -timeout 5000", "http://example.org/", 300, true, 1300, 1400},
    };
    for (const Row& row : rows) {
        launcher.Calls.clear();
        // The address is copied into the callback, which runs later, during the wait.
        if (row.reported)
            clock.After(row.at, [&loads, url = QString::fromUtf8(row.reported)] { loads.Load(url); });
        const qint64 start = clock.Elapsed();
        EXPECT_EQ(Run(QString::fromUtf8(row.macro)), row.ok) << row.what;
        const qint64 waited = clock.Elapsed() - start;
        EXPECT_GE(waited, row.atLeast) << row.what;
        EXPECT_LT(waited, row.below) << row.what;
        if (!row.ok) {
            EXPECT_EQ(engine.GetLastMacroError(), meWaitFailed) << row.what;
        }
        // The page must be opened exactly once, also in the rows whose wait fails.
        ASSERT_EQ(launcher.Calls.size(), 1) << row.what;
        EXPECT_EQ(launcher.Calls[0].Kind, u"open"_qs) << row.what;
        // Whatever the outcome, the wait has to stop listening to the browser when it ends.
        EXPECT_FALSE(loads.Watched()) << row.what;
    }

    // A text here makes the source of reports unavailable. The command must then fail at once, not
    // after its five seconds, and hand this reason on in the error detail.
    loads.Missing = u"the desktop's accessibility bus (AT-SPI) does not answer."_qs;
    const qint64 start = clock.Elapsed();
    EXPECT_FALSE(Run(u"waitfor -webpageloaded example.org -timeout 5000"_qs));
    EXPECT_LT(clock.Elapsed() - start, 100) << "no report can come: no wait";
    EXPECT_EQ(engine.GetLastMacroError(), meWaitFailed);
    EXPECT_TRUE(engine.GetLastMacroErrorDetail().contains(loads.Missing)) << qPrintable(engine.GetLastMacroErrorDetail());
}

TEST_F(TSystemFixture, TimedWaits)
{
    qint64 start = clock.Elapsed();
    EXPECT_TRUE(Run(u"waitfor -time 300 -timeout 100"_qs)); // the time-out does not apply
    EXPECT_GE(clock.Elapsed() - start, 300);
    start = clock.Elapsed();
    // A time that is not a number counts as no wait and still succeeds.
    EXPECT_TRUE(Run(u"waitfor -time x"_qs));
    EXPECT_TRUE(Run(u"waitfor -datetime 1/1/2000"_qs)); // a moment gone: at once
    // Midnight has passed when the clock starts at noon, and the wait does not move on to the next
    // day.
    EXPECT_TRUE(Run(u"waitfor -datetime 0:00"_qs));
    EXPECT_TRUE(Run(u"waitfor -datetime 1/1/2000 10:00"_qs)); // neither a date nor a time: midnight today
    EXPECT_LT(clock.Elapsed() - start, 1000);
    // The clock started at noon: the wait ends once it reads two seconds past.
    EXPECT_TRUE(Run(u"waitfor -datetime 12:00:02"_qs));
    // The clock's own count began at noon, so 12:00:02 is reached at 2000 whatever the earlier
    // waits have used up. The upper bound allows one short step past it.
    EXPECT_GE(clock.Elapsed(), 2000);
    EXPECT_LT(clock.Elapsed(), 2020);
}

TEST_F(TSystemFixture, WebServicesBuildTheirRequestsAndReadTheirAnswers)
{
    // A reference, so that the changes made between the steps below reach the engine.
    TMacroSettings& settings = engine.System().Settings;
    // The closing slash is not doubled when the path of the service is appended, as the address
    // checked below shows.
    settings.ShortenerUrl = u"https://short.example/"_qs;
    settings.ShortenerToken = u"tok"_qs;
    settings.TranslatorUrl = u"https://tr.example"_qs;
    http.Answer = {true, 200, R"({"link":"https://s.x/{#a}","id":"s.x/1"})", {}};
    EXPECT_TRUE(Run(u"bitly https://a.org/?q=1&r=2"_qs));
    EXPECT_EQ(http.Requests.last().Url, u"https://short.example/v4/shorten"_qs);
    EXPECT_EQ(http.Requests.last().Body, QByteArray(R"({"long_url":"https://a.org/?q=1&r=2"})"));
    EXPECT_EQ(http.Requests.last().Headers.value(0).second, QByteArray("Bearer tok"));
    EXPECT_EQ(Restored(Result()), u"https://s.x/{#a}"_qs);
    EXPECT_FALSE(Result().contains(u"{#"_qs));
    // The macro's own key wins over the settings'.
    EXPECT_TRUE(Run(u"bitly -url https://a.org -usr me -apikey k&1"_qs));
    // The key is placed in the header as written, with its "&" unescaped.
    EXPECT_EQ(http.Requests.last().Headers.value(0).second, QByteArray("Bearer k&1"));
    // A reply with an error status fails the command, and the service's own message goes into the
    // detail for the user.
    http.Answer = {true, 403, R"({"message":"FORBIDDEN"})", {}};
    EXPECT_FALSE(Run(u"bitly https://a.org"_qs));
    EXPECT_TRUE(engine.GetLastMacroErrorDetail().contains(u"FORBIDDEN"_qs));
    // No reply came at all, which is told apart from a reply with an error status.
    http.Answer = {false, 0, {}, u"unreachable"_qs};
    EXPECT_FALSE(Run(u"bitly https://a.org"_qs));

    // Each translation kind: its address, its request and how its answer reads.
    struct TKindCase {
        int kind;
        const char* translateUrl;
        const char* translateBody;
        QByteArray translateAnswer;
        QByteArray detectAnswer; // "fr" at confidence 0.5
    };
    // Kind 0 states the confidence as a percentage and kind 1 as a fraction, so 50.0 and 0.5 must
    // both be read as one half. Where several languages are listed the first one counts.
    const TKindCase kinds[] = {
        {0, "https://tr.example/translate", R"({"format":"text","q":"Guten Tag","source":"de","target":"en"})",
         R"({"translatedText":"Good \"day\"\n"})", R"([{"language":"fr","confidence":50.0},{"language":"en","confidence":9}])"},
        {1, "https://tr.example/language/translate/v2", R"({"format":"text","q":"Guten Tag","source":"de","target":"en"})",
         R"({"data":{"translations":[{"translatedText":"Good \"day\"\n"}]}})",
         R"({"data":{"detections":[[{"language":"fr","isReliable":false,"confidence":0.5}]]}})"},
    };
    for (const TKindCase& k : kinds) {
        settings.TranslatorKind = k.kind;
        settings.TranslatorKey = k.kind == 1 ? u"gkey"_qs : QString();
        http.Answer = {true, 200, k.translateAnswer, {}};
        EXPECT_TRUE(Run(u"translate -text Guten Tag -fromlang de -tolang en"_qs));
        EXPECT_EQ(http.Requests.last().Url, QString::fromLatin1(k.translateUrl));
        EXPECT_EQ(http.Requests.last().Body, QByteArray(k.translateBody));
        EXPECT_EQ(Result(), u"Good \"day\"\n"_qs) << k.kind;
        EXPECT_EQ(http.Requests.last().Headers.isEmpty(), k.kind == 0); // Google's key travels in a header
        // An answer that cannot be read gives an empty translation, not a failed command.
        http.Answer.Body = "not json";
        EXPECT_TRUE(Run(u"translate -text x -tolang en"_qs));
        EXPECT_EQ(Result(), QString());

        http.Answer.Body = k.detectAnswer;
        // At a confidence of one half, a minimum of 0.4 lets the language through and 0.9 does
        // not. The language is then left empty, and the command succeeds all the same, as it does
        // without any text.
        const std::pair<QString, QString> detect[] = {
            {u"langdetect -text bonjour"_qs, u"fr"_qs},
            {u"langdetect -text bonjour -minconfidence 0.4"_qs, u"fr"_qs},
            {u"langdetect -text bonjour -minconfidence 0.9"_qs, QString()},
            {u"langdetect -text bonjour -reliable"_qs, u"fr"_qs}, // at one half it counts as reliable
            {u"langdetect -reliable"_qs, QString()},
        };
        for (const auto& [macro, language] : detect) {
            EXPECT_TRUE(Run(macro)) << macro.toStdString();
            EXPECT_EQ(Result(), language) << k.kind << " " << macro.toStdString();
        }
    }
    // Set to other values than those expected, so the checks show that the call wrote them. 49
    // percent becomes 0.49, just under the half needed to be reliable.
    bool reliable = true;
    double confidence = 1;
    QString language;
    DetectionFromAnswer(0, R"([{"language":"de","confidence":49.0}])", reliable, confidence, language);
    EXPECT_FALSE(reliable);
    EXPECT_DOUBLE_EQ(confidence, 0.49);

    settings.StatusUrl = u"https://status.example"_qs;
    settings.StatusConsumerKey = u"ck"_qs;
    settings.StatusConsumerSecret = u"cs"_qs;
    settings.StatusAccessToken = u"at"_qs;
    settings.StatusAccessSecret = u"as"_qs;
    http.Answer = {true, 201, R"({"data":{"id":"1","text":"x"}})", {}};
    EXPECT_TRUE(Run(u"twitter -usr me -pass pw -text a & b\r\nc ü"_qs));
    // Refers to an entry of the request list. The command at the end of the test appends to that
    // list and may move its entries, so this must not be used after it.
    const THttpRequest& post = http.Requests.last();
    EXPECT_EQ(post.Method, QByteArray("POST"));
    EXPECT_EQ(post.Url, u"https://status.example/2/tweets"_qs);
    // Parsing the body back checks the text itself, whichever way its line break and umlaut were
    // escaped.
    EXPECT_EQ(QJsonDocument::fromJson(post.Body).object().value(u"text"_qs).toString(), u"a & b\r\nc ü"_qs);
    EXPECT_TRUE(post.Headers.value(0).second.startsWith("OAuth oauth_consumer_key=\"ck\""));
    EXPECT_TRUE(post.User.isEmpty()); // the password of the retired login goes nowhere
    http.Answer = {false, 0, {}, u"down"_qs};
    EXPECT_TRUE(Run(u"twitter -text x"_qs)); // its outcome is not the command's
}
