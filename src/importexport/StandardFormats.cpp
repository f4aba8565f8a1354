// The readers this library registers, each a few lines over its format's parser.
#include "importexport/DocumentText.h"
#include "importexport/ImportFormats.h"
#include "importexport/LinuxExpanders.h"
#include "importexport/OtherExpanders.h"
#include "importexport/SimpleFormats.h"
#include "importexport/TextFileImport.h"

#include "controls/VdkDialogs.h"
#include "controls/DialogService.h"
#include "core/Exception.h"
#include "core/ForeignText.h"
#include "core/Translator.h"

#include "data/CustomVdkFolder.h"
#include "data/RootServices.h"
#include "data/VdkData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

// Raises an error with the system's reason, so a file that cannot be opened is not taken for an
// empty one.
QByteArray ReadAll(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EVdkError(QStringLiteral("The file cannot be read: %1").arg(file.errorString()));
    return file.readAll();
}

QStringList ReadLines(const QString& fileName)
{
    return vdk::SplitForeignLines(vdk::DecodeForeignText(ReadAll(fileName)));
}

TImportRead ReadTextList(const TImportContext& c)
{
    TImportRead read;
    const QStringList lines = vdkimport::ReadTextImportLines(c.FileName);
    QString delimiter;
    int layout = 0;
    // Completed set to false tells a cancelled dialog from a list without records.
    if (ShowTextImportDialog(lines, c.FileName, delimiter, layout) != vdkdlg::mrOk) {
        read.Completed = false;
        return read;
    }
    // The same layout decides how many fields a record has and how they are turned into nodes, so
    // both calls must get the value the dialog returned.
    const std::vector<TTextRecord> records = ReadTextRecords(lines, delimiter, FieldCount(layout));
    read.Nodes = vdkimport::TextRecordsToNodes(records, layout, c.MaxDescLength);
    return read;
}

// Every abbreviation below the item.
void CollectAutotexts(TCustomVdkData* item, QSet<QString>& out)
{
    // An item can have several abbreviations in one text: "ab|cd" adds two, and empty parts are
    // dropped. The item itself must not be null.
    if (auto* data = dynamic_cast<TVdkData*>(item))
        for (const QString& a : data->Autotext().split(QLatin1Char('|'), Qt::SkipEmptyParts))
            out.insert(a);
    if (TCustomVdkFolder* folder = item->AsFolder())
        for (int i = 0; i < folder->Count(); ++i)
            CollectAutotexts(folder->Child(i), out);
}

// AutoText of word-processor templates and groups: entries of fewer than five
// characters or a lone "*" are left out, as the word processor's own list shows them.
TImportRead ReadAutoTextEntries(const QList<vdkimport::TAutoTextEntry>& entries)
{
    TImportNode folder = TImportNode::Folder(Translator().TranslateStr(1009));
    for (const vdkimport::TAutoTextEntry& e : entries)
        if (e.Value != u"*" && e.Value.size() >= 5)
            folder.Children.append(TImportNode::Phrase(e.Name, vdk::EscapeMacroSyntax(e.Value)));
    TImportRead read;
    // When no entry passes the filter, no nodes are returned, so an import does not leave an empty
    // folder.
    if (!folder.Children.isEmpty())
        read.Nodes = {folder};
    return read;
}

// The word processor's AutoCorrect list: each replacement becomes a phrase
// with the typed word as its abbreviation; a "*" value and a name with "|"
// (which would read as several abbreviations) are left out.
TImportRead ReadAutoCorrectFile(const QByteArray& bytes)
{
    TImportNode folder = TImportNode::Folder(Translator().TranslateStr(1008));
    for (const vdkimport::TAutoTextEntry& e : vdkimport::ReadAutoCorrectList(bytes))
        if (e.Value != u"*" && !e.Value.isEmpty() && !e.Name.contains(u'|'))
            folder.Children.append(TImportNode::Phrase(e.Value, vdk::EscapeMacroSyntax(e.Value), e.Name));
    TImportRead read;
    if (!folder.Children.isEmpty())
        read.Nodes = {folder};
    return read;
}

// Works in two steps: the nodes are read now, but references between phrases can only be linked
// once the nodes are items in the tree, which AfterParse does.
TImportRead ReadDirectAccessFile(const TImportContext& c)
{
    // Shared, because the callback runs after this function has returned and still needs the list.
    auto insertions = std::make_shared<QStringList>();
    TImportRead read;
    read.Nodes = vdkimport::ReadDirectAccess(ReadAll(c.FileName), c.Extension == u".dat", *insertions);
    read.AfterParse = [insertions](TCustomVdkFolder* folder) {
        if (insertions->isEmpty())
            return;
        QSet<QString> used;
        TCustomVdkData* root = folder;
        // Climbs to the top of the tree so that abbreviations outside the imported folder are
        // known to the linking too.
        while (root->ParentData())
            root = root->ParentData();
        CollectAutotexts(root, used);
        // The lambda refers to the local set, so it may only be called before this callback ends.
        vdkimport::LinkImportedInsertReferences(folder, *insertions,
                                                [&used](const QString& a) { return used.contains(a); });
    };
    return read;
}

} // namespace

// Ties each extension to a function that reads one file into a TImportRead. Nothing is read while
// registering; work that needs the finished items goes into AfterParse.
void AddStandardImportFormats(TImportFormats& formats)
{
    formats.Add({QStringLiteral(".ahk")}, [](const TImportContext& c) {
        TImportRead read;
        // The three texts follow the order of TAutoHotkeyNames: main folder, immediate, inside
        // word. Left-out hotstrings and unknown keys are gathered in the result itself.
        read.Nodes = {vdkimport::ReadAutoHotkey(ReadLines(c.FileName), {Translator().TranslateStr(1010), Translator().TranslateStr(1011), Translator().TranslateStr(1012)},
                                                c.MaxDescLength, &read.Skipped, &read.Kept)};
        // The script's folder is the importing user's alone to read and change.
        read.AfterParse = [](TCustomVdkFolder* folder) {
            // ReadAutoHotkey gives a single folder, and the last child is taken to be it. Without
            // that folder or a root, the permissions stay as they are.
            TCustomVdkFolder* main = folder->LastChild() ? folder->LastChild()->AsFolder() : nullptr;
            const TVdkRootServices* root = folder->Root();
            if (!main || !root)
                return;
            (void)main->SetPermissions(root->UserName(), root->WorkDomain(), root->UserGroups(), QString(), QString(),
                                       QString(), QString(), root->UserName(), root->UserName());
        };
        return read;
    });
    // The result's fields are filled by position here and in the short readers below, so a change
    // to their order in TImportRead must be followed in each.
    formats.Add({QStringLiteral(".texter")}, [](const TImportContext& c) {
        return TImportRead{vdkimport::ReadTexter(ReadLines(c.FileName)), true, {}, {}, {}};
    });
    formats.Add({QStringLiteral(".glo")}, [](const TImportContext& c) {
        return TImportRead{vdkimport::ReadInstantText(ReadLines(c.FileName)), true, {}, {}, {}};
    });
    formats.Add({QStringLiteral(".spf")}, [](const TImportContext& c) {
        QString error;
        TImportRead read{vdkimport::ReadShortHand(ReadAll(c.FileName), error), true, {}, {}, {}};
        // ReadShortHand keeps the records before the damage, but raising here drops them, so a
        // damaged file is not imported in part.
        if (!error.isEmpty())
            throw EVdkError(QStringLiteral("The ShortHand file is damaged. %1").arg(error));
        return read;
    });
    formats.Add({QStringLiteral(".gtx")}, [](const TImportContext& c) {
        return TImportRead{vdkimport::ReadGhostTyper(ReadAll(c.FileName)), true, {}, {}, {}};
    });
    // The content decides, not the extension, as both kinds of file can come under these.
    // ReadDirectAccessFile reads the file again by its name.
    formats.Add({QStringLiteral(".da"), QStringLiteral(".dat")}, [](const TImportContext& c) {
        const QByteArray bytes = ReadAll(c.FileName);
        return vdkimport::IsAutoCorrectList(bytes) ? ReadAutoCorrectFile(bytes) : ReadDirectAccessFile(c);
    });
    formats.Add({QStringLiteral(".bau")}, [](const TImportContext& c) {
        return ReadAutoTextEntries(vdkimport::ReadAutoTextGroup(ReadAll(c.FileName)));
    });
    formats.Add({QStringLiteral(".textexpander")}, [](const TImportContext& c) {
        TImportRead read;
        read.Nodes = vdkimport::ReadTextExpander(ReadAll(c.FileName), c.MaxDescLength, Translator().TranslateStr(1005),
                                                 Translator().TranslateStr(1001), &read.Skipped, &read.Kept);
        return read;
    });
    // AutoText of word-processor templates: entries of fewer than five
    // characters or a lone "*" are left out, as the word processor's own list shows them.
    formats.Add({QStringLiteral(".dotm"), QStringLiteral(".dotx")}, [](const TImportContext& c) {
        return ReadAutoTextEntries(vdkimport::ReadTemplateAutoText(ReadAll(c.FileName)));
    });
    formats.Add({QStringLiteral(".yml"), QStringLiteral(".yaml")}, [](const TImportContext& c) {
        // "$CONFIG" in image paths is espanso's folder: the one that holds "match".
        QDir config = QFileInfo(c.FileName).absoluteDir();
        // Starts at the file's own folder, so ".../espanso/match/sub/a.yml" gives ".../espanso".
        // When no folder above is named "match", the file's own folder stays in use.
        for (QDir up = config; !up.isRoot(); up.cdUp())
            if (up.dirName() == u"match") {
                up.cdUp();
                config = up;
                break;
            }
        TImportRead read;
        read.Nodes = vdkimport::ReadEspanso(vdk::DecodeForeignText(ReadAll(c.FileName)), config.path(), c.MaxDescLength,
                                            &read.Kept);
        return read;
    });
    // Here the name stands for a folder, so it goes to the reader as it is and not through
    // ReadAll.
    formats.Add({kFolderImportExt}, [](const TImportContext& c) {
        TImportRead read;
        read.Nodes = vdkimport::ReadAutoKeyFolder(c.FileName, c.MaxDescLength, &read.Skipped, &read.Kept);
        return read;
    });
    // One reader serves all five, and it asks the user for delimiter and layout.
    formats.Add({QStringLiteral(".txt"), QStringLiteral(".csv"), QStringLiteral(".doc"), QStringLiteral(".docx"),
                 QStringLiteral(".odt")},
                ReadTextList);
}
