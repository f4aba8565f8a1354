// Feeds arbitrary bytes to the phrase XML readers. Any outcome but a clean
// parse or EVdkXMLError (a crash, a sanitizer report, a hang) is a fault.
#include "core/AnsiXMLReader.h"
#include "core/Exception.h"
#include "core/PhraseXMLReader.h"
#include "core/PhraseXMLWriter.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    // Handlers that exercise what real node readers do: decode values, skip
    // subtrees, stop the parse, and fail now and then.
    auto onTag = [](PXMLTag tag) {
        if (tag->Name == u"skip") {
            tag->TagEvent = nullptr;
            tag->DataEvent = nullptr;
        }
    };
    auto onData = [](const QString& name, const QString& text) {
        if (name == u"stop")
            XMLCancel = true;
        if (name == u"bad")
            throw EVdkDataError(QStringLiteral("bad value"));
        // Whatever a value decodes to must survive writing and reading again.
        const QString value = DecodeXMLValue(text);
        if (DecodeXMLValue(EncodeXMLValue(value)) != value)
            __builtin_trap();
        if (UnescapeXMLText(EscapeXMLText(text)) != text)
            __builtin_trap();
    };

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        (void)ParseXMLStream(buffer, onTag, onData);
    } catch (const EVdkXMLError&) {
    }

    auto onTagA = [](PXMLTagA) {};
    auto onDataA = [](const QByteArray&, const QByteArray&) {};
    ParseAnsiXMLStream(buffer, onTagA, onDataA);
    return 0;
}
