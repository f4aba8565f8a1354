// The program's dialogs answering what phrase files and their stores ask:
// message boxes, the password input and the phrase-file password dialog,
// through the dialog service. While one exists it answers; it hands the
// questions back to whoever answered before when it goes.
#pragma once

#include "storage/FileQuestions.h"

class TFileQuestionDialogs final : public TFileQuestions {
public:
    TFileQuestionDialogs();
    ~TFileQuestionDialogs() override;
    TFileQuestionDialogs(const TFileQuestionDialogs&) = delete;
    TFileQuestionDialogs& operator=(const TFileQuestionDialogs&) = delete;

    void Tell(TFileNotice kind, const QString& text, const QString& caption) override;
    bool AskYesNo(const QString& text, const QString& caption) override;
    bool AskRetry(const QString& text, const QString& caption) override;
    std::optional<QString> AskPassword(const QString& caption, const QString& prompt) override;
    TFilePasswordReply AskFilePassword(const QString& label, bool warn, bool canReset) override;

private:
    TFileQuestions* fPrevious;
};
