// Switching the special phrase files of the library root on and off.
#pragma once

#include "data/DataSettings.h"  // used by the root template
#include "data/VdkMainFileBase.h"
#include "storage/PhraseFileRoot.h"
#include "storage/ExtendedFile.h"

#include <functional>

namespace vdkstorage {

using TLibraryRoot = TVdkMainFileBase<TPhraseFileRoot>;

// On: a new special file at the top of the root's children, at its place in
// the documents program folder; OnCreate hears of it. Off: the file goes from
// memory and its file from disk, also when it was not loaded. Returns the file when on.
TExtendedFile* SetSpecialFileActive(TLibraryRoot& root, TExtendedType type, bool value,
                                    const std::function<void(TExtendedType, TExtendedFile*)>& onCreate = {});

} // namespace vdkstorage
