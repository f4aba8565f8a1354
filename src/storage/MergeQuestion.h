// How a phrase file asks the user what becomes of its stored copy when
// someone else changed it while it was open here. The shell answers with its
// dialog; without an answer the copies are merged, which keeps both sides' work.
#pragma once

#include <QString>

class TMergeQuestion {
public:
    virtual ~TMergeQuestion() = default;
    // Location: where the stored copy is, without login data; LastUser: who
    // saved it last, empty when unknown. Returns a vdkmerge::TMergeChoice.
    virtual int AskMergeChoice(const QString& location, const QString& lastUser) = 0;
};

namespace vdkstorage {

// Nullptr when nobody answers.
TMergeQuestion* MergeQuestion();
// Nullptr removes it; returns the previous one.
TMergeQuestion* SetMergeQuestion(TMergeQuestion* question);

} // namespace vdkstorage
