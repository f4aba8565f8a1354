// The element writer of the phrase XML text, and the value encodings (Base64
// of UTF-8, entity escaping) that the node writers and readers share.
#pragma once

#include <QByteArray>
#include <QString>

// While set, encoded values are written as entity-escaped text instead of
// Base64 (the XML export sets it around its writing). Per thread, so that a
// worker writing nodes never changes what the main thread writes.
extern thread_local bool XMLPlain;
// The same flag under the name the export and option code use.
inline thread_local bool& PlainXMLValues = XMLPlain;

// One element text, one element per line:
//  WithValue, Value not empty: "<Tag>" and the value (raw, or with Encode
//    Base64 of UTF-8, or escaped while XMLPlain is set);
//  WithValue, Value empty: "<Tag>", and CR LF unless Close;
//  Close: then "</Tag>" and CR LF.
QString WriteXMLTag(const QString& Tag, const QString& Value, bool WithValue = true,
                    bool Close = true, bool Encode = false);

// Base64 with the standard alphabet and "=" padding, CR LF after every 76
// output characters (also at the very end when the length is a multiple of 76).
QString EncodeXMLValue(const QByteArray& Bytes);
// The Base64 of the text's UTF-8 bytes, as above.
QString EncodeXMLValue(const QString& Text);
// The inverse: characters outside the Base64 alphabet are skipped, decoding
// stops at "=", and the bytes are read as UTF-8. Never throws.
QString DecodeXMLValue(const QString& Text);
// The same, the UTF-8 bytes as they are.
QByteArray DecodeXMLValueBytes(const QString& Text);

// & < > " ' to their five entities.
QString EscapeXMLText(const QString& Text);
// The five entities back to their characters in one pass; any other "&"
// stays as it stands.
QString UnescapeXMLText(const QString& Text);
