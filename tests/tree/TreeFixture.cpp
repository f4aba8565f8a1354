/*
 * Builds the tree through the same insertion calls that the data model offers, so the items are
 * real ones; the file classes are registered before the constructor adds the file to the root.
 */
#include "TreeFixture.h"

#include "storage/VdkFile.h"

TreeLibrary::TreeLibrary() : Root(vdkdata::TUserIdentity{QStringLiteral("ann"), {}, {}})
{
    vdkstorage::RegisterFileClasses();
    File = vdk::FileAt(Root.Add(vdkdt::File, QStringLiteral("file"), QString(), true));
}

TVdkPhrase* TreeLibrary::Phrase(TCustomVdkFolder* folder, const QString& desc, const QString& text,
                                const QString& autotext)
{
    auto* p = static_cast<TVdkPhrase*>(folder->InsertNew(folder->LastChild(), vdkdt::Phrase, desc, QString(), true));
    p->SetDataStream(text, QString(), QString(), nullptr, nullptr, QString(), QString());
    // An empty autotext is not set at all, so the phrase keeps whatever trigger state a new phrase
    // has.
    if (!autotext.isEmpty())
        p->SetAutotext(autotext);
    return p;
}

TCustomVdkFolder* TreeLibrary::Folder(TCustomVdkFolder* folder, const QString& desc)
{
    return folder->InsertNew(folder->LastChild(), vdkdt::Folder, desc, QString(), true)->AsFolder();
}

QStringList TreeLibrary::Children(const TCustomVdkFolder* folder)
{
    QStringList list;
    for (int i = 0; i < folder->Count(); ++i)
        list << folder->Child(i)->Description();
    return list;
}
