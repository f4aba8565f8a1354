/*
 * Builds the library the frame tests work on: file classes are registered first, then one file
 * goes under the root, a folder into that file and a variable into that folder.
 */
#include "FrameFixture.h"

#include <QWidget>

FrameLibrary::FrameLibrary() : Root(vdkdata::TUserIdentity{QStringLiteral("ann"), {}, {}})
{
    vdkstorage::RegisterFileClasses();
    File = vdk::FileAt(Root.Add(vdkdt::File, QStringLiteral("file"), QString(), true));
    Folder = File->RootFolder()->InsertNew(File->RootFolder()->LastChild(), vdkdt::Folder, QStringLiteral("folder"), QString(), true)->AsFolder();
    Variable = static_cast<TVdkVariable*>(
        Folder->InsertNew(Folder->LastChild(), vdkdt::Variable, QStringLiteral("counter"), QString(), true));
}

TExtendedFile* FrameLibrary::Special(TExtendedType kind)
{
    // Each call adds another unnamed file to the same root.
    auto* file = vdk::FileAt<TExtendedFile>(Root.Add(vdkdt::ExtendedFile, QString(), QString(), true));
    file->SetExType(kind);
    return file;
}
