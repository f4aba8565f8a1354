// The simple reader for one-byte XML texts of other programs (imports): no
// name checks and no errors, eight entities decoded in element texts.
#pragma once

#include <QByteArray>
#include <functional>

class QIODevice;
struct TXMLTagA;
using PXMLTagA = TXMLTagA*;

using TXMLTagEventA = std::function<void(PXMLTagA Tag)>;
using TXMLDataEventA = std::function<void(const QByteArray& TagName, const QByteArray& TagText)>;

// One open element; the start-tag handler may replace or clear its handlers.
struct TXMLTagA {
    QByteArray Name;
    QByteArray Text;
    TXMLTagEventA TagEvent;
    TXMLDataEventA DataEvent;
};

// Reads the stream from its start. A tag's name is the whole text between "<"
// and ">"; any tag beginning with "/" ends the current element and hands its
// decoded text to the data handler. The parse ends with the stream, or
// quietly when a handler sets XMLCancel. Handler errors reach the caller.
void ParseAnsiXMLStream(QIODevice& Stream, const TXMLTagEventA& TagEvent, const TXMLDataEventA& DataEvent);
