// A phrase file's tree built away from the library. The start-up read-ahead
// parses a library's document into one on its worker thread while the
// program's windows are made; the phrase file then takes the nodes over on the
// main thread (TCustomVdkFolder::JoinDetachedChildren), which is when they
// enter the registries. Here the tree stands in for the library root and for
// the phrase file its nodes ask: it registers nothing, shows nothing, makes no
// Qt object, and keeps the file's own elements (header, options) in document
// order for the file to read in its place.
#pragma once

#include "core/PhraseXMLReader.h"
#include "data/CustomVdkFolder.h"
#include "data/PhraseFileSide.h"
#include "data/RootServices.h"

#include <QStringView>
#include <memory>
#include <vector>

namespace vdkdata {
class TInflateBudget;
}

class TDetachedTree final : public TCustomVdkFolder, public TPhraseFileSide, public TVdkRootServices {
public:
    explicit TDetachedTree(const vdkdata::TUserIdentity& user);
    ~TDetachedTree() override;

    // Parses a phrase document. False when it holds what only the file itself
    // may read (entries of the file's archive, a phrase file element, the
    // oldest text encodings) or does not parse: the file then parses it.
    // Given more than one part, threads of their own build the later stretches
    // of the document's top-level nodes into trees of their own (MoreParts), so
    // that a large library is built in a fraction of the time; each part reads
    // the whole document, so that each checks all of it, and makes only its
    // own stretch's nodes.
    bool Build(QStringView document, int parts = 1);

    // One of the file's own elements: a start tag, or an element's text.
    struct TFileElement {
        bool Start = false;
        QString Name, Text;
    };
    const std::vector<TFileElement>& FileElements() const { return fFileElements; }
    // The parse's count of elements that could not be read, over every part.
    const TXMLParseResult& Result() const { return fResult; }
    // The nodes built, at every depth and in every part.
    size_t NodeCount() const { return fNodeCount; }
    // The top-level nodes after this tree's own, in document order, each part
    // a tree of its own: the file joins this tree's children, then theirs.
    const std::vector<std::unique_ptr<TDetachedTree>>& MoreParts() const { return fMoreParts; }

    // The file's own elements are kept; the format version is read for the nodes' texts.
    void OnDataTag(const QString& TagName, const QString& TagText) override;

    // Every node asks for its file side as it reads its values: no cast each time.
    TPhraseFileSide* AsFileSide() override { return this; }
    int FileVersion() const override { return fFileVersion; }
    bool Loading() const override { return true; }
    bool IsReadOnly() const override { return false; }
    int VdkFileType() const override;
    bool Modified() const override { return false; }
    void SetModified(bool) override {}
    bool IsTE() const override { return false; }
    // Nobody is asked off the main thread: the file reads it itself.
    void RefuseNewerDocument(int) override { Refuse(); }
    int GetNextID(TCustomVdkData* node) override;
    void RegisterID(int, TCustomVdkData*) override {}
    void UnregisterID(int, TCustomVdkData*) override {}
    void SetLoadedWithErrors(bool value) override { fLoadedWithErrors = value; }
    bool LoadedWithErrors() const override { return fLoadedWithErrors; }
    bool ArchiveOpen() const override;
    // Built off the file: the rows of a database file are read by its store, never here.
    bool KeepsRows() const override { return false; }
    INodeRowListener* RowListener() const override { return nullptr; }
    void BlockAfterStoreError() override {}

    QString UserName() const override { return fUser.UserName; }
    QString WorkDomain() const override { return fUser.WorkDomain; }
    QString UserGroups() const override { return fUser.UserGroups; }
    bool RegisterAutotext(const QString&, TVdkData*) override { return false; }
    void UnRegisterAutotext(const QString&, TVdkData*) override {}
    bool RegisterRegExp(const QString&, TVdkData*) override { return false; }
    void UnRegisterRegExp(const QString&, TVdkData*) override {}
    bool RegisterHotkey(TExShortcut, TVdkData*) override { return false; }
    void UnRegisterHotkey(TExShortcut, TVdkData*) override {}
    bool AcceptsFileNodes() override;
    void BeginUpdate() override {}
    void EndUpdate() override {}
    bool Updating() const override { return true; }
    bool ToolbarsVisible() const override { return false; }

private:
    // Parses the document, making the top-level nodes whose start tags begin
    // in [From, To) only.
    void BuildPart(QStringView document, qsizetype from, qsizetype to);
    void OnFileTag(TXMLTag* tag);
    // What the file must read itself: the parse stops.
    void Refuse() const;

    vdkdata::TUserIdentity fUser;
    std::vector<TFileElement> fFileElements;
    TXMLParseResult fResult;
    size_t fNodeCount = 0;
    std::vector<std::unique_ptr<TDetachedTree>> fMoreParts;
    qsizetype fFrom = 0, fTo = -1; // the stretch of top-level nodes built here; To -1: to the end
    bool fKeepsFileElements = true; // the first part keeps them
    vdkdata::TInflateBudget* fBudget = nullptr; // the document's, while Build runs
    int fFileVersion;
    bool fLoadedWithErrors = false;
    mutable bool fRefused = false;
};
