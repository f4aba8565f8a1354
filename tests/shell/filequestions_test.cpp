// Phrase files ask through the storage questions; the program's dialogs show
// each as the same message box or password dialog the user always saw.
#include "shell/FileQuestionDialogs.h"

#include "controls/FakeDialogService.h"
#include "controls/VdkDialogs.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace vdkdlg;

// Each row scripts one answer into the fake service, asks through vdkstorage::FileQuestions() as a
// phrase file would, and then checks two sides: the value the file gets back, and the single
// dialog call the fake recorded.
TEST(FileQuestionDialogs, EachQuestionIsTheDialogItAlwaysWasAndItsAnswerComesBack)
{
    // Answers differ in type (nothing, bool, optional string, struct), so each is turned into text
    // and one table can hold them all. The kind and flags are compared with the recorded call's
    // Kind and Buttons.
    struct Row {
        const char* name;
        TFakeDialogAnswer answer;
        std::function<QString(TFileQuestions&)> ask; // what the file gets back, as text
        const char* kind;
        int flags;
        const char* got;
    };
    // Tell returns nothing, so these rows expect an empty string; what they really check is the
    // recorded message box and its icon flag.
    const auto tell = [](TFileNotice kind) {
        return [kind](TFileQuestions& q) {
            q.Tell(kind, QStringLiteral("text"), QStringLiteral("caption"));
            return QString();
        };
    };
    const auto yesNo = [](TFileQuestions& q) {
        return QString::number(q.AskYesNo(QStringLiteral("text"), QStringLiteral("caption")));
    };
    const auto retry = [](TFileQuestions& q) {
        return QString::number(q.AskRetry(QStringLiteral("text"), QStringLiteral("caption")));
    };
    const auto password = [](TFileQuestions& q) {
        return q.AskPassword(QStringLiteral("caption"), QStringLiteral("text")).value_or(QStringLiteral("<none>"));
    };
    // Joins the three reply fields with spaces. A cancelled dialog gives "0  0": not given, an
    // empty password between the two spaces, and the check not disabled.
    const auto filePassword = [](TFileQuestions& q) {
        const TFilePasswordReply r = q.AskFilePassword(QStringLiteral("text"), true, true);
        return QStringLiteral("%1 %2 %3").arg(r.Given).arg(r.Password).arg(r.DisableCheck);
    };
    // The second check box of the scripted answer has to come back as DisableCheck, which is the
    // last 1 in "1 s3cret 1".
    TFakeDialogAnswer typed = TFakeDialogAnswer::Ok(QStringLiteral("s3cret"));
    typed.SecondChecked = true;
    const Row rows[] = {
        {"information", TFakeDialogAnswer::Button(IDOK), tell(TFileNotice::Information), "MessageBox",
         MB_OK | MB_ICONINFORMATION, ""},
        {"error", TFakeDialogAnswer::Button(IDOK), tell(TFileNotice::Error), "MessageBox", MB_OK | MB_ICONERROR, ""},
        {"warning, yes", TFakeDialogAnswer::Button(IDYES), yesNo, "MessageBox", MB_YESNO | MB_ICONWARNING, "1"},
        {"warning, no", TFakeDialogAnswer::Button(IDNO), yesNo, "MessageBox", MB_YESNO | MB_ICONWARNING, "0"},
        {"warning, closed", TFakeDialogAnswer::Cancel(), yesNo, "MessageBox", MB_YESNO | MB_ICONWARNING, "0"},
        {"retry, OK", TFakeDialogAnswer::Button(IDOK), retry, "MessageBox", MB_OKCANCEL | MB_ICONERROR, "1"},
        {"retry, cancel", TFakeDialogAnswer::Cancel(), retry, "MessageBox", MB_OKCANCEL | MB_ICONERROR, "0"},
        {"password typed", TFakeDialogAnswer::Ok(QStringLiteral("pw")), password, "Password", 0, "pw"},
        {"password empty", TFakeDialogAnswer::Ok(), password, "Password", 0, ""},
        {"password cancelled", TFakeDialogAnswer::Cancel(), password, "Password", 0, "<none>"},
        {"file password with reset", typed, filePassword, "FilePassword", 1, "1 s3cret 1"},
        {"file password cancelled", TFakeDialogAnswer::Cancel(), filePassword, "FilePassword", 1, "0  0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The fake and the dialogs are made anew for every row, so the count of one call below
        // belongs to this row alone.
        TFakeDialogService dialogs;
        dialogs.Script(row.answer);
        TFileQuestionDialogs questions;
        EXPECT_EQ(row.ask(vdkstorage::FileQuestions()), QLatin1String(row.got));
        // Must stop the test when it fails, because first() needs a list that isn't empty.
        ASSERT_EQ(dialogs.Calls().size(), 1);
        const TFakeDialogCall& call = dialogs.Calls().first();
        EXPECT_EQ(call.Kind, QLatin1String(row.kind));
        EXPECT_EQ(call.Text, QStringLiteral("text"));
        EXPECT_EQ(call.Buttons, row.flags);
        // AskFilePassword takes no caption, so for that kind the Checked state is compared
        // instead.
        if (call.Kind != QLatin1String("FilePassword"))
            EXPECT_EQ(call.Caption, QStringLiteral("caption"));
        else
            EXPECT_TRUE(call.Checked) << "the wrong-password warning shows";
    }
}

// Without the program's dialogs nothing shows and every question is declined;
// dialogs that go hand the questions back to the ones before them.
TEST(FileQuestionDialogs, WithoutDialogsEveryQuestionIsDeclinedAndTheOnesBeforeComeBack)
{
    // The fake is ready to record, but no TFileQuestionDialogs exists yet, so its call list has to
    // stay empty through all five questions.
    TFakeDialogService dialogs;
    // Kept by reference so that the last line can compare addresses and show that this very object
    // is back in place.
    TFileQuestions& nobody = vdkstorage::FileQuestions();
    nobody.Tell(TFileNotice::Error, QStringLiteral("text"), QStringLiteral("caption"));
    EXPECT_FALSE(nobody.AskYesNo(QStringLiteral("text"), QStringLiteral("caption")));
    EXPECT_FALSE(nobody.AskRetry(QStringLiteral("text"), QStringLiteral("caption")));
    EXPECT_FALSE(nobody.AskPassword(QStringLiteral("caption"), QStringLiteral("text")).has_value());
    EXPECT_FALSE(nobody.AskFilePassword(QStringLiteral("text"), false, false).Given);
    EXPECT_TRUE(dialogs.Calls().isEmpty());

    {
        TFileQuestionDialogs outer;
        {
            // Nested lifetimes act as a stack: the newest object answers, and its end puts the
            // outer one back rather than the declining default.
            TFileQuestionDialogs inner;
            EXPECT_EQ(&vdkstorage::FileQuestions(), &inner);
        }
        EXPECT_EQ(&vdkstorage::FileQuestions(), &outer);
    }
    EXPECT_EQ(&vdkstorage::FileQuestions(), &nobody);
}

} // namespace
