// What a phrase file or its store asks the user and tells them: a password,
// whether to go on, that something went wrong. Storage shows no windows: the
// program's dialogs answer (the shell's TFileQuestionDialogs). While nobody
// answers, nothing is shown and every question is declined.
#pragma once

#include <QString>

#include <optional>

// What the phrase-file password question answered.
struct TFilePasswordReply {
    bool Given = false; // OK: Password holds what was typed
    QString Password;
    bool DisableCheck = false; // the user asked to stop the check (offered only when it may be reset)
};

enum class TFileNotice { Information, Error };

class TFileQuestions {
public:
    virtual ~TFileQuestions() = default;
    virtual void Tell(TFileNotice kind, const QString& text, const QString& caption) = 0;
    // A warning answered Yes (true) or No.
    virtual bool AskYesNo(const QString& text, const QString& caption) = 0;
    // An error that may be tried again: OK (true) or Cancel.
    virtual bool AskRetry(const QString& text, const QString& caption) = 0;
    // The typed text on OK (possibly empty); nullopt on Cancel.
    virtual std::optional<QString> AskPassword(const QString& caption, const QString& prompt) = 0;
    // Label: the prompt with the file's name; Warn: the last one was wrong.
    virtual TFilePasswordReply AskFilePassword(const QString& label, bool warn, bool canReset) = 0;
};

namespace vdkstorage {

TFileQuestions& FileQuestions();
// Nullptr: nobody answers. Returns the previous one (nullptr when none was set).
TFileQuestions* SetFileQuestions(TFileQuestions* questions);

// While one lives, a command the user gave in the program's window runs: a
// question it leads to may open. Outside one (at start, on a timer) the
// program is in the background, where no question opens by itself.
class TUserCommand {
public:
    TUserCommand();
    ~TUserCommand();
    TUserCommand(const TUserCommand&) = delete;
    TUserCommand& operator=(const TUserCommand&) = delete;
    static bool Running();
};

} // namespace vdkstorage
