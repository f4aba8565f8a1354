// The auto-correct and last-sentence special files of the phrase library as
// auto-learn fills them.
#pragma once

#include "autolearn/AutoLearnCenter.h"

#include <functional>

class TVdkMainFile;
class TCustomVdkFolder;

class TLearnedPhrases final : public vdk::IAutoLearnPhrases {
public:
    explicit TLearnedPhrases(TVdkMainFile& library) : fLibrary(library) {}

    std::function<bool()> Closing;
    std::function<int()> MaxDescLength;
    // A phrase was added: the library is saved soon.
    std::function<void()> Changed;

    bool FileUsable(vdk::TLearnedFile file) override;
    bool HasPhraseWithText(vdk::TLearnedFile file, const QString& plain) override;
    bool AutotextHasText(const QString& autotext, const QString& text) override;
    bool FileAllowedIn(vdk::TLearnedFile file, const QString& app, const QString& caption) override;
    bool AddPhrase(vdk::TLearnedFile file, const QString& text, const QString& autotext) override;
    int Count(vdk::TLearnedFile file) const;

private:
    TCustomVdkFolder* Folder(vdk::TLearnedFile file) const;

    TVdkMainFile& fLibrary;
};
