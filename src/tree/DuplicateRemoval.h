// Removal of duplicate phrases: within a folder among siblings, or across a
// scope, merging the abbreviations of a removed phrase into the one that
// stays. The editor's "Delete duplicates" command and the imports use it.
// A duplicate is removed only when nothing of it is lost: the phrase that
// stays takes its abbreviations and, when it has none, its hotkey; a
// duplicate whose hotkey cannot move, or that may not be changed, stays.
#pragma once

#include <QString>
#include <functional>

class TCustomVdkData;
class TCustomVdkFolder;
class TVdkData;
class TVdkPhrase;

class TDuplicateRemoval {
public:
    // Counters of one run, for the report at its end; callers reset them.
    int DeletedDuplicatesCount = 0;
    int MergedAutotextsCount = 0;

    // Switches expansion off (false) and on again around the work; only when set.
    std::function<void(bool enabled)> SetExpansionEnabled;
    // One child was handled: the wait window steps and events run; only when set.
    std::function<void()> OnStep;
    // The log lines with the elapsed time; only when set.
    std::function<void(const QString& line)> Log;

    // Same content and trigger options: plain, rich and HTML texts, no picture
    // or document, the same texts added by the enclosing folders. Phrases of
    // special files are never equal to anything.
    static bool EqualPhrases(TVdkPhrase* A, TVdkPhrase* B);

    // Duplicates among the phrases of each folder (and, with Recurse, of each subfolder).
    void DeleteDuplicatesInFolder(TCustomVdkFolder* Folder, bool Recurse);
    // Removes Folder's phrases that have an equal phrase earlier in the
    // container (Folder with SameFolderOnly, else Scope; null Scope: the
    // library root). Exclude is a folder not searched. Subfolders that this
    // run emptied are deleted; folders that were empty before stay.
    void RemoveDuplicatePhrases(TCustomVdkFolder* Folder, TCustomVdkData* Exclude, TCustomVdkFolder* Scope,
                                bool Recurse, bool SameFolderOnly, bool RemoveRepeats);
    // An equal phrase met before Phrase walking the container backward; null when none.
    TVdkPhrase* FindEarlierDuplicate(TCustomVdkFolder* Container, TVdkPhrase* Phrase, TCustomVdkData* Exclude,
                                     bool SameFolderOnly, bool RemoveRepeats);

    // A's alternatives followed by those of B that A lacks.
    QString MergeAutotextLists(const QString& A, const QString& B);
    // Drops alternatives that stand earlier in the item's list, and empty ones at the start.
    void RemoveDuplicateAutotexts(TVdkData* Item);

private:
    void CompareWithLaterSiblings(TCustomVdkData* Item, bool Recurse);
    void RemoveDuplicates(TCustomVdkFolder* Folder, TCustomVdkData* Exclude, TCustomVdkFolder* Container,
                          bool Recurse, bool SameFolderOnly, bool RemoveRepeats);
    TVdkPhrase* FindIn(TCustomVdkData* From, TVdkPhrase* Phrase, TCustomVdkData* Exclude,
                       bool SameFolderOnly, bool RemoveRepeats);
    // Hands the duplicate's hotkey to the phrase that stays and deletes it;
    // false (both kept) when that would lose something.
    bool DeleteDuplicate(TVdkPhrase* Survivor, TVdkPhrase* Duplicate);
};
