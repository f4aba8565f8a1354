// Everything the program does with the system clipboard: its formats, writing
// phrase content, reading it back, and saving and restoring the user's clipboard
// around an insertion without losing a format or overwriting a newer copy.
#pragma once

#include "platform/Clipboard.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class QMimeData;

namespace vdk {

// The MIME types standing for the program's registered formats.
struct TClipboardFormatNames {
    QString RTF;  // "Rich Text Format"
    QString HTML; // "HTML Format"
    QString XML;  // "XML Format"
    QString Ping; // "Vondraskellin Clipboard Ping"
};

// The MIME type of a registered format name; raises EVdkClbError "Could not
// register clipboard format!" for a name we have no type for.
QString RegisterClipboardFormat(const QString& name);
// The four formats, registered on first use.
const TClipboardFormatNames& ClipboardFormats();

// The CF_HTML text of a fragment of UTF-8 bytes: a header of fixed offsets (eight
// digits each) and the page of ClipboardHtmlPage.
QByteArray BuildClipboardHtml(const QByteArray& fragment);
// What goes out as text/html: the fragment inside a small page; a whole page
// (one with a body) stays the one page, with the fragment marks in its body.
QByteArray ClipboardHtmlPage(const QByteArray& fragment);
// The fragment between the fragment markers; a text without markers is taken
// whole (from its start, or up to its end).
QString ExtractHtmlFragment(const QString& clipboardHtml);
// Cuts the text down to what lies between <BODY> and </BODY, then decodes the
// UTF-8 bytes it holds one per character; text that does not decode stays as it was.
void ExtractHtmlBody(QString& html);

// Phrase content as the formats that carry it to another program (the
// clipboard, or a drag): PNG, RTF, HTML and plain text, each only when there is
// some. RTF and HTML hold their bytes one per character, as phrases store them.
TClipboardContent TransferContent(const QString& Plain, const QString& RTF, const QString& HTML,
                                  const QImage& Picture);

// One saved format.
struct TClipboardData {
    QString Format;
    QByteArray Data;
    bool Available = false;
};

class TClipboardServices {
public:
    // Registers the formats (raises EVdkClbError when that fails).
    explicit TClipboardServices(TClipboard& clipboard);

    TClipboard& Clipboard() { return fClipboard; }

    // Expert.ClipboardBackup: save and restore around insertions.
    bool ClipboardBackup = false;
    // Expert.SaveMeta: prefer a metafile picture when reading.
    bool SaveMeta = true;
    // The restore waits this long at least...
    int RestoreDelayMs = 0;
    // ...and until the paste target fetched our content and then asked for
    // nothing more for RestoreQuietMs (a target may read the clipboard more
    // than once for one paste), at most RestoreFetchTimeoutMs. The quiet time
    // outlasts the gap between two reads of one paste on a machine whose
    // cores are all busy (100 ms was too short there about once in a
    // hundred pastes), and is still shorter than a person takes to paste
    // again after seeing the phrase.
    int RestoreQuietMs = 250;
    // The keys the user typed on behind a paste wait for less: once the
    // target has fetched our data (not only asked which forms there are) it
    // has the text, and a key sent after the answer reaches it after the
    // answer. The short quiet time covers a second form read at once.
    int KeysQuietMs = 20;
    int RestoreFetchTimeoutMs = 5000;
    int WaitTimeoutMs = 4000;

    // Waits, serving events, while another program holds the clipboard; true when free.
    bool WaitForClipboard();
    // Replaces the clipboard with the given forms (empty ones are left out); HTML
    // holds its UTF-8 bytes one per character, as phrases keep it. A picture
    // without HTML also goes out as HTML that holds it. True when at least one
    // format was put.
    bool SetDataToClipboard(const QString& Plain, const QString& RTF, const QString& HTML,
                            const QImage& Picture = {}, const TClipboardContent& Files = {});
    // Reads text, rich text, HTML (UTF-8 bytes one per character), a picture
    // (into PictureStream, with PictureExt ".wmf", ".emf", ".png" or ".bmp")
    // and, with the formats, a word-processor document (into DocumentStream,
    // as OfferedDocument finds it).
    void GetDataFromClipboard(QString& Plain, QString& RTF, QString& HTML, QString& PictureExt,
                              bool WithFormats, bool WithPicture, QByteArray* PictureStream,
                              QByteArray* DocumentStream = nullptr);
    // The same for dragged data.
    static void GetDataFromDataObject(const QMimeData* Data, QString& Plain, QString& RTF,
                                      QString& HTML, bool WithFormats);

    void SaveClipboard(bool Force);
    // The clipboard now holds what another program copied at our request (the
    // selection a new phrase is made of): the restore replaces it as it
    // replaces our own writes, unless the clipboard changed again since.
    void AdoptCopy();
    // Puts the saved clipboard back once the paste target has fetched our content,
    // unless something newer was copied meanwhile.
    void RestoreClipboard(bool Force);
    // The same without waiting: the insertion ends at once and the saved
    // clipboard goes back from the event loop when the target has fetched ours.
    void RestoreClipboardLater(bool Force);
    bool RestorePending() const { return fRestorePending; }
    // The program's latest write to the clipboard; 0 before the first.
    quint64 LatestWrite() const { return fLatestWrite; }
    // Serves events until the target of that write's paste has the text: it
    // fetched it and then asked for nothing more for KeysQuietMs, or the
    // clipboard changed since; timeoutMs at most. True when done in time.
    bool WaitPasteTaken(quint64 marker, int timeoutMs);
    void FreeSavedClipboard();
    const QList<TClipboardData>& SavedClipboard() const { return fSaved; }
    bool HasSavedClipboard() const { return fHasSaved; }

private:
    class TPasteWatch;
    // What a restore may replace: our write of Marker, or else the copy that
    // changed the clipboard to Change.
    struct TOwnContent {
        quint64 Marker = 0;
        std::optional<quint64> Change;
        bool None() const { return Marker == 0 && !Change; }
    };
    // Puts the saved content back unless an insertion took it over or the
    // clipboard changed since it held own.
    void restoreNow(const TOwnContent& own);

    TClipboard& fClipboard;
    QList<TClipboardData> fSaved;
    bool fHasSaved = false;
    // Our latest write (or adopted copy) since the save: the restore goes
    // ahead only while it is there.
    TOwnContent fOwn;
    quint64 fLatestWrite = 0;
    // An insertion nested in a restore's wait takes the saved content over; the
    // waiting restore sees the generation change and leaves the work to it.
    int fRestoreDepth = 0;
    quint64 fGeneration = 0;
    bool fRestorePending = false;
    std::unique_ptr<QObject> fTimers; // owns the waits of later restores
};

// The program's services; null until the program or a test sets them.
TClipboardServices* ClipboardServices();
TClipboardServices* SetClipboardServices(TClipboardServices* services);

} // namespace vdk
