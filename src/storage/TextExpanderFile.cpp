/*
 * Converts between the bytes of a snippet property list and plain records. Reading parses the
 * bytes, finds the top dictionary and walks its children as key and value pairs; the snippet and
 * group arrays become records, and the other pairs are kept as raw XML text. PlaceSnippets then
 * resolves the groups' UUID lists to indexes into the snippet list, which callers use together
 * with the same document. Writing puts out the known keys in a fixed order and adds the kept XML
 * to the dictionary it came from.
 */
#include "storage/TextExpanderFile.h"

#include "core/ForeignText.h"
#include "core/PropertyList.h"
#include "storage/TextExpanderText.h"

#include <QSet>

namespace vdkte {

namespace {

const QString CR = QStringLiteral("\r");

// The separator goes only between pieces, so the first one gets no CR in front.
void appendXml(QString& target, const QString& xml)
{
    if (!target.isEmpty())
        target += CR;
    target += xml;
}

bool isKey(const vdk::TPlistElement& e)
{
    return e.Name == QLatin1String("key");
}

int intOf(const vdk::TPlistElement& e, int fallback)
{
    return e.IntValue(fallback);
}

} // namespace

// Children are taken in pairs: a key moves the index on to its value. Key names are compared in
// lower case, so "plainText" and "plaintext" are the same key. An element standing where a key is
// expected goes to XML alone, and the walk goes on with the next one.
TTextExpRec ReadTextExpanderSnippet(const vdk::TPlistElement& dict, TTESnippetText kind)
{
    TTextExpRec rec;
    bool rtfFound = false;
    QString richTextXml;
    const auto& items = dict.Children;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const vdk::TPlistElement& item = items[i];
        if (!isKey(item)) {
            appendXml(rec.XML, item.Xml);
            continue;
        }
        if (i + 1 >= items.size()) // a key without its value
            break;
        const vdk::TPlistElement& value = items[++i];
        const QString key = item.Text.toLower();
        if (key == QLatin1String("richtext")) {
            // Held apart as well as in FormattingXML, because whether this pair can be shown
            // depends on the snippet type and the RTF, which may come later in the dictionary.
            richTextXml = item.Xml + CR + value.Xml;
            appendXml(rec.FormattingXML, richTextXml);
        } else if (key == QLatin1String("abbreviation")) {
            rec.Autotext = value.Text;
        } else if (key == QLatin1String("label")) {
            rec.Desc = value.Text;
        } else if (key == QLatin1String("plaintext") || key == QLatin1String("plain text")) {
            // Foreign text is escaped before the conversion, not after it: the braces the
            // conversion adds must stay macro syntax.
            rec.Plain = TextExpanderToMacros(kind == TTESnippetText::Foreign ? vdk::EscapeMacroSyntax(value.Text) : value.Text);
        } else if (key == QLatin1String("extrainfo")) {
            // The whole pair is kept as it stood, also when its RTF is taken out below, so an
            // unchanged snippet can be written back with the same formatting.
            appendXml(rec.FormattingXML, item.Xml + CR + value.Xml);
            if (const vdk::TPlistElement* rtf = value.Value(QStringLiteral("RTF"))) {
                rec.Rich = rtf->Text;
                rtfFound = true;
            }
        } else if (key == QLatin1String("abbreviationmode")) {
            // Mode 0 is case sensitive, 1 is not, 2 adapts the case. Another number leaves both
            // flags false, which the writer puts out as 1.
            switch (intOf(value, 0)) {
            case 0: rec.CaseSense = true; break;
            case 1: rec.CaseSense = false; break;
            case 2: rec.CaseSense = false; rec.AutoCase = true; break;
            default: break;
            }
        } else if (key == QLatin1String("uuidstring") || key == QLatin1String("uuid")) {
            rec.Uuid = value.Text;
        } else if (key == QLatin1String("creationdate")) {
            rec.CreateDate = ISODateToDateTime(value.Text);
        } else if (key == QLatin1String("modificationdate")) {
            rec.ModDate = ISODateToDateTime(value.Text);
        } else if (key == QLatin1String("snippettype")) {
            rec.ViewMode = intOf(value, 0);
        } else {
            appendXml(rec.XML, item.Xml + CR + value.Xml);
        }
    }
    // Decided after the loop, as the pairs may come in any order. Example: type 1 with a richText
    // pair and no RTF sets the flag; the same snippet with an RTF in extraInfo does not.
    rec.RichNoRTF = rec.ViewMode == 1 && !rtfFound && !richTextXml.isEmpty();
    // Rich text without RTF is content the program cannot show: it is kept with
    // the pairs nobody reads, whatever happens to the text.
    if (rec.RichNoRTF) {
        // The pair moves from FormattingXML to XML. The writer puts out both strings, so leaving
        // it in both would write it twice.
        appendXml(rec.XML, richTextXml);
        rec.FormattingXML.clear();
    }
    // A rich text snippet without RTF shows its plain text instead of an empty one.
    if (rec.ViewMode == 1 && !rtfFound)
        rec.Rich = rec.Plain;
    return rec;
}

namespace {

// Works in pairs like the snippet reader, but compares the key names with their case.
TTEGroupRec readGroup(const vdk::TPlistElement& dict)
{
    TTEGroupRec group;
    const auto& items = dict.Children;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const vdk::TPlistElement& item = items[i];
        if (!isKey(item)) {
            appendXml(group.ExtraXML, item.Xml);
            continue;
        }
        if (i + 1 >= items.size())
            break;
        const vdk::TPlistElement& value = items[++i];
        const QString& key = item.Text;
        if (key == QLatin1String("groupName") || key == QLatin1String("name")) {
            // "groupName" wins in either order: a "name" after it is passed over, and a "name"
            // before it is overwritten. An empty name does not block a later one.
            if (key == QLatin1String("name") && !group.Name.isEmpty())
                continue;
            group.Name = value.Text;
        } else if (key == QLatin1String("expandAfterMode")) {
            group.ExpandAfterMode = intOf(value, 0);
        } else if (key == QLatin1String("suggestAbbreviations")) {
            group.SuggestAbbreviations = intOf(value, 1);
        } else if (key == QLatin1String("expanderExceptionsMode")) {
            // Read into the group's state: written back once, never twice.
            group.ExceptionsMode = intOf(value, -1);
        } else if (key == QLatin1String("uuidString")) {
            group.Uuid = value.Text;
        } else if (key == QLatin1String("snippetUUIDs")) {
            for (const vdk::TPlistElement& uuid : value.Children)
                group.SnippetUUIDs << uuid.Text;
        } else {
            appendXml(group.ExtraXML, item.Xml + CR + value.Xml);
        }
    }
    return group;
}

} // namespace

std::optional<TTEDocument> ReadTextExpanderDocument(const QByteArray& bytes, QString* error, TTESnippetText kind)
{
    const std::optional<vdk::TPlistDocument> plist = vdk::ReadPropertyList(bytes, error);
    if (!plist)
        return std::nullopt;
    // The dictionary may be the root itself or stand below it; in the second case the first
    // dictionary among the children is taken.
    const vdk::TPlistElement* top = plist->Root.IsDict() ? &plist->Root : nullptr;
    for (const vdk::TPlistElement& child : plist->Root.Children)
        if (!top && child.IsDict())
            top = &child;
    if (!top) {
        if (error)
            *error = QStringLiteral("the property list holds no dictionary");
        return std::nullopt;
    }

    TTEDocument document;
    const vdk::TPlistElement* snippets = nullptr;
    const vdk::TPlistElement* groups = nullptr;
    // Tells whether a value belongs to the header. A snippets or groups key switches it off, so
    // that neither the key nor its array is kept there; the next other key switches it on again.
    // Without this the arrays would be written twice, once from Header and once from the records.
    bool keep = true;
    const auto& items = top->Children;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const vdk::TPlistElement& item = items[i];
        if (isKey(item) && (item.Text == QLatin1String("snippetsTE2") || item.Text == QLatin1String("groupsTE2"))) {
            // Only the place of the array is noted here, and the reading follows after the loop.
            // The pointers lead into plist, which lives until the function returns. A key at the
            // very end leaves its pointer null and the list empty.
            if (i + 1 < items.size())
                (item.Text == QLatin1String("snippetsTE2") ? snippets : groups) = &items[i + 1];
            keep = false;
        } else if (isKey(item)) {
            keep = true;
            appendXml(document.Header, item.Xml);
        } else if (keep) {
            appendXml(document.Header, item.Xml);
        }
    }
    if (snippets)
        for (const vdk::TPlistElement& dict : snippets->Children)
            if (dict.IsDict())
                document.Snippets << ReadTextExpanderSnippet(dict, kind);
    if (groups)
        for (const vdk::TPlistElement& dict : groups->Children)
            if (dict.IsDict())
                document.Groups << readGroup(dict);
    return document;
}

// Works through the groups in order against one list of snippets not yet placed. Example: snippets
// A, B, C with group 1 listing B and an empty entry, and group 2 listing B. Group 1 gets indexes 1
// and 0, group 2 gets none, and index 2 stays at the top level.
TTEPlacement PlaceSnippets(const TTEDocument& document)
{
    TTEPlacement placement;
    QList<int> pending;
    for (int i = 0; i < document.Snippets.size(); ++i)
        pending << i;
    // Removes what it returns from pending, which is why a snippet cannot be placed twice. UUIDs
    // are compared without case.
    auto take = [&](const QString& uuid) -> int {
        for (qsizetype p = 0; p < pending.size(); ++p) {
            const int index = pending[p];
            if (uuid.isEmpty() || document.Snippets[index].Uuid.compare(uuid, Qt::CaseInsensitive) == 0) {
                pending.removeAt(p);
                return index;
            }
        }
        return -1;
    };
    for (const TTEGroupRec& group : document.Groups) {
        QList<int> members;
        for (const QString& uuid : group.SnippetUUIDs)
            if (const int index = take(uuid); index >= 0)
                members << index;
        // Added also when empty: the loader uses the group's own index to find its list here.
        placement.Groups << members;
    }
    placement.TopLevel = pending;
    return placement;
}

QByteArray WriteTextExpanderDocument(const TTEDocument& document)
{
    vdk::TPlistWriter w;
    w.Header(CR);
    // The top dictionary is opened as raw text and closed the same way before the footer; Header
    // goes in first, ahead of the two arrays.
    w.Raw(CR + QStringLiteral("<dict>"));
    w.Raw(document.Header);

    w.Key(QStringLiteral("groupsTE2"));
    w.Open(QStringLiteral("array"));
    for (const TTEGroupRec& group : document.Groups) {
        w.Open(QStringLiteral("dict"));
        w.Key(QStringLiteral("name"));
        w.String(group.Name);
        w.Key(QStringLiteral("expandAfterMode"));
        // Only 0 and 2 are written as they are; any other value becomes the standard mode 1.
        w.Integer(group.ExpandAfterMode == 0 || group.ExpandAfterMode == 2 ? group.ExpandAfterMode : 1);
        // A negative mode means the file gave none, so the key is left out.
        if (group.ExceptionsMode >= 0) {
            w.Key(QStringLiteral("expanderExceptionsMode"));
            w.Integer(group.ExceptionsMode);
        }
        w.Key(QStringLiteral("suggestAbbreviations"));
        w.Integer(group.SuggestAbbreviations == 1 ? 1 : 0);
        w.Key(QStringLiteral("uuidString"));
        w.String(group.Uuid);
        w.Raw(group.ExtraXML);
        if (!group.SnippetUUIDs.isEmpty()) {
            w.Key(QStringLiteral("snippetUUIDs"));
            w.Open(QStringLiteral("array"));
            for (const QString& uuid : group.SnippetUUIDs)
                w.String(uuid);
            w.Close(QStringLiteral("array"));
        }
        w.Close(QStringLiteral("dict"));
    }
    w.Close(QStringLiteral("array"));

    w.Key(QStringLiteral("snippetsTE2"));
    w.Open(QStringLiteral("array"));
    for (const TTextExpRec& s : document.Snippets) {
        w.Open(QStringLiteral("dict"));
        w.Key(QStringLiteral("label"));
        w.String(s.Desc);
        w.Key(QStringLiteral("plainText"));
        w.String(MacrosToTextExpander(s.Plain));
        if (!s.FormattingXML.isEmpty()) {
            // The kept pairs take the place of a new extraInfo; writing both would give the
            // snippet its formatting twice.
            w.Raw(s.FormattingXML + CR);
        } else if (!s.Rich.isEmpty() && !(s.ViewMode == 1 && s.RichNoRTF)) {
            w.Key(QStringLiteral("extraInfo"));
            w.Raw(QStringLiteral("<dict>"));
            w.Key(QStringLiteral("RTF"));
            w.Raw(CR);
            w.String(s.Rich);
            w.Close(QStringLiteral("dict"));
        }
        w.Key(QStringLiteral("abbreviation"));
        w.String(s.Autotext);
        w.Key(QStringLiteral("abbreviationMode"));
        // AutoCase is asked first, so it decides when both flags are set: 2 for AutoCase, else 0
        // for case sensitive, else 1.
        w.Integer(s.AutoCase ? 2 : s.CaseSense ? 0 : 1);
        w.Key(QStringLiteral("creationDate"));
        w.Date(DateTimeToISODate(s.CreateDate));
        w.Key(QStringLiteral("modificationDate"));
        w.Date(DateTimeToISODate(s.ModDate));
        w.Key(QStringLiteral("snippetType"));
        w.Integer(s.ViewMode);
        w.Key(QStringLiteral("uuidString"));
        w.String(s.Uuid);
        w.Raw(s.XML);
        w.Close(QStringLiteral("dict"));
    }
    w.Close(QStringLiteral("array"));
    w.Raw(QStringLiteral("</dict>") + CR);
    w.Footer();
    return w.Utf8WithBom();
}

} // namespace vdkte
