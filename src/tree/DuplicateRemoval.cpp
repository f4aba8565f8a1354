#include "tree/DuplicateRemoval.h"

#include "data/CustomVdkFolder.h"
#include "data/RootServices.h"
#include "data/VdkPhrase.h"
#include "storage/ExtendedFile.h"

#include <QElapsedTimer>
#include <QStringList>

namespace {

bool InSpecialFile(const TCustomVdkData* item)
{
    return dynamic_cast<const TExtendedFile*>(item->ParentFile()) != nullptr;
}

bool IsSpecialFile(const TCustomVdkData* item)
{
    return dynamic_cast<const TExtendedFile*>(item) != nullptr;
}

QStringList SplitAlternatives(const QString& autotext)
{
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
    ~TRunBracket()
    {
        if (fExpansion)
            fExpansion(true);
    }
    qint64 Elapsed() const { return fTimer.elapsed(); }

private:
    const std::function<void(bool)>& fExpansion;
    TRootUpdate fUpdate;
    QElapsedTimer fTimer;
};

} // namespace

bool TDuplicateRemoval::EqualPhrases(TVdkPhrase* A, TVdkPhrase* B)
{
    if (!A || !B || A == B || InSpecialFile(A) || InSpecialFile(B))
        return false;
    if (A->GetPlainText(false) != B->GetPlainText(false) || A->RichText() != B->RichText()
        || A->StoredHTMLText() != B->StoredHTMLText())
        return false;
    if (!A->GraphicStream().isEmpty() || !B->GraphicStream().isEmpty() || A->HasOLE() || B->HasOLE())
        return false;
    if (!A->SameOptions(B))
        return false;
    // Folders add their own texts at insertion: equal stored texts in folders
    // that add different ones insert different text.
    const QString mark(QChar(0xFFFF));
    return A->AddFolderTexts(mark) == B->AddFolderTexts(mark);
}

bool TDuplicateRemoval::DeleteDuplicate(TVdkPhrase* Survivor, TVdkPhrase* Duplicate)
{
    if (!Duplicate->CheckCanChange(false, false))
        return false;
    const TExShortcut hotkey = Duplicate->Hotkey();
    if (hotkey != 0 && Survivor->Hotkey() != hotkey) {
        if (Survivor->Hotkey() != 0 || !Survivor->CheckCanChange(false, false))
            return false;
        Duplicate->SetHotkey(0);
        Survivor->SetHotkey(hotkey);
    }
    if (!Duplicate->Delete(false))
        return false;
    ++DeletedDuplicatesCount;
    return true;
}

QString TDuplicateRemoval::MergeAutotextLists(const QString& A, const QString& B)
{
    QString result = A;
    bool appended = false;
    for (const QString& b : SplitAlternatives(B)) {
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
    for (qsizetype i = list.size() - 1; i > 0; --i) {
        if (list.indexOf(list[i]) < i) {
            list.removeAt(i);
            ++MergedAutotextsCount;
        }
    }
    QString result;
    for (const QString& alternative : list) {
        if (!result.isEmpty())
            result += u'|';
        result += alternative;
    }
    if (result != Item->Autotext())
        Item->SetAutotext(result);
}

void TDuplicateRemoval::CompareWithLaterSiblings(TCustomVdkData* Item, bool Recurse)
{
    if (!Item || InSpecialFile(Item))
        return;
    if (auto* phrase = dynamic_cast<TVdkPhrase*>(Item)) {
        for (TCustomVdkData* next = Item->NextData(); next;) {
            TCustomVdkData* after = next->NextData();
            auto* other = dynamic_cast<TVdkPhrase*>(next);
            if (other && EqualPhrases(phrase, other)) {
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
        return;
    }
    if (Recurse && Item->IsFolder()) {
        TCustomVdkFolder* folder = Item->AsFolder();
        for (int i = 0; i < folder->Count(); ++i)
            CompareWithLaterSiblings(folder->Child(i), Recurse);
    }
}

void TDuplicateRemoval::DeleteDuplicatesInFolder(TCustomVdkFolder* Folder, bool Recurse)
{
    if (!Folder)
        return;
    TRunBracket bracket(SetExpansionEnabled, Folder->Root());
    for (int i = 0; i < Folder->Count(); ++i) {
        CompareWithLaterSiblings(Folder->Child(i), Recurse);
        if (OnStep)
            OnStep();
    }
    if (Log)
        Log(QStringLiteral("Duplicates search finished in %1 ms").arg(bracket.Elapsed()));
}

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
    for (int i = Folder->Count() - 1; i >= 0; --i) {
        if (i >= Folder->Count())
            continue;
        TCustomVdkData* child = Folder->Child(i);
        if (auto* phrase = dynamic_cast<TVdkPhrase*>(child)) {
            TVdkPhrase* earlier = FindEarlierDuplicate(SameFolderOnly ? Folder : Container, phrase, Exclude,
                                                       SameFolderOnly, RemoveRepeats);
            if (!earlier || !DeleteDuplicate(earlier, phrase)) {
                if (RemoveRepeats)
                    RemoveDuplicateAutotexts(phrase);
            }
        } else if (Recurse && child->IsFolder() && !IsSpecialFile(child)) {
            TCustomVdkFolder* sub = child->AsFolder();
            const bool hadChildren = sub->Count() > 0;
            RemoveDuplicates(sub, Exclude, SameFolderOnly ? sub : Container, Recurse, SameFolderOnly, RemoveRepeats);
            // Only a folder this run emptied goes; one that was empty keeps
            // its own abbreviations, hotkey and rights.
            if (hadChildren && sub->Count() == 0 && sub->CheckCanChange(false, false))
                sub->Delete(false);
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
    TCustomVdkData* from = Container == Phrase->ParentData() ? Phrase->PrevData() : Container->LastChild();
    return FindIn(from, Phrase, Exclude, SameFolderOnly, RemoveRepeats);
}

TVdkPhrase* TDuplicateRemoval::FindIn(TCustomVdkData* From, TVdkPhrase* Phrase,
                                      TCustomVdkData* Exclude, bool SameFolderOnly, bool RemoveRepeats)
{
    for (TCustomVdkData* node = From; node; node = node->PrevData()) {
        if (node == Phrase)
            continue;
        if (auto* found = dynamic_cast<TVdkPhrase*>(node)) {
            if (InSpecialFile(found) || !EqualPhrases(found, Phrase))
                continue;
            if ((SameFolderOnly || RemoveRepeats) && !Phrase->Autotext().isEmpty()
                && found->Autotext() != Phrase->Autotext()) {
                found->SetAutotext(MergeAutotextLists(found->Autotext(), Phrase->Autotext()));
                RemoveDuplicateAutotexts(found);
            }
            return found;
        }
        if (node->IsFolder() && node != Exclude && !SameFolderOnly && !IsSpecialFile(node)) {
            TCustomVdkFolder* sub = node->AsFolder();
            if (TVdkPhrase* found = FindIn(sub->LastChild(), Phrase, Exclude, SameFolderOnly, RemoveRepeats))
                return found;
        }
    }
    return nullptr;
}
