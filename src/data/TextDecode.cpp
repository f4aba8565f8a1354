/*
 * Maps a file version to a decoding mode, which the two decoders then take to turn stored text
 * into plain text.
 */
#include "data/TextDecode.h"

#include "core/BuiltInKeys.h"
#include "core/PhraseXMLWriter.h"
#include "core/Scrambler.h"

namespace vdkdata {

int TextDecodeMode(int v)
{
    // The modes do not rise steadily with the version: 6000055 is still mode 2, 6000056 gives 4,
    // 6000147 gives 3, 7000000 goes back to 4 and 7000006 to 3.
    if (v < 4000021)
        return 0;
    if (v < 5001000)
        return 1;
    if (v <= 6000055)
        return 2;
    if (v < 6000147)
        return 4;
    if (v < 7000000)
        return 3;
    if (v < 7000006)
        return 4;
    return 3;
}

QString DecodeNodeText(int mode, const QString& text)
{
    // The old scrambled forms use the phrase-file password, which protects nothing.
    switch (mode) {
    case 1:
        return vdk::UnscrambleBase64Ansi(text, vdk::BuiltInKey(TBuiltInKey::PhraseFilePassword));
    case 2:
        return vdk::UnscrambleXorBase64(text, vdk::BuiltInKey(TBuiltInKey::PhraseFilePassword));
    case 3:
        return DecodeXMLValue(text);
    default:
        return UnescapeXMLText(text);
    }
}

QString DecodeTriggerText(int mode, const QString& text)
{
    return mode == 3 ? DecodeXMLValue(text) : UnescapeXMLText(text);
}

} // namespace vdkdata
