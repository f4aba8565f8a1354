/*
 * Builds the phrase tree from a snippet document and makes a document from the tree again. Loading
 * parses the bytes, asks PlaceSnippets where the snippets go, makes a folder per group and puts
 * the remaining snippets directly into the file. Saving flattens the folders into one list of
 * groups and the phrases into one list of snippets; only the UUIDs tie the two together. The
 * header text goes out to the caller on loading and must be handed back for saving.
 */
#include "storage/TextExpanderStore.h"

#include "core/Exception.h"
#include "core/TextHelpers.h"
#include "core/Translator.h"
#include "data/CustomVdkFolder.h"
#include "data/TEData.h"
#include "data/TEGroup.h"
#include "storage/TextExpanderFile.h"
#include "storage/TextExpanderText.h"

#include <QHash>

namespace vdkte {

namespace {

// A snippet without a label gets a description from the first 64 characters of its text, or a
// translated default when nothing is left of them. That description is noted on the phrase at the
// end, so that saving can tell it from one the user typed.
void addSnippet(TCustomVdkFolder& folder, const TTextExpRec& rec)
{
    QString desc = rec.Desc;
    if (desc.isEmpty())
        desc = vdk::ControlCharsToSpaces(rec.Plain.left(64)).trimmed();
    if (desc.isEmpty())
        desc = Translator().TranslateStr(1001);
    auto* data = static_cast<TTEData*>(folder.InsertNew(folder.LastChild(), vdkdt::TEData, desc, QString(), false));
    if (!data)
        return;
    data->SetDataStream(rec.Plain, rec.ViewMode == 1 ? rec.Rich : QString(), QString(), nullptr, nullptr, QString(),
                        QString());
    // The view knows only plain and rich, but the file's own number is kept as the snippet type: a
    // type 3 is shown as plain and saved as 3.
    data->SetViewMode(rec.ViewMode == 1 ? 1 : 0);
    data->SetAutotext(rec.Autotext);
    data->SetCaseSensitive(rec.CaseSense);
    data->SetAutoCase(rec.AutoCase);
    data->SetUUID(rec.Uuid);
    data->SetExtraXML(rec.XML);
    data->SetSnippetType(rec.ViewMode);
    data->SetCreateDate(rec.CreateDate);
    data->SetModDate(rec.ModDate);
    data->SetSupported(rec.Supported());
    data->KeepFormatting(rec.FormattingXML);
    if (rec.Desc.isEmpty())
        data->SetMadeDescription(desc);
}

// Folders in tree order, each before its own sub-folders.
void collectFolders(TCustomVdkFolder& folder, QList<TCustomVdkFolder*>& out)
{
    for (int i = 0; i < folder.Count(); ++i)
        if (TCustomVdkFolder* sub = folder.Child(i)->AsFolder()) {
            out << sub;
            collectFolders(*sub, out);
        }
}

// Goes depth first, so the phrases of a sub-folder stand where the folder stands. Children that
// are neither folder nor phrase are passed over.
void collectPhrases(TCustomVdkFolder& folder, QList<TVdkPhrase*>& out)
{
    for (int i = 0; i < folder.Count(); ++i) {
        TCustomVdkData* child = folder.Child(i);
        if (TCustomVdkFolder* sub = child->AsFolder())
            collectPhrases(*sub, out);
        else if (auto* phrase = dynamic_cast<TVdkPhrase*>(child))
            out << phrase;
    }
}

} // namespace

void LoadTextExpanderFile(TCustomVdkFolder& file, const QByteArray& bytes, QString& header)
{
    QString error;
    const std::optional<TTEDocument> document = ReadTextExpanderDocument(bytes, &error);
    if (!document)
        throw EVdkFileError(QStringLiteral("This is no TextExpander snippet file: %1").arg(error));
    file.SetDescription(QStringLiteral("TextExpander File"));
    header = document->Header;
    const TTEPlacement placement = PlaceSnippets(*document);
    for (qsizetype g = 0; g < document->Groups.size(); ++g) {
        const TTEGroupRec& rec = document->Groups[g];
        auto* group = static_cast<TTEGroup*>(
            file.InsertNew(file.LastChild(), vdkdt::TEGroup, rec.Name, QString(), false));
        if (!group)
            continue;
        // Mode 0 becomes 7 and mode 2 becomes 1, which SaveTextExpanderFile turns back; the
        // standard mode leaves the folder's setting untouched.
        if (rec.ExpandAfterMode == 0)
            group->SetRightAutoCharsMode(7);
        else if (rec.ExpandAfterMode == 2)
            group->SetRightAutoCharsMode(1);
        // A group that gave no value (-1) keeps the folder's own setting.
        if (rec.SuggestAbbreviations >= 0)
            group->SetAutoPaste(rec.SuggestAbbreviations != 1);
        // Mode 3 is kept as the inactive state alone; the other modes, -1 included, are stored as
        // they are for saving.
        if (!rec.Active())
            group->SetActive(false);
        else
            group->ExceptionsMode = rec.ExceptionsMode;
        group->SetUUID(rec.Uuid);
        group->SetExtraXML(rec.ExtraXML);
        for (int index : placement.Groups[g])
            addSnippet(*group, document->Snippets[index]);
    }
    for (int index : placement.TopLevel)
        addSnippet(file, document->Snippets[index]);
}

QByteArray SaveTextExpanderFile(TCustomVdkFolder& file, const QString& header)
{
    TTEDocument document;
    document.Header = header;
    // Ordinary phrases get a UUID for this save, shared by their group's list and their snippet.
    QHash<TVdkPhrase*, QString> given;
    auto uuidOf = [&](TVdkPhrase* phrase) {
        if (auto* te = dynamic_cast<TTEData*>(phrase))
            return te->GetUUID();
        // The first request inserts an empty entry and fills it; a second request for the same
        // phrase finds it filled. The group's list and the snippet ask separately, and different
        // answers would lose the phrase its group.
        QString& uuid = given[phrase];
        if (uuid.isEmpty())
            uuid = NewUUIDString();
        return uuid;
    };

    QList<TCustomVdkFolder*> folders;
    collectFolders(file, folders);
    for (TCustomVdkFolder* folder : folders) {
        TTEGroupRec rec;
        rec.Name = folder->Description();
        const int right = folder->RightAutoCharsMode();
        // Reverses the loader: 7 gives 0, 1 gives 2, and any other setting gives the standard 1.
        rec.ExpandAfterMode = right == 7 ? 0 : right == 1 ? 2 : 1;
        rec.SuggestAbbreviations = folder->AutoPaste() ? 0 : 1;
        auto* group = dynamic_cast<TTEGroup*>(folder);
        // An inactive folder is written as 3 whatever mode it had; an active ordinary folder gets
        // -1, which leaves the key out.
        rec.ExceptionsMode = !folder->Active() ? 3 : group ? group->ExceptionsMode : -1;
        rec.Uuid = folder->GetUUID().isEmpty() ? NewUUIDString() : folder->GetUUID();
        if (group)
            rec.ExtraXML = group->ExtraXML();
        // Only direct children are listed, because a sub-folder has its own entry in folders.
        // Phrases directly in the file appear in no list and so return to the top level on
        // loading.
        for (int i = 0; i < folder->Count(); ++i)
            if (auto* phrase = dynamic_cast<TVdkPhrase*>(folder->Child(i)))
                rec.SnippetUUIDs << uuidOf(phrase);
        document.Groups << rec;
    }

    QList<TVdkPhrase*> phrases;
    collectPhrases(file, phrases);
    for (TVdkPhrase* phrase : phrases) {
        TTextExpRec rec;
        rec.Desc = phrase->Description();
        rec.Plain = phrase->GetPlainText(false);
        rec.Autotext = phrase->Autotext();
        rec.CaseSense = phrase->CaseSensitive();
        rec.CreateDate = phrase->CreateDate();
        rec.ModDate = phrase->ModDate();
        rec.Uuid = uuidOf(phrase);
        if (auto* te = dynamic_cast<TTEData*>(phrase)) {
            // A label the file left empty stays empty unless the user named the snippet.
            if (!te->MadeDescription().isEmpty() && te->MadeDescription() == rec.Desc)
                rec.Desc.clear();
            rec.AutoCase = te->AutoCase();
            rec.ViewMode = te->SnippetType();
            rec.XML = te->ExtraXML();
            // Type 1 is unsupported only when its rich text came without RTF, so the flag can be
            // recovered from these two values.
            rec.RichNoRTF = !te->Supported() && te->SnippetType() == 1;
            if (te->ViewMode() == 1 && !rec.RichNoRTF)
                rec.Rich = te->RichText();
            // What nobody changed goes back as it was read, with its pictures.
            rec.FormattingXML = te->FormattingAsRead();
        } else {
            // Pictures, HTML and documents have no form in this file: their plain
            // text goes, and the phrase itself stays as it is.
            rec.ViewMode = phrase->ViewMode() == 1 ? 1 : 0;
            if (rec.ViewMode == 1)
                rec.Rich = phrase->RichText();
        }
        document.Snippets << rec;
    }
    return WriteTextExpanderDocument(document);
}

} // namespace vdkte
