/*
 * Keeps the one object that answers storage's questions and counts the user commands now running.
 * Callers go through FileQuestions(), which falls back to an object that logs and declines while
 * none is installed, so they need no null check.
 */
#include "storage/FileQuestions.h"

#include "core/Logger.h"

#include <utility>

namespace {

class TNoFileQuestions final : public TFileQuestions {
public:
    void Tell(TFileNotice, const QString&, const QString&) override { Declined(); }
    bool AskYesNo(const QString&, const QString&) override { return Declined(); }
    bool AskRetry(const QString&, const QString&) override { return Declined(); }
    std::optional<QString> AskPassword(const QString&, const QString&) override
    {
        Declined();
        return std::nullopt;
    }
    TFilePasswordReply AskFilePassword(const QString&, bool, bool) override
    {
        Declined();
        return {};
    }

private:
    static bool Declined()
    {
        // The log entry is the only trace that a question was declined without the user seeing it.
        DebugLog().Add(QStringLiteral("A phrase-file question went unasked: no dialogs answer them"), true,
                       TLogger::General);
        return false;
    }
};

TNoFileQuestions gNobody;
TFileQuestions* gQuestions = nullptr;

} // namespace

namespace vdkstorage {

TFileQuestions& FileQuestions()
{
    return gQuestions ? *gQuestions : gNobody;
}

namespace {
int gUserCommands = 0;
}

// A count instead of a flag, so that nested commands keep Running() true until the outermost one
// ends.
TUserCommand::TUserCommand() { ++gUserCommands; }
TUserCommand::~TUserCommand() { --gUserCommands; }
bool TUserCommand::Running() { return gUserCommands > 0; }

TFileQuestions* SetFileQuestions(TFileQuestions* questions)
{
    return std::exchange(gQuestions, questions);
}

} // namespace vdkstorage
