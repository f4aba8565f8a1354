#include "core/PropertyList.h"

#include <QStringDecoder>

#include <gtest/gtest.h>

using vdk::ReadPropertyList;
using vdk::TPlistWriter;

namespace {

const QByteArray Sample = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                          "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                          "<plist version=\"1.0\">\n<dict>\n"
                          "\t<key>name</key>\n\t<string>Gr\xC3\xBC\xC3\x9F\x65 &amp; more</string>\n"
                          "\t<key>count</key>\n\t<integer>42</integer>\n"
                          "\t<key>odd</key>\n\t<array><string>a</string><true/></array>\n"
                          "</dict>\n</plist>\n";

} // namespace

TEST(PropertyList, ReadsElementsValuesAndTheirOwnXml)
{
    QString error;
    const auto doc = ReadPropertyList(Sample, &error);
    ASSERT_TRUE(doc) << error.toStdString();
    EXPECT_EQ(doc->Root.Name, "plist");
    const vdk::TPlistElement* top = doc->Top();
    ASSERT_TRUE(top && top->IsDict());
    EXPECT_EQ(top->ValueText("name"), QStringLiteral("Gr\u00fc\u00dfe & more"));
    EXPECT_EQ(top->Value("count")->IntValue(-1), 42);
    EXPECT_EQ(top->Value("missing"), nullptr);
    const vdk::TPlistElement* odd = top->Value("odd");
    ASSERT_TRUE(odd && odd->IsArray());
    ASSERT_EQ(odd->Children.size(), 2);
    EXPECT_EQ(odd->Children[1].Name, "true");
    // Unknown parts can be written back exactly as they stood.
    EXPECT_EQ(odd->Xml, "<array><string>a</string><true/></array>");
    EXPECT_EQ(top->Children[1].Xml, QStringLiteral("<string>Gr\u00fc\u00dfe &amp; more</string>"));
}

TEST(PropertyList, DecodesByTheDocumentsOwnEncoding)
{
    const QString body = QStringLiteral("<plist><dict><key>k</key><string>\u00e9\u20ac</string></dict></plist>");
    QStringEncoder utf16le(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    QStringEncoder utf16be(QStringConverter::Utf16BE, QStringConverter::Flag::WriteBom);
    struct Row {
        const char* why;
        QByteArray bytes;
    };
    const Row rows[] = {
        {"UTF-8 without mark", body.toUtf8()},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + body.toUtf8()},
        {"UTF-16 LE with mark", utf16le.encode(body)},
        {"UTF-16 BE with mark", utf16be.encode(body)},
        {"declared Windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>"
                                  "<plist><dict><key>k</key><string>\xE9\x80</string></dict></plist>"},
    };
    for (const Row& row : rows) {
        const auto doc = ReadPropertyList(row.bytes);
        ASSERT_TRUE(doc) << row.why;
        EXPECT_EQ(doc->Top()->ValueText("k"), QStringLiteral("\u00e9\u20ac")) << row.why;
    }
    EXPECT_FALSE(ReadPropertyList("<plist><dict><key>k</key><string>\xFF\xFE</string></dict></plist>"))
        << "bytes that are not UTF-8 are refused, not guessed";
}

TEST(PropertyList, BrokenOrHostileDocuments)
{
    // ETX and other controls XML forbids are dropped, not fatal.
    const auto etx = ReadPropertyList("<plist><dict><key>k</key><string>a\x03" "b</string></dict></plist>");
    ASSERT_TRUE(etx);
    EXPECT_EQ(etx->Top()->ValueText("k"), "ab");

    const QByteArray external = "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                                "<plist><dict><key>k</key><string>&x;</string></dict></plist>";
    EXPECT_FALSE(ReadPropertyList(external)) << "entity declarations are refused, not expanded";
    const QByteArray laughs = "<!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>"
                              "<plist><dict><key>k</key><string>&b;</string></dict></plist>";
    EXPECT_FALSE(ReadPropertyList(laughs));

    for (const QByteArray& bad : {QByteArray(), QByteArray("<plist><dict>"), QByteArray("not xml"),
                                  QByteArray("<plist></dict></plist>")})
        EXPECT_FALSE(ReadPropertyList(bad)) << bad.constData();
}

TEST(PropertyList, WrittenTextReadsBack)
{
    TPlistWriter w;
    w.Header(QStringLiteral("\r"));
    w.Raw(QStringLiteral("\r"));
    w.Open("dict");
    w.Key("text");
    w.String(QStringLiteral("line 1\r\nline 2 <&> \"q\" \u20ac"));
    w.Key("n");
    w.Integer(-7);
    w.Key("when");
    w.Date("2013-01-16T15:05:09Z");
    w.Raw(QStringLiteral("<key>kept</key>\r<array><string>x</string></array>\r\n"));
    w.Close("dict");
    w.Footer();
    const QByteArray bytes = w.Utf8WithBom();
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r<!DOCTYPE plist PUBLIC"));
    ASSERT_TRUE(bytes.endsWith("</dict>\r\n</plist>"));
    const auto doc = ReadPropertyList(bytes);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->Top()->ValueText("text"), QStringLiteral("line 1\r\nline 2 <&> \"q\" \u20ac"));
    EXPECT_EQ(doc->Top()->Value("n")->IntValue(0), -7);
    EXPECT_EQ(doc->Top()->ValueText("when"), "2013-01-16T15:05:09Z");
    EXPECT_EQ(doc->Top()->Value("kept")->Xml, "<array><string>x</string></array>");
}
