// The editor's tree edits as the imports reach them.
#pragma once

#include "data/PhraseTreeEditing.h"

class TPhraseTreeEdits final : public IPhraseTreeEdits {
public:
    void RemoveDuplicatePhrases(TCustomVdkFolder* folder, bool sameFolderOnly) override;
    bool MergeFolderInto(TCustomVdkFolder* source, TCustomVdkFolder* target) override;
};
