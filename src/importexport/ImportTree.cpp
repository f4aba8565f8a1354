#include "importexport/ImportTree.h"

#include "core/PhraseXMLWriter.h"
#include "core/TextHelpers.h"
#include "storage/PhraseFileFormat.h"

namespace {

void Write(QString& out, const TImportNode& node)
{
    out += node.IsFolder ? QStringLiteral("<folder>\r\n") : QStringLiteral("<phrase>\r\n");
    if (!node.IsFolder) {
        if (!node.Rtf.isEmpty())
            out += WriteXMLTag(QStringLiteral("rtf"), node.Rtf, true, true, true);
        else
            out += WriteXMLTag(QStringLiteral("text"), node.Text, true, true, true);
    }
    out += WriteXMLTag(QStringLiteral("description"), node.Description, true, true, true);
    if (!node.Autotext.isEmpty())
        out += WriteXMLTag(QStringLiteral("autotext"), node.Autotext, true, true, true);
    for (const auto& [name, value] : node.Options)
        out += WriteXMLTag(name, value);
    for (const TImportNode& child : node.Children)
        Write(out, child);
    out += node.IsFolder ? QStringLiteral("</folder>\r\n") : QStringLiteral("</phrase>\r\n");
}

// Room for a node's elements: Base64 of UTF-8 takes up to four characters
// for each of a text's, and each element its tags and line breaks.
qsizetype EstimatedSize(const TImportNodes& nodes)
{
    qsizetype size = 0;
    for (const TImportNode& n : nodes) {
        size += 200 + 2 * (n.Text.size() + n.Rtf.size() + n.Description.size() + n.Autotext.size());
        for (const auto& [name, value] : n.Options)
            size += 2 * name.size() + value.size() + 8;
        size += EstimatedSize(n.Children);
    }
    return size;
}

} // namespace

QString TImportNode::Option(const QString& name) const
{
    for (const auto& [key, value] : Options)
        if (key == name)
            return value;
    return {};
}

QString ImportDocument(const TImportNodes& nodes)
{
    QString out;
    // One buffer for the whole document: growing it step by step copied it
    // again and again, a quarter of a large import's time.
    out.reserve(EstimatedSize(nodes) + 128);
    out += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<phrases>\r\n");
    out += WriteXMLTag(QStringLiteral("min_ver"), QString::fromLatin1(vdkpf::FormatVersionText));
    for (const TImportNode& node : nodes)
        Write(out, node);
    out += QStringLiteral("</phrases>\r\n");
    return out;
}

int CountImportPhrases(const TImportNodes& nodes)
{
    int n = 0;
    for (const TImportNode& node : nodes)
        n += node.IsFolder ? CountImportPhrases(node.Children) : 1;
    return n;
}

QString DescriptionFromText(const QString& text, int maxLength)
{
    return vdk::ControlCharsToSpaces(text.left(maxLength)).trimmed();
}
