// The question asked when a phrase file was changed by another user while it
// was open here: the remembered choice when there is one, else the merge
// action dialog, and whether the answer is remembered.
#pragma once

#include "storage/MergeQuestion.h"

#include <QString>

#include <functional>

namespace vdkmerge {

// The remembered choice that means "ask each time" (the stored byte may also read 255).
constexpr int AskEachTime = -1;

// What one answer of the dialog leads to.
struct TMergeAnswer {
    int Action = 0;
    // Remember the action at once.
    bool Store = false;
    // Remember it only after the user confirmed that other users' changes will be overwritten.
    bool StoreAfterWarning = false;
};

// Answered: the dialog was closed with OK. A dialog closed any other way
// merges, which keeps both sides' changes, and remembers nothing.
TMergeAnswer DecideMergeAnswer(bool answered, int selectedAction, bool remember);

} // namespace vdkmerge

class TMergePrompt : public TMergeQuestion {
public:
    // The remembered choice ("DoSyncFiles") and its setter.
    std::function<int()> Remembered;
    std::function<void(int action)> Remember;
    // The shared wait window: whether it was shown, and showing it again.
    std::function<bool()> HideWaitWindow;
    std::function<void()> ShowWaitWindow;
    // Whether the user is in one of the program's windows now.
    std::function<bool()> UserInProgram;
    // Says a text without a window: the status line and a balloon.
    std::function<void(const QString& text)> Notify;

    // Location: where the other copy is; LastUser: who changed it, when known.
    int ChooseMergeAction(const QString& location, const QString& lastUser);
    int AskMergeChoice(const QString& location, const QString& lastUser) override
    {
        return ChooseMergeAction(location, lastUser);
    }
    bool CanAskNow() override;
    void TellBothKept(const QString& location, const QString& lastUser, const QStringList& items) override;
};

// The line that tells the user which items both sides changed and were kept twice.
QString BothKeptText(const QString& lastUser, const QStringList& items);
