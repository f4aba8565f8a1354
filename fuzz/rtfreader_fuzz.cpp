// Feeds arbitrary bytes to the RTF reader, then writes what it read and reads
// that again. Any crash, sanitizer report or hang is a fault; so is RTF of our
// own that does not read back to the same text.
#include "richtext/RtfReader.h"
#include "richtext/RtfWriter.h"

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QString BlockTexts(const QTextDocument& doc)
{
    QString text;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        text += block.text() + u'\n';
    return text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Most inputs should get past the signature.
    QByteArray bytes("{\\rtf1 ");
    bytes.append(reinterpret_cast<const char*>(data), qsizetype(size));
    QTextDocument doc;
    vdk::rtf::ReadRtf(bytes, doc);
    const QByteArray rtf = vdk::rtf::WriteRtf(doc);
    QTextDocument again;
    const vdk::rtf::TRtfReadResult result = vdk::rtf::ReadRtf(rtf, again);
    if (!result.Ok || result.Damaged)
        __builtin_trap();
    // Control characters other than tabs carry no text in our RTF.
    QString expected = BlockTexts(doc);
    expected.removeIf([](QChar c) { return c.unicode() < 0x20 && c != u'\t' && c != u'\n'; });
    if (BlockTexts(again) != expected)
        __builtin_trap();
    return 0;
}
