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
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<phrases>\r\n");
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
