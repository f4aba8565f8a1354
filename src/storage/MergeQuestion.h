// How a phrase file asks the user what becomes of its stored copy when
// someone else changed the same items it changed here. The shell answers with
// its dialog, only while the user is in the program's own window; otherwise,
// and without an answer, the copies are merged, which keeps both sides' work,
// and the user is told without a window.
#pragma once

#include <QString>
#include <QStringList>

class TMergeQuestion {
public:
    virtual ~TMergeQuestion() = default;
    // Location: where the stored copy is, without login data; LastUser: who
    // saved it last, empty when unknown. Returns a vdkmerge::TMergeChoice.
    virtual int AskMergeChoice(const QString& location, const QString& lastUser) = 0;
    // Whether a question may open now: never over another program the user types in.
    virtual bool CanAskNow() = 0;
    // Items: the descriptions of those both sides changed, now kept in both versions.
    virtual void TellBothKept(const QString& location, const QString& lastUser, const QStringList& items) = 0;
};

namespace vdkstorage {

// Nullptr when nobody answers.
TMergeQuestion* MergeQuestion();
// Nullptr removes it; returns the previous one.
TMergeQuestion* SetMergeQuestion(TMergeQuestion* question);

} // namespace vdkstorage
