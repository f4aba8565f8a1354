// The event-driven reader of the phrase XML text: walks the document tag by
// tag and hands every start tag and every element's raw text to handlers.
// Positions in errors are 0-based UTF-16 offsets into the decoded text.
#pragma once

#include "core/MappedBuffer.h"

#include <QString>
#include <QStringView>
#include <functional>

class QIODevice;
struct TXMLTag;
using PXMLTag = TXMLTag*;

// Called for every start tag with the new element's record.
using TXMLTagEvent = std::function<void(PXMLTag Tag)>;
// Called when an element ends, with its raw (still encoded) text.
using TXMLDataEvent = std::function<void(const QString& TagName, const QString& TagText)>;

// One open element. The start-tag handler may replace the record's handlers
// (they then serve the element's children and its end) or clear them to skip
// the whole subtree. The record lives only while its element is open.
struct TXMLTag {
    QString Name;
    QString Text;
    TXMLTagEvent TagEvent;
    TXMLDataEvent DataEvent;
    // Where its start tag begins in the parsed text; -1 for a record not parsed.
    qsizetype Offset = -1;
};

// A data handler sets it to stop the running parse quietly; every parse clears
// it when it starts. Per thread, like the parse itself.
extern thread_local bool XMLCancel;
// The same flag under the name the folder readers use.
inline thread_local bool& LoadAborted = XMLCancel;

// What a finished parse has to tell besides its events. A data handler's error
// does not stop the parse, so that one bad value does not block a whole file;
// it is counted here so that the caller can keep the file from being saved
// over without the values that were dropped.
struct TXMLParseResult {
    int HandlerErrors = 0;
    QString FirstHandlerError; // the element name, line and message of the first one
};

// Reads the whole stream from its start. The encoding comes from the
// byte-order mark (UTF-8, UTF-16 LE or BE); without one the bytes are
// Windows-1252. Malformed input, bytes that are not valid in the encoding and
// a stream that cannot be read raise EVdkXMLError. Errors raised by the
// start-tag handler reach the caller.
[[nodiscard]] TXMLParseResult ParseXMLStream(QIODevice& Stream, const TXMLTagEvent& TagEvent,
                                             const TXMLDataEvent& DataEvent);
// The same for a text, split into lines at CR LF, CR or LF.
[[nodiscard]] TXMLParseResult ParseXMLText(const QString& Text, const TXMLTagEvent& TagEvent,
                                           const TXMLDataEvent& DataEvent);
// The same for a text held elsewhere, which must outlive the parse.
[[nodiscard]] TXMLParseResult ParseXMLView(QStringView Text, const TXMLTagEvent& TagEvent,
                                           const TXMLDataEvent& DataEvent);
// A document's bytes as text, by the rules of ParseXMLStream; bytes that are
// not valid in their encoding raise EVdkXMLError.
[[nodiscard]] QString DecodeXMLDocument(const QByteArray& Bytes);
// Whether the bytes begin with a byte-order mark: their decoding then needs
// no code page.
[[nodiscard]] bool HasUnicodeMark(const QByteArray& Bytes);

// A document's bytes written straight into the memory it is parsed from by a
// reader that fills a buffer as it goes (an archive entry being inflated): a
// UTF-16 LE document with its mark, which is what the program writes, is then
// read where it was written, without a second buffer or a copy. The memory is
// a mapping of its own, given back whole when the buffer goes.
class TXMLDocumentBuffer {
public:
    TXMLDocumentBuffer() = default;
    ~TXMLDocumentBuffer();
    TXMLDocumentBuffer(TXMLDocumentBuffer&& Other) noexcept;
    TXMLDocumentBuffer& operator=(TXMLDocumentBuffer&& Other) noexcept;
    TXMLDocumentBuffer(const TXMLDocumentBuffer&) = delete;
    TXMLDocumentBuffer& operator=(const TXMLDocumentBuffer&) = delete;

    // Address space for a document announced as Bytes long, taken at once so
    // that growing into it moves nothing. It becomes memory only where it is
    // written, so an announcement larger than the data costs none.
    void Reserve(qint64 Bytes);
    // Room for Bytes bytes in all, those written so far kept; their start.
    // The last call sets the document's size.
    char* Resize(qint64 Bytes);
    [[nodiscard]] bool HasUnicodeMark() const;
    // Makes the bytes text by the rules of DecodeXMLDocument (a UTF-16 LE
    // document with its mark in place, any other in a copy); raises
    // EVdkXMLError and leaves the bytes as they were when they do not decode.
    void Decode();
    // The text Decode made; empty before.
    [[nodiscard]] QStringView Text() const;
    // The document as text (a copy); the buffer is empty afterwards, or
    // unchanged when the bytes do not decode.
    [[nodiscard]] QString TakeText();
    // The bytes as written; the buffer is empty afterwards.
    [[nodiscard]] QByteArray TakeBytes();

private:
    void Clear();
    QStringView Text0() const; // the UTF-16 LE text after its mark

    // A small document stays off huge pages: a partly filled one is memory
    // for nothing.
    vdk::TMappedBuffer fMemory{size_t(4) << 20};
    qint64 fBytes = 0;      // the document's length
    bool fDecoded = false;
    bool fInPlace = false;  // the text is the mapping's, after the mark
    QString fCopy;          // the text of a document not read in place
};
