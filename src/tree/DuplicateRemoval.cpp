/*
 * Finds phrases of equal content and deletes the extra copy, handing its hotkey and, depending on
 * the route and flags, its abbreviations to the one that stays. DeleteDuplicatesInFolder goes
 * forward and compares each phrase with its later siblings; RemoveDuplicatePhrases goes backward
 * and searches a whole scope for another copy. Both judge by EqualPhrases, delete through
 * DeleteDuplicate and run inside a TRunBracket. The counters only grow here, so a caller that
 * wants the figures of one run resets them first. Phrases in a TExtendedFile never match.
 */
#include "tree/DuplicateRemoval.h"

#include "data/CustomVdkFolder.h"
#include "data/RootServices.h"
#include "data/VdkPhrase.h"
#include "storage/ExtendedFile.h"

#include <QElapsedTimer>
#include <QStringList>
#include <utility>
#include <vector>

namespace {

bool InSpecialFile(const TCustomVdkData* item)
{
    return vdk::FileAt<TExtendedFile>(item->ParentFile()) != nullptr;
}

// Asks about the item itself, where InSpecialFile asks about the file it lies in. The walks use it
// to stay out of such a file before reaching its children.
bool IsSpecialFile(const TCustomVdkData* item)
{
    return vdk::FileAt<TExtendedFile>(item) != nullptr;
}

QStringList SplitAlternatives(const QString& autotext)
{
    // An empty autotext gives one empty alternative, not an empty list; the merging below has to
    // cope with that.
    return autotext.split(u'|');
}

// Expansion off and the library in update mode for the length of one run.
class TRunBracket {
public:
    TRunBracket(const std::function<void(bool)>& expansion, TVdkRootServices* root)
        : fExpansion(expansion), fUpdate(root)
    {
        if (fExpansion)
            fExpansion(false);
        fTimer.start();
    }
    // The body runs before the members are destroyed, so expansion is on again before the update
    // ends.
    ~TRunBracket()
    {
        if (fExpansion)
            fExpansion(true);
    }
    qint64 Elapsed() const { return fTimer.elapsed(); }

private:
    // A reference, so the function must outlive the bracket, whose destructor calls it again.
    const std::function<void(bool)>& fExpansion;
    TRootUpdate fUpdate;
    QElapsedTimer fTimer;
};

} // namespace

// Null, or a phrase compared with itself, is no match. Autotexts and hotkeys are not compared
// here, as the callers and DeleteDuplicate deal with them.
bool TDuplicateRemoval::EqualPhrases(TVdkPhrase* A, TVdkPhrase* B)
{
    if (!A || !B || A == B || InSpecialFile(A) || InSpecialFile(B))
        return false;
    if (A->GetPlainText(false) != B->GetPlainText(false) || A->RichText() != B->RichText()
        || A->StoredHTMLText() != B->StoredHTMLText())
        return false;
    // Pictures and OLE data are not compared; a phrase holding either never counts as a duplicate.
    if (!A->GraphicStream().isEmpty() || !B->GraphicStream().isEmpty() || A->HasOLE() || B->HasOLE())
        return false;
    if (!A->SameOptions(B))
        return false;
    // Folders add their own texts at insertion: equal stored texts in folders
    // that add different ones insert different text.
    const QString mark(QChar(0xFFFF));
    return A->AddFolderTexts(mark) == B->AddFolderTexts(mark);
}

// Both phrases must be non-null. A hotkey is not given up: if the survivor has a different one, or
// has none but may not change, the duplicate stays. A hotkey of 0 means none.
bool TDuplicateRemoval::DeleteDuplicate(TVdkPhrase* Survivor, TVdkPhrase* Duplicate)
{
    if (!Duplicate->CheckCanChange(false, false))
        return false;
    const TExShortcut hotkey = Duplicate->Hotkey();
    if (hotkey != 0 && Survivor->Hotkey() != hotkey) {
        if (Survivor->Hotkey() != 0 || !Survivor->CheckCanChange(false, false))
            return false;
        // Cleared here first, so the two phrases do not hold the same hotkey at once.
        Duplicate->SetHotkey(0);
        Survivor->SetHotkey(hotkey);
    }
    if (!Duplicate->Delete(false))
        return false;
    ++DeletedDuplicatesCount;
    return true;
}

// Appends to A what it lacks from B: "a|b" and "b|c" give "a|b|c". The counter rises by one for
// each alternative already there and by one for all appended ones together, here by 2. An empty A
// leaves a leading bar, as in "|c", which RemoveDuplicateAutotexts takes away.
QString TDuplicateRemoval::MergeAutotextLists(const QString& A, const QString& B)
{
    QString result = A;
    bool appended = false;
    for (const QString& b : SplitAlternatives(B)) {
        // Tested against the growing result, not A, so a repeat within B is appended once.
        if (SplitAlternatives(result).contains(b)) {
            ++MergedAutotextsCount;
        } else {
            result += u'|' + b;
            appended = true;
        }
    }
    if (appended)
        ++MergedAutotextsCount;
    return result;
}

void TDuplicateRemoval::RemoveDuplicateAutotexts(TVdkData* Item)
{
    if (!Item)
        return;
    QStringList list = SplitAlternatives(Item->Autotext());
    // From the end, so a removal does not shift entries still to be visited and the first
    // occurrence stays: "a|b|a" becomes "a|b".
    for (qsizetype i = list.size() - 1; i > 0; --i) {
        if (list.indexOf(list[i]) < i) {
            list.removeAt(i);
            ++MergedAutotextsCount;
        }
    }
    QString result;
    for (const QString& alternative : list) {
        // No bar is added while the result is empty, so leading empty alternatives vanish, while
        // an empty one further on stays.
        if (!result.isEmpty())
            result += u'|';
        result += alternative;
    }
    if (result != Item->Autotext())
        Item->SetAutotext(result);
}

// Recurse opens subfolders, but a phrase is still compared only within its own folder. Without it,
// a folder passed as Item is left alone.
void TDuplicateRemoval::CompareWithLaterSiblings(TCustomVdkData* Item, bool Recurse)
{
    const auto compare = [this](TVdkPhrase* phrase) {
        for (TCustomVdkData* next = phrase->NextData(); next;) {
            // Fetched before the comparison, which may delete next.
            TCustomVdkData* after = next->NextData();
            auto* other = dynamic_cast<TVdkPhrase*>(next);
            if (other && EqualPhrases(phrase, other)) {
                // An empty or identical autotext adds nothing, so the phrase keeps its own.
                const QString merged = !other->Autotext().isEmpty() && other->Autotext() != phrase->Autotext()
                                           ? MergeAutotextLists(phrase->Autotext(), other->Autotext())
                                           : phrase->Autotext();
                if (merged != phrase->Autotext()) {
                    phrase->SetAutotext(merged);
                    ++MergedAutotextsCount;
                }
                // Only a duplicate whose abbreviations the phrase took goes.
                if (phrase->Autotext() == merged)
                    DeleteDuplicate(phrase, other);
            }
            next = after;
        }
        RemoveDuplicateAutotexts(phrase);
    };
    if (!Item || InSpecialFile(Item))
        return;
    if (auto* phrase = dynamic_cast<TVdkPhrase*>(Item)) {
        compare(phrase);
        return;
    }
    if (!Recurse || !Item->IsFolder())
        return;
    // Folder and next index at each level: our own stack, as a library may nest deeper than the
    // thread's stack allows. Indexes, not iterators: a comparison deletes later siblings.
    std::vector<std::pair<TCustomVdkFolder*, int>> levels{{Item->AsFolder(), 0}};
    while (!levels.empty()) {
        // Both names refer into the last vector entry, and emplace_back may move it. The index is
        // therefore advanced before the push, and neither name is used after it.
        auto& [folder, i] = levels.back();
        if (i >= folder->Count()) {
            levels.pop_back();
            continue;
        }
        TCustomVdkData* child = folder->Child(i++);
        if (InSpecialFile(child))
            continue;
        if (auto* phrase = dynamic_cast<TVdkPhrase*>(child))
            compare(phrase);
        else if (child->IsFolder())
            levels.emplace_back(child->AsFolder(), 0);
    }
}

void TDuplicateRemoval::DeleteDuplicatesInFolder(TCustomVdkFolder* Folder, bool Recurse)
{
    if (!Folder)
        return;
    TRunBracket bracket(SetExpansionEnabled, Folder->Root());
    // Count is read anew each time because comparing shortens the folder. Only later siblings are
    // deleted, so index i still holds its item.
    for (int i = 0; i < Folder->Count(); ++i) {
        CompareWithLaterSiblings(Folder->Child(i), Recurse);
        if (OnStep)
            OnStep();
    }
    if (Log)
        Log(QStringLiteral("Duplicates search finished in %1 ms").arg(bracket.Elapsed()));
}

// Scope is where copies are looked for, Folder is what gets cleaned. A null Scope becomes the main
// file's folder, or else Folder itself; SameFolderOnly overrides it. Exclude is a folder the
// search does not descend into.
void TDuplicateRemoval::RemoveDuplicatePhrases(TCustomVdkFolder* Folder, TCustomVdkData* Exclude,
                                               TCustomVdkFolder* Scope, bool Recurse, bool SameFolderOnly,
                                               bool RemoveRepeats)
{
    if (!Folder || IsSpecialFile(Folder))
        return;
    if (!Scope && Folder->ParentMainFile())
        Scope = Folder->ParentMainFile()->AsFolder();
    if (!Scope)
        Scope = Folder;
    TRunBracket bracket(SetExpansionEnabled, Folder->Root());
    RemoveDuplicates(Folder, Exclude, SameFolderOnly ? Folder : Scope, Recurse, SameFolderOnly, RemoveRepeats);
    if (Log)
        Log(QStringLiteral("Optimizing finished in %1 ms").arg(bracket.Elapsed()));
}

void TDuplicateRemoval::RemoveDuplicates(TCustomVdkFolder* Folder, TCustomVdkData* Exclude,
                                         TCustomVdkFolder* Container, bool Recurse, bool SameFolderOnly,
                                         bool RemoveRepeats)
{
    // Each folder from its last child to its first, a subfolder walked whole before its
    // predecessor: the levels are our own stack, as a library may nest deeper than the thread's.
    struct TLevel {
        TCustomVdkFolder* folder;
        TCustomVdkFolder* container;
        int next;
        bool hadChildren;
    };
    std::vector<TLevel> levels{{Folder, Container, Folder->Count(), false}};
    while (!levels.empty()) {
        TLevel& level = levels.back();
        // Counts down before use: a folder of 3 children gives 2, 1, 0, and then -1 closes the
        // level. Deleting the child at i leaves the lower indexes valid.
        const int i = --level.next;
        if (i < 0) {
            // Copied out because the pop destroys the level. The starting folder leaves through
            // the break and is never deleted, even when emptied.
            TCustomVdkFolder* done = level.folder;
            const bool hadChildren = level.hadChildren;
            levels.pop_back();
            if (levels.empty())
                break;
            // Only a folder this run emptied goes; one that was empty keeps
            // its own abbreviations, hotkey and rights.
            if (hadChildren && done->Count() == 0 && done->CheckCanChange(false, false))
                done->Delete(false);
            if (OnStep)
                OnStep();
            continue;
        }
        // Passes over indexes beyond the end if the folder shrank by more than the child just
        // handled.
        if (i >= level.folder->Count())
            continue;
        TCustomVdkData* child = level.folder->Child(i);
        if (auto* phrase = dynamic_cast<TVdkPhrase*>(child)) {
            TVdkPhrase* earlier = FindEarlierDuplicate(SameFolderOnly ? level.folder : level.container, phrase,
                                                       Exclude, SameFolderOnly, RemoveRepeats);
            // The phrase stays when it has no copy or cannot be deleted; then only its own
            // repeated alternatives go.
            if (!earlier || !DeleteDuplicate(earlier, phrase)) {
                if (RemoveRepeats)
                    RemoveDuplicateAutotexts(phrase);
            }
        } else if (Recurse && child->IsFolder() && !IsSpecialFile(child)) {
            TCustomVdkFolder* sub = child->AsFolder();
            levels.push_back({sub, SameFolderOnly ? sub : level.container, sub->Count(), sub->Count() > 0});
            continue;
        }
        if (OnStep)
            OnStep();
    }
}

TVdkPhrase* TDuplicateRemoval::FindEarlierDuplicate(TCustomVdkFolder* Container, TVdkPhrase* Phrase,
                                                    TCustomVdkData* Exclude, bool SameFolderOnly,
                                                    bool RemoveRepeats)
{
    if (!Container || !Phrase || InSpecialFile(Phrase))
        return nullptr;
    // From its own folder, the search starts just before the phrase. From any other container it
    // starts at the last child, so it can also return a copy that stands after the phrase.
    TCustomVdkData* from = Container == Phrase->ParentData() ? Phrase->PrevData() : Container->LastChild();
    return FindIn(from, Phrase, Exclude, SameFolderOnly, RemoveRepeats);
}

TVdkPhrase* TDuplicateRemoval::FindIn(TCustomVdkData* From, TVdkPhrase* Phrase,
                                      TCustomVdkData* Exclude, bool SameFolderOnly, bool RemoveRepeats)
{
    // Where each enclosing folder's walk goes on once a subfolder is searched: our own stack,
    // as the library may be nested deeper than the thread's stack allows.
    std::vector<TCustomVdkData*> resume;
    TCustomVdkData* node = From;
    for (;;) {
        // End of a sibling chain: go on in front of the subfolder just searched. A stored null
        // only leads to the next pop, and an empty stack means no copy exists.
        if (!node) {
            if (resume.empty())
                return nullptr;
            node = resume.back();
            resume.pop_back();
            continue;
        }
        TCustomVdkData* next = node->PrevData();
        if (node == Phrase) {
            node = next;
            continue;
        }
        if (auto* found = dynamic_cast<TVdkPhrase*>(node)) {
            if (InSpecialFile(found) || !EqualPhrases(found, Phrase)) {
                node = next;
                continue;
            }
            // The copy that stays takes over the abbreviations before the caller deletes Phrase;
            // the second call then removes repeats and a leading bar.
            if ((SameFolderOnly || RemoveRepeats) && !Phrase->Autotext().isEmpty()
                && found->Autotext() != Phrase->Autotext()) {
                found->SetAutotext(MergeAutotextLists(found->Autotext(), Phrase->Autotext()));
                RemoveDuplicateAutotexts(found);
            }
            return found;
        }
        if (node->IsFolder() && node != Exclude && !SameFolderOnly && !IsSpecialFile(node)) {
            resume.push_back(next);
            node = node->AsFolder()->LastChild();
            continue;
        }
        node = next;
    }
}
