/*
 * Finds and fills the library's two learned special files for auto-learn. Folder looks its folder
 * up anew on each call and keeps no pointer, so a missing file shows as null, and the methods that
 * ask it settle what that means: not usable, no duplicate, a count of zero, nothing added.
 * AddPhrase reports the change only once the phrase is complete.
 */
#include "app/LearnedPhrases.h"

#include "core/TextHelpers.h"
#include "data/VdkLibrary.h"
#include "data/VdkPhrase.h"
#include "storage/VdkMainFile.h"

TCustomVdkFolder* TLearnedPhrases::Folder(vdk::TLearnedFile file) const
{
    const int kind = file == vdk::TLearnedFile::AutoCorrect ? vdkdata::ExAutoCorrect : vdkdata::ExLastSentence;
    TCustomVdkData* data = fLibrary.SpecialFile(kind);
    return data ? data->AsFolder() : nullptr;
}

bool TLearnedPhrases::FileUsable(vdk::TLearnedFile file)
{
    // An unset Closing counts as not closing; while closing, the library is not asked at all.
    if (Closing && Closing())
        return false;
    TCustomVdkFolder* folder = Folder(file);
    return folder && folder->Active();
}

bool TLearnedPhrases::HasPhraseWithText(vdk::TLearnedFile file, const QString& plain)
{
    TCustomVdkFolder* folder = Folder(file);
    for (int i = 0; folder && i < folder->Count(); ++i)
        if (auto* phrase = dynamic_cast<TVdkPhrase*>(folder->Child(i)); phrase && phrase->PlainText() == plain)
            return true;
    return false;
}

bool TLearnedPhrases::AutotextHasText(const QString& autotext, const QString& text)
{
    QList<TVdkData*> found;
    static_cast<TVdkLibrary&>(fLibrary).FindAutotext(autotext, found);
    for (TVdkData* node : found)
        if (auto* phrase = dynamic_cast<TVdkPhrase*>(node); phrase && phrase->PlainText() == text)
            return true;
    return false;
}

bool TLearnedPhrases::FileAllowedIn(vdk::TLearnedFile file, const QString& app, const QString& caption)
{
    // Without a file there is no rule to break, so the answer is yes; FileUsable is what turns a
    // missing file down.
    auto* data = dynamic_cast<TVdkData*>(Folder(file));
    return !data || data->CanPasteToApp(app, caption);
}

bool TLearnedPhrases::AddPhrase(vdk::TLearnedFile file, const QString& text, const QString& autotext)
{
    TCustomVdkFolder* folder = Folder(file);
    if (!folder)
        return false;
    // Only the description is cut: by default a text of 200 characters gets one of 128, while
    // SetDataStream below is given all 200.
    const int maxDesc = MaxDescLength ? MaxDescLength() : 128;
    const QString user = static_cast<TVdkLibrary&>(fLibrary).UserName();
    auto* phrase = dynamic_cast<TVdkPhrase*>(
        folder->InsertNew(nullptr, vdkdt::Phrase, vdk::ControlCharsToSpaces(text.left(maxDesc)), user, true));
    if (!phrase)
        return false;
    phrase->SetDataStream(text, QString(), QString(), nullptr, nullptr, QString(), QString());
    if (!autotext.isEmpty())
        phrase->SetAutotext(autotext);
    if (Changed)
        Changed();
    return true;
}

int TLearnedPhrases::Count(vdk::TLearnedFile file) const
{
    TCustomVdkFolder* folder = Folder(file);
    return folder ? folder->Count() : 0;
}
