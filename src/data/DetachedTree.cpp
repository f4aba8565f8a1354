#include "data/DetachedTree.h"

#include "core/Versions.h"
#include "data/DataFactory.h"
#include "data/DataSettings.h"
#include "data/DataTypes.h"
#include "data/NodeReader.h"
#include "data/TextDecode.h"
#include "data/InflateBudget.h"

#include <algorithm>
#include <system_error>
#include <thread>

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

bool TDetachedTree::Build(QStringView document, int parts)
{
    fMoreParts.clear();
    parts = std::max(1, parts);
    // One budget for the compressed texts of the whole document, whichever part reads them.
    vdkdata::TInflateBudget budget;
    fBudget = &budget;
    const qsizetype stretch = document.size() / parts;
    std::vector<std::thread> threads;
    for (int i = 1; i < parts; ++i) {
        auto& part = fMoreParts.emplace_back(std::make_unique<TDetachedTree>(fUser));
        part->fKeepsFileElements = false;
        part->fBudget = &budget;
        const qsizetype from = stretch * i, to = i + 1 < parts ? stretch * (i + 1) : -1;
        try {
            threads.emplace_back([part = part.get(), document, from, to] { part->BuildPart(document, from, to); });
        } catch (const std::system_error&) {
            // No thread to be had: that stretch is built here.
            part->BuildPart(document, from, to);
        }
    }
    BuildPart(document, 0, parts > 1 ? stretch : -1);
    for (std::thread& thread : threads)
        thread.join();
    for (const auto& part : fMoreParts) {
        fRefused = fRefused || part->fRefused;
        fLoadedWithErrors = fLoadedWithErrors || part->fLoadedWithErrors;
        fNodeCount += part->fNodeCount;
        if (fResult.HandlerErrors == 0)
            fResult.FirstHandlerError = part->fResult.FirstHandlerError;
        fResult.HandlerErrors += part->fResult.HandlerErrors;
    }
    fBudget = nullptr;
    return !fRefused;
}

void TDetachedTree::BuildPart(QStringView document, qsizetype from, qsizetype to)
{
    fRefused = false;
    fNodeCount = 0;
    fFrom = from;
    fTo = to;
    const vdkdata::TThreadDataSettings defaults(&vdkdata::DefaultDataSettings());
    const vdkdata::TInflateBudgetScope charged(fBudget);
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
}

void TDetachedTree::OnFileTag(TXMLTag* tag)
{
    if (vdkdata::DataTypeOfElement(tag->Name) == 0) {
        if (fKeepsFileElements)
            fFileElements.push_back({true, tag->Name, QString()});
    } else if (tag->Offset < fFrom || (fTo >= 0 && tag->Offset >= fTo)) {
        // Another part's node: read past, unbuilt.
        tag->TagEvent = nullptr;
        tag->DataEvent = nullptr;
        return;
    }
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
    if (fKeepsFileElements)
        fFileElements.push_back({false, TagName, TagText});
}

int TDetachedTree::VdkFileType() const
{
    // A tree of no file: the id every library gives a file on this computer.
    return 0;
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
