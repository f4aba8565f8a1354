// The library root's own logic over the node class it derives from: the top
// of the phrase tree, whose children are the open phrase files and the
// special files, which owns the registries (TVdkLibrary) and loads the list
// of open files. The phrase-file layer instantiates it over its files' root node.
#pragma once

#include "core/PhraseXMLReader.h"
#include "core/Translator.h"
#include "data/CustomVdkFolder.h"
#include "data/DataSettings.h"
#include "data/FolderWalk.h"
#include "data/NodeReader.h"
#include "data/PhraseFileSide.h"
#include "data/VdkLibrary.h"
#include "data/TEData.h"
#include "data/VdkPhrase.h"

#include <array>


// NodeBase: the folder at the top of the library's own phrase file, whose
// FileSide() is that file, built as NodeBase(dataType, pMain, pFile, pData,
// description, owner), with SetLoading(bool) setting its file's loading state.
template <class NodeBase>
class TVdkMainFileBase : public NodeBase, public TVdkLibrary {
public:
    explicit TVdkMainFileBase(const vdkdata::TUserIdentity& user)
        : NodeBase(vdkdt::MainFile, this, this, nullptr, Translator().TranslateStr(1000), user.UserName),
          TVdkLibrary(user)
    {
        this->fRoot = this;
        vdkdata::RegisterPhraseClasses();
        vdkdata::RegisterTextExpanderClasses();
    }

    ~TVdkMainFileBase() override
    {
        CloseRegistries();
        TRootUpdate update(this);
        // The tree goes while the registries and events still exist.
        this->BeforeDestroy();
    }

    // Every phrase file below the root, special files included, in tree order.
    // Walked on demand, so that it never holds a file that is gone.
    QList<TCustomVdkData*> FileList() const
    {
        QList<TCustomVdkData*> list;
        CollectFiles(this, list);
        return list;
    }
    // The first direct child that is not a special file.
    TCustomVdkData* MainFile() const
    {
        for (int i = 0; i < this->Count(); ++i)
            if (this->Child(i)->DataType() != vdkdt::ExtendedFile)
                return this->Child(i);
        return nullptr;
    }
    int FilesCount() const
    {
        int n = 0;
        for (TCustomVdkData* f : FileList())
            n += f->DataType() != vdkdt::ExtendedFile;
        return n;
    }
    bool HasRowFiles() const
    {
        for (TCustomVdkData* f : FileList())
            if (const TPhraseFileSide* side = f->FileSide(); side && side->KeepsRows())
                return true;
        return false;
    }
    bool AnyFileModified() const
    {
        for (TCustomVdkData* f : FileList())
            if (const TPhraseFileSide* side = f->FileSide();
                side && f->DataType() != vdkdt::ExtendedFile && side->Modified())
                return true;
        return false;
    }
    bool AllFilesReadOnly() const
    {
        for (TCustomVdkData* f : FileList())
            if (const TPhraseFileSide* side = f->FileSide();
                side && f->DataType() != vdkdt::ExtendedFile && !side->IsReadOnly())
                return false;
        return true;
    }
    // Without a main phrase file there is nowhere to add a phrase either.
    bool MainFileReadOnly() const
    {
        const TCustomVdkData* main = MainFile();
        const TPhraseFileSide* side = main ? main->FileSide() : nullptr;
        return !side || side->IsReadOnly();
    }
    bool WriteAllowed() const override { return FilesCount() > 0; }
    TCustomVdkFolder* RootNode() override { return this; }

    // The first level of the tray and phrase popups: the special files
    // themselves, and the children of each ordinary phrase file.
    void GetPopupFirstLevel(QList<TCustomVdkData*>& list) const
    {
        for (int i = 0; i < this->Count(); ++i) {
            TCustomVdkData* child = this->Child(i);
            if (child->DataType() == vdkdt::ExtendedFile) {
                list.append(child);
            } else if (child->IsPhraseFile()) {
                TCustomVdkFolder* file = child->AsFolder();
                for (int j = 0; j < file->Count(); ++j)
                    list.append(file->Child(j));
            }
        }
    }

    // Special files: their kind of file registers itself here.
    TCustomVdkData* SpecialFile(int kind) const { return kind >= 0 && kind < 4 ? fSpecial[kind] : nullptr; }
    void SetSpecialFile(int kind, TCustomVdkData* file)
    {
        if (kind >= 0 && kind < 4)
            fSpecial[kind] = file;
    }

    // Replaces the root's content by a phrase document (the list of open files).
    TXMLParseResult LoadFromXML(const QString& xml)
    {
        PrepareLoadFromXML();
        Clear();
        this->SetLoading(true);
        TXMLParseResult result;
        try {
            TRootUpdate update(this);
            result = vdkdata::ReadIntoFolder(this, xml);
        } catch (...) {
            this->SetLoading(false);
            throw;
        }
        this->SetLoading(false);
        DoEndLoad(this);
        return result;
    }

    // A phrase file's loading has ended.
    void DoEndLoad(TCustomVdkData* file)
    {
        TPhraseFileSide* side = file ? file->FileSide() : nullptr;
        if (!side)
            return;
        if (side->FileVersion() < 8000002)
            if (TCustomVdkFolder* f = file->AsFolder())
                f->ProcOldInheritance();
        if (file == this)
            CreateDefaultFiles();
        if (RootEvents.OnEndLoad)
            RootEvents.OnEndLoad(file);
        side->SetModified(false);
    }

    void DeleteChild(TCustomVdkData* data) override
    {
        for (int kind = 0; kind < 4; ++kind)
            if (data && fSpecial[kind] == data) {
                fSpecial[kind] = nullptr;
                if (!this->IsClearing() && RootEvents.OnExtendedDeleted)
                    RootEvents.OnExtendedDeleted(kind);
            }
        if (data && data->DataType() == vdkdt::ExtendedFile)
            this->DoDeleteChild(data);
        else
            NodeBase::DeleteChild(data);
    }

    void Clear() override
    {
        NodeBase::Clear();
        fSpecial.fill(nullptr);
        if (TVdkPermissions* p = this->Permissions())
            p->Clear();
        this->UnregisterTriggers();
        this->fHotkey = 0;
        this->fAutotext.clear();
        if (!this->RegEx().isEmpty()) {
            this->MutRare().RegEx.clear();
            this->CompactRare();
        }
        this->fLeftAutoCharsMode = this->fRightAutoCharsMode = vdkacm::Standard;
        this->ResetStoredChars();
        this->fAutoPaste = this->fDoReplace = true;
        this->fRemoveChar = this->fCaseSensitive = false;
        this->SetAllowedApps(QString());
        this->SetDeclinedApps(QString());
        this->fAppsEnabled = true;
        this->fTimingType = 0;
        this->SetStoredTimingInterval(0);
        this->fTimingEnabled = false;
        this->ResetFolderOptions();
    }

    void TotalCountChanged() override { CountChanged(); }

    void OnTag(TXMLTag* tag) override
    {
        const int kind = vdkdata::SpecialFileKind(tag->Name);
        if (kind < 0) {
            NodeBase::OnTag(tag);
            return;
        }
        TCustomVdkData* file = GetSpecialFileForLoad(kind);
        if (!file) {
            tag->TagEvent = nullptr;
            tag->DataEvent = nullptr;
            return;
        }
        vdkdata::HandOver(tag, file);
    }

protected:
    // The phrase-file side's own state before the list is read again.
    virtual void PrepareLoadFromXML() {}
    // First start: the phrase-file layer creates the default files.
    virtual void CreateDefaultFiles() {}
    // The special file of a kind, created when missing; nil where the kind cannot be made.
    virtual TCustomVdkData* GetSpecialFileForLoad(int kind) { return SpecialFile(kind); }

private:
    static void CollectFiles(const TCustomVdkFolder* folder, QList<TCustomVdkData*>& list)
    {
        vdkdata::FirstBelow(folder, [&list](TCustomVdkData* node) {
            if (node->AsFolder() && node->IsPhraseFile())
                list.append(node);
            return false;
        });
    }

    void CountChanged()
    {
        const TPhraseFileSide* side = this->FileSide();
        if (RootEvents.OnCountChange && !(side && side->Loading()) && !this->IsClearing())
            RootEvents.OnCountChange(this);
    }

    std::array<TCustomVdkData*, 4> fSpecial{};
};
