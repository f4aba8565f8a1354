#include "storage/MergeQuestion.h"

namespace vdkstorage {

namespace {
TMergeQuestion* gQuestion = nullptr;
} // namespace

TMergeQuestion* MergeQuestion()
{
    return gQuestion;
}

TMergeQuestion* SetMergeQuestion(TMergeQuestion* question)
{
    TMergeQuestion* previous = gQuestion;
    gQuestion = question;
    return previous;
}

} // namespace vdkstorage
