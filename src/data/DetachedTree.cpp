#include "data/DetachedTree.h"

#include "core/Versions.h"
#include "data/DataFactory.h"
#include "data/DataSettings.h"
#include "data/DataTypes.h"
#include "data/NodeReader.h"
#include "data/TextDecode.h"

TDetachedTree::TDetachedTree(const vdkdata::TUserIdentity& user)
    : TCustomVdkFolder(vdkdt::File, this, this, nullptr, QString(), user.UserName), fUser(user),
      fFileVersion(CurrentFileVersion)
{
    fRoot = this;
}

TDetachedTree::~TDetachedTree()
{
    // The nodes go while the services they ask are still here.
    TCustomVdkFolder::Clear();
}

bool TDetachedTree::Build(QStringView document)
{
    fRefused = false;
    const vdkdata::TThreadDataSettings defaults(&vdkdata::DefaultDataSettings());
    try {
        fResult = ParseXMLView(document, [this](PXMLTag tag) { OnFileTag(tag); }, vdkdata::NodeDataEvent(this));
    } catch (...) {
        fRefused = true;
    }
    std::vector<const TCustomVdkFolder*> folders{this};
    while (!folders.empty()) {
        const TCustomVdkFolder* folder = folders.back();
        folders.pop_back();
        fNodeCount += size_t(folder->Count());
        for (int i = 0; i < folder->Count(); ++i)
            if (const TCustomVdkFolder* sub = folder->Child(i)->AsFolder())
                folders.push_back(sub);
    }
    return !fRefused;
}

void TDetachedTree::OnFileTag(TXMLTag* tag)
{
    if (vdkdata::DataTypeOfElement(tag->Name) == 0)
        fFileElements.push_back({true, tag->Name, QString()});
    TCustomVdkFolder::OnTag(tag);
}

void TDetachedTree::OnDataTag(const QString& TagName, const QString& TagText)
{
    if (TagName == u"min_ver" || TagName == u"version") {
        fFileVersion = vdk::StrToVersion(3, TagText.trimmed());
        // The oldest encodings fall back on the program's translated texts.
        if (vdkdata::TextDecodeMode(fFileVersion) == 0)
            Refuse();
    }
    fFileElements.push_back({false, TagName, TagText});
}

int TDetachedTree::VdkFileType() const
{
    return vdkft::Local;
}

int TDetachedTree::GetNextID(TCustomVdkData*)
{
    Refuse();
    return -1;
}

bool TDetachedTree::ArchiveOpen() const
{
    // Only a phrase with entries of its own asks: they are read, and written
    // out as files, on the main thread.
    Refuse();
    return false;
}

bool TDetachedTree::AcceptsFileNodes()
{
    Refuse();
    return false;
}

void TDetachedTree::Refuse() const
{
    fRefused = true;
    XMLCancel = true;
}
