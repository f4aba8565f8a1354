/*
 * Supplies the shared test doubles: a root that records trigger registrations, a file that hands
 * out and indexes ids, an observer that turns each notification into a text line, and a leaf class
 * for the node factory. Nodes below the root register their triggers through it, so tests read its
 * sets to see what is in force. A ScopedLeafClass must be alive while a test makes leaves through
 * the factory.
 */
#include "DataFakes.h"

FakeRoot::FakeRoot() : TCustomVdkFolder(vdkdt::MainFile, this, this, nullptr, QStringLiteral("root"), QString())
{
    fRoot = this;
}

FakeRoot::~FakeRoot()
{
    // The children must go while the root's services still exist.
    BeforeDestroy();
}

// The counter grows on each accepted call, even for a node already in the set, so a test can
// notice a re-registration that leaves the set as it was.
bool FakeRoot::RegisterAutotext(const QString& text, TVdkData* node)
{
    if (text.isEmpty())
        return false;
    Autotexts.insert(node);
    ++AutotextRegistrations;
    return true;
}

bool FakeRoot::RegisterRegExp(const QString& pattern, TVdkData* node)
{
    if (pattern.isEmpty())
        return false;
    RegExps.insert(node);
    return true;
}

bool FakeRoot::RegisterHotkey(TExShortcut hotkey, TVdkData* node)
{
    if (hotkey == 0)
        return false;
    Hotkeys.insert(node);
    return true;
}

FakeFile::FakeFile(FakeRoot* root, const QString& name)
    : TCustomVdkFolder(vdkdt::File, root, nullptr, root, name, QString())
{
}

void FakeFile::RegisterID(int id, TCustomVdkData* node)
{
    Ids.insert(id, node);
    // Keeps NextID above the ids registered here: with NextID at 2, registering 7 makes the next
    // id 8, while registering 1 changes nothing.
    if (id >= NextID)
        NextID = id + 1;
}

namespace {
QString Name(TCustomVdkData* node)
{
    // A null node, as when a row is appended at the end, prints as "-".
    return node ? node->Description() : QStringLiteral("-");
}
} // namespace

void RecordingObserver::RowInserted(TCustomVdkData* node, TCustomVdkData* before)
{
    Calls << QStringLiteral("insert %1 before %2").arg(Name(node), Name(before));
}

void RecordingObserver::RowRemoved(TCustomVdkData* node)
{
    Calls << QStringLiteral("remove %1").arg(Name(node));
}

void RecordingObserver::RowMoved(TCustomVdkData* node, TCustomVdkData* before)
{
    Calls << QStringLiteral("move %1 before %2").arg(Name(node), Name(before));
}

void RecordingObserver::NodeFreed(TCustomVdkData* node)
{
    Calls << QStringLiteral("freed %1").arg(Name(node));
}

TVdkFolder* AddFolder(TCustomVdkFolder* parent, const QString& name)
{
    return static_cast<TVdkFolder*>(parent->Add(vdkdt::Folder, name, QString(), false));
}

#include "core/PhraseXMLWriter.h"
#include "data/DataFactory.h"
#include "data/VdkFolder.h"

QString LeafNode::GenXMLNode(bool IncludePermissions)
{
    return QStringLiteral("<phrase>") + TVdkData::GenXMLNode(IncludePermissions)
           + WriteXMLTag(QStringLiteral("phrase"), QString(), false, true);
}

ScopedLeafClass::ScopedLeafClass()
{
    vdkdata::RegisterDataClass(vdkdt::Phrase, [](TCustomVdkData* m, TCustomVdkData* f, TCustomVdkFolder* p,
                                                 const QString& d, const QString& o) -> TCustomVdkData* {
        return new LeafNode(m, f, p, d, o);
    });
}

ScopedLeafClass::~ScopedLeafClass()
{
    vdkdata::RegisterDataClass(vdkdt::Phrase, nullptr);
}
