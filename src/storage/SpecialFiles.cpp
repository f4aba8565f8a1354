/*
 * Creates or removes one special phrase file of the library root, in memory and on disk, according
 * to a flag; a type without a kind entry gives nullptr and changes nothing.
 */
#include "storage/SpecialFiles.h"

#include "core/Translator.h"
#include "storage/VdkFile.h"

#include <QFile>

namespace vdkstorage {

TExtendedFile* SetSpecialFileActive(TLibraryRoot& root, TExtendedType type, bool value,
                                    const std::function<void(TExtendedType, TExtendedFile*)>& onCreate)
{
    const TExtendedKind* kind = vdkext::Kind(type);
    if (!kind)
        return nullptr;
    RegisterFileClasses();
    // The default location serves a file that is not loaded; a loaded one replaces it below with
    // its own path, read before Delete takes the file away.
    QString location = vdkext::SpecialFileLocation(type);
    auto* file = vdk::FileAt<TExtendedFile>(root.SpecialFile(type));
    if (value && !file) {
        file = vdk::FileAt<TExtendedFile>(root.InsertNew(nullptr, vdkdt::ExtendedFile,
                                                         Translator().TranslateStr(kind->DescriptionText),
                                                         root.UserName(), false));
        if (!file)
            return nullptr;
        file->SetExType(type);
        root.SetSpecialFile(type, file->RootFolder());
        file->SetLocation(location, vdkft::Local, true);
        if (onCreate)
            onCreate(type, file);
        // Cleared after the callback, so that what onCreate fills in does not count as a change.
        file->SetModified(false);
    } else if (!value && file) {
        location = file->LocalLocation();
        file->RootFolder()->Delete(true);
        file = nullptr;
    }
    if (!value && !location.isEmpty() && QFile::exists(location))
        QFile::remove(location);
    return file;
}

} // namespace vdkstorage
