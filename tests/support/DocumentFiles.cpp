/*
 * Assembles the fewest package parts for a .docx and an .odt in memory and returns the archive's
 * bytes. Both functions repeat the same paragraph once for each page and put a page break before
 * every page but the first, so three pages have two breaks. The words are escaped before they
 * enter the XML. A page count of zero or less gives a document with an empty body.
 */
#include "DocumentFiles.h"

#include "core/Archive.h"

namespace vdktest {

QByteArray MakeDocx(const QString& boldWord, const QString& rest, int pages)
{
    TArchive zip;
    zip.Add("[Content_Types].xml",
            R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>)");
    // A reader finds the main document through this relationship, so its target must match the
    // name of the part added below.
    zip.Add("_rels/.rels",
            R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)");
    QByteArray body;
    for (int page = 0; page < pages; ++page) {
        // The break is a paragraph of its own here: three pages make three text paragraphs and two
        // break paragraphs.
        if (page > 0)
            body += R"(<w:p><w:r><w:br w:type="page"/></w:r></w:p>)";
        // The bold word and the rest need separate runs, as the formatting belongs to a run. The
        // blank between them opens the second run, and xml:space keeps it from being dropped.
        body += "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>" + boldWord.toHtmlEscaped().toUtf8()
                + R"(</w:t></w:r><w:r><w:t xml:space="preserve"> )" + rest.toHtmlEscaped().toUtf8()
                + "</w:t></w:r></w:p>";
    }
    zip.Add("word/document.xml",
            R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)"
                + body + "</w:body></w:document>");
    return zip.ToBytes();
}

QByteArray MakeOdt(const QString& boldWord, const QString& rest, int pages)
{
    TArchive zip;
    // OpenDocument wants this entry first in the package, so keep this call ahead of the other
    // ones.
    zip.Add("mimetype", "application/vnd.oasis.opendocument.text");
    zip.Add("META-INF/manifest.xml",
            R"(<?xml version="1.0" encoding="UTF-8"?><manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2"><manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.text"/><manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/></manifest:manifest>)");
    QByteArray body;
    // Here the break comes from the paragraph's style, so no extra paragraph is needed: three
    // pages make three paragraphs.
    for (int page = 0; page < pages; ++page)
        body += QByteArray(page > 0 ? R"(<text:p text:style-name="Break">)" : "<text:p>")
                + R"(<text:span text:style-name="Strong">)" + boldWord.toHtmlEscaped().toUtf8() + "</text:span> "
                + rest.toHtmlEscaped().toUtf8() + "</text:p>";
    // The styles "Strong" and "Break" are defined here and used by name in the body above; rename
    // them in both places.
    zip.Add("content.xml",
            R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.2"><office:automatic-styles><style:style style:name="Strong" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style><style:style style:name="Break" style:family="paragraph"><style:paragraph-properties fo:break-before="page"/></style:style></office:automatic-styles><office:body><office:text>)"
                + body + "</office:text></office:body></office:document-content>");
    return zip.ToBytes();
}

} // namespace vdktest
