// Edits of the phrase tree that the editor owns and the imports use as well:
// the editor's implementation is handed to them by the program's wiring.
#pragma once

class TCustomVdkFolder;

class IPhraseTreeEdits {
public:
    virtual ~IPhraseTreeEdits() = default;
    // Removes Folder's phrases (subfolders included) that equal a phrase met
    // earlier: with SameFolderOnly earlier inside Folder, else earlier in the
    // library outside Folder. The phrase that stays takes the abbreviations;
    // subfolders this emptied go too.
    virtual void RemoveDuplicatePhrases(TCustomVdkFolder* folder, bool sameFolderOnly) = 0;
    // Source's settings and children move into Target; false when a child could not move.
    virtual bool MergeFolderInto(TCustomVdkFolder* source, TCustomVdkFolder* target) = 0;
};
