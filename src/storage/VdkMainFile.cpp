#include "storage/VdkMainFile.h"

#include <QFile>

TVdkMainFile::TVdkMainFile(const vdkdata::TUserIdentity& user) : TVdkMainFileBase<TCustomVdkFile>(user)
{
    vdkstorage::RegisterFileClasses();
}

void TVdkMainFile::SetSpecialFileActive(TExtendedType type, bool value)
{
    const TExtendedKind* kind = vdkext::Kind(type);
    if (!kind)
        return;
    fActive[size_t(type)] = value;
    QString location = vdkext::SpecialFileLocation(type);
    TExtendedFile* file = Special(type);
    if (value && !file) {
        file = dynamic_cast<TExtendedFile*>(
            InsertNew(nullptr, vdkdt::ExtendedFile, Translator().TranslateStr(kind->DescriptionText), UserName(), false));
        if (!file)
            return;
        file->SetExType(type);
        SetSpecialFile(type, file);
        file->SetLocation(location, vdkft::Local, true);
        if (OnExtendedCreate)
            OnExtendedCreate(type, file);
        file->SetModified(false);
    } else if (!value && file) {
        location = file->LocalLocation();
        file->Delete(true);
    }
    if (!value && !location.isEmpty() && QFile::exists(location))
        QFile::remove(location);
}

TCustomVdkData* TVdkMainFile::GetSpecialFileForLoad(int kind)
{
    const TExtendedKind* info = vdkext::Kind(kind);
    if (!info)
        return nullptr;
    fActive[size_t(kind)] = true;
    if (TCustomVdkData* existing = SpecialFile(kind))
        return existing;
    auto* file = dynamic_cast<TExtendedFile*>(
        Add(vdkdt::ExtendedFile, Translator().TranslateStr(info->DescriptionText), UserName(), false));
    if (!file)
        return nullptr;
    file->SetExType(kind);
    file->SetStoredLocalLocation(vdkext::SpecialFileLocation(kind));
    SetSpecialFile(kind, file);
    if (OnExtendedCreate)
        OnExtendedCreate(kind, file);
    file->SetModified(false);
    return file;
}
