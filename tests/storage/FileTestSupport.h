// What the phrase-file tests of several folders share: files that free
// themselves, a data folder for the cache copies, and a tree as text.
#pragma once

#include "storage/CustomVdkFile.h"
#include "storage/FileServices.h"

#include <memory>

namespace vdktest {

struct TFileDeleter {
    void operator()(TCustomVdkFile* f) const { TCustomVdkData::Free(f->RootFolder()); }
};
using TFilePtr = std::unique_ptr<TCustomVdkFile, TFileDeleter>;

// The program's services with the data folder, where cache copies go, set.
class TDataFolderServices : public TFileServices {
public:
    QString DataFolder;
    QString UserDataFolder() const override { return DataFolder; }
};

// The tree below Folder as text: one line per node, indented by depth.
inline QString DumpTree(const TCustomVdkFolder* folder, int depth = 0)
{
    QString s;
    for (int i = 0; i < folder->Count(); ++i) {
        TCustomVdkData* child = folder->Child(i);
        s += QString(depth * 2, u' ') + child->Description() + u'\n';
        if (const TCustomVdkFolder* sub = child->AsFolder())
            s += DumpTree(sub, depth + 1);
    }
    return s;
}

} // namespace vdktest
