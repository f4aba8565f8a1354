/*
 * Hands the editor's duplicate removal and folder merge to the tree's own routines through an
 * interface; nothing is kept between calls, as each duplicate run makes a fresh TDuplicateRemoval.
 */
#include "tree/PhraseTreeEdits.h"

#include "data/CustomVdkFolder.h"

#include "tree/DuplicateRemoval.h"
#include "tree/TreeDragDrop.h"

void TPhraseTreeEdits::RemoveDuplicatePhrases(TCustomVdkFolder* folder, bool sameFolderOnly)
{
    TDuplicateRemoval removal;
    if (sameFolderOnly)
        removal.RemoveDuplicatePhrases(folder, nullptr, folder, true, true, false);
    else
        removal.RemoveDuplicatePhrases(folder, folder, nullptr, true, false, false);
}

bool TPhraseTreeEdits::MergeFolderInto(TCustomVdkFolder* source, TCustomVdkFolder* target)
{
    return vdkdnd::MergeFolderInto(source, target);
}
