// The dictionary file: an AES-encrypted ZIP archive holding one text entry
// "words.wdq" with the words, their links, their contexts, their sentence ends
// and the corrections, in that order. Written whole, atomically and private;
// a file that could not be read is moved aside rather than overwritten.
#include "autolearn/AutoLearnEngine.h"
#include "core/MappedBuffer.h"

#include "core/Ansi.h"
#include "core/Archive.h"
#include "core/BuiltInKeys.h"
#include "core/FileHelpers.h"
#include "core/Versions.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <type_traits>

#include <sys/stat.h>

namespace vdk {

// The entry inflated on a worker thread: the reader takes its lines while the
// rest is still being inflated. The room for the whole entry is set aside
// beforehand, so the bytes in place never move.
class TEntryFeed {
public:
    struct TState {
        qint64 Ready = 0;
        bool Done = false;
    };
    TEntryFeed(const TArchive& archive, const QByteArray& name, TMappedBuffer& buffer, size_t room)
        : fBuffer(buffer)
    {
        fThread.reset(QThread::create([this, &archive, name, room] {
            std::exception_ptr error;
            try {
                archive.ReadInto(
                    name,
                    [this, room](qint64 size) {
                        // Growing past the room would move the bytes the reader is taking.
                        if (size_t(size) > room)
                            throw EVdkArchiveError(EVdkArchiveError::TReason::Damaged,
                                                   QStringLiteral("Damaged dictionary entry: more data than announced"));
                        return fBuffer.Resize(size_t(size));
                    },
                    [this](qint64 bytes) {
                        {
                            const std::lock_guard<std::mutex> lock(fLock);
                            fState.Ready = bytes;
                        }
                        fChanged.notify_one();
                    });
            } catch (...) {
                error = std::current_exception();
            }
            {
                const std::lock_guard<std::mutex> lock(fLock);
                fError = error;
                if (!error)
                    fState.Ready = qint64(fBuffer.Size());
                fState.Done = true;
            }
            fChanged.notify_one();
        }));
        fThread->start();
    }
    ~TEntryFeed() { fThread->wait(); }
    TEntryFeed(const TEntryFeed&) = delete;
    TEntryFeed& operator=(const TEntryFeed&) = delete;

    const char* Data() const { return fBuffer.Data(); }
    // Waits until more than HAVE bytes are in place or the read has ended;
    // raises the read's failure.
    TState WaitPast(qint64 have)
    {
        std::unique_lock<std::mutex> lock(fLock);
        fChanged.wait(lock, [&] { return fState.Ready > have || fState.Done; });
        if (fState.Done && fError)
            std::rethrow_exception(fError);
        return fState;
    }
    // The whole entry, once read and checked; raises the read's failure.
    QByteArrayView Whole()
    {
        const TState state = WaitPast(std::numeric_limits<qint64>::max());
        return {fBuffer.Data(), state.Ready};
    }

private:
    TMappedBuffer& fBuffer;
    std::mutex fLock;
    std::condition_variable fChanged;
    TState fState;
    std::exception_ptr fError;
    std::unique_ptr<QThread> fThread;
};

// The lines of the dictionary text, split at CR LF, read one after another in
// place: from a whole text, or from a feed as its lines come in. A line's end
// is looked for only when asked: the readers of the long sections find it
// themselves as they go through the line, and hand it back.
class TDictionaryLines {
public:
    explicit TDictionaryLines(QByteArrayView text)
        : fData(text.data())
    {
        SetWhole(text.size());
    }
    // The feed's text from OFFSET on.
    TDictionaryLines(TEntryFeed& feed, qsizetype offset)
        : fData(feed.Data() + offset)
        , fFeed(&feed)
        , fOffset(offset)
    {
    }

    bool AtEnd()
    {
        Ensure();
        return fAtEnd;
    }
    const char* Begin()
    {
        Ensure();
        return fData + fStart;
    }
    // The end of the lines in place: a line that starts before it ends by it.
    const char* End()
    {
        Ensure();
        return fData + fSize;
    }
    QByteArrayView Line()
    {
        Ensure();
        return fAtEnd ? QByteArrayView() : QByteArrayView(fData + fStart, LineEnd() - fStart);
    }
    // Whether the current line is MARKER, which holds no CR.
    bool Is(QByteArrayView marker)
    {
        Ensure();
        if (fAtEnd || fSize - fStart < marker.size() || fData[fStart] != marker[0]
            || std::memcmp(fData + fStart, marker.data(), size_t(marker.size())) != 0)
            return false;
        const qsizetype after = fStart + marker.size();
        return after == fSize || (after + 1 < fSize && fData[after] == '\r' && fData[after + 1] == '\n');
    }
    void Next()
    {
        Ensure();
        NextFrom(fData + LineEnd());
    }
    // Moves past the current line, which ends at STOP (its CR LF or End()).
    void NextFrom(const char* stop)
    {
        if (stop >= fData + fSize) {
            fAtEnd = true;
            fStart = fSize;
        } else {
            fStart = stop - fData + 2;
        }
    }

private:
    void Ensure()
    {
        if (!fWhole && fStart >= fSize)
            Refill();
    }
    // Waits for the next lines: up to the last line break in place, or the rest at the end.
    void Refill()
    {
        for (;;) {
            const TEntryFeed::TState state = fFeed->WaitPast(fRaw);
            fRaw = state.Ready;
            const qsizetype have = std::max<qsizetype>(fRaw - fOffset, 0);
            if (state.Done) {
                SetWhole(have);
                return;
            }
            // Past fSearched no break was found; its last byte may yet be a CR.
            for (qsizetype at = have - 2; at >= std::max(fSearched, fStart); --at) {
                if (fData[at] == '\r' && fData[at + 1] == '\n') {
                    fSize = at + 2;
                    fSearched = fSize;
                    return;
                }
            }
            fSearched = std::max<qsizetype>(have - 1, 0);
        }
    }
    void SetWhole(qsizetype size)
    {
        fWhole = true;
        // A final CR LF ends the last line rather than starting an empty one.
        fSize = size >= 2 && fData[size - 2] == '\r' && fData[size - 1] == '\n' ? size - 2 : size;
        fAtEnd = size == 0 || fStart > fSize;
        if (fAtEnd)
            fStart = fSize;
    }
    qsizetype LineEnd() const
    {
        qsizetype at = fStart;
        for (;;) {
            if (at >= fSize)
                return fSize;
            const void* cr = std::memchr(fData + at, '\r', size_t(fSize - at));
            if (!cr)
                return fSize;
            at = static_cast<const char*>(cr) - fData;
            if (at + 1 < fSize && fData[at + 1] == '\n')
                return at;
            ++at;
        }
    }

    const char* fData = nullptr;
    qsizetype fSize = 0;
    qsizetype fStart = 0;
    bool fAtEnd = false;
    bool fWhole = false;
    TEntryFeed* fFeed = nullptr;
    qsizetype fOffset = 0;
    qint64 fRaw = 0;  // the feed's bytes seen so far
    qsizetype fSearched = 0;
};

namespace {

const QString kFormatVersion = QStringLiteral("7.0.68");
const QByteArray kEntryName = QByteArrayLiteral("words.wdq");
const QString kSep = QStringLiteral("! !");
const QString kConnections = QStringLiteral(" <connections> ");
const QString kBackConnections = QStringLiteral(" <backconnections> ");
const QString kEnds = QStringLiteral(" <ends> ");
const QString kCorrectedWords = QStringLiteral(" <correctedwords> ");
const QString kCorrections = QStringLiteral(" <corrections> ");
// The same markers as the file's bytes.
constexpr QByteArrayView kSep8("! !");
constexpr QByteArrayView kConnections8(" <connections> ");
constexpr QByteArrayView kBackConnections8(" <backconnections> ");
constexpr QByteArrayView kEnds8(" <ends> ");
constexpr QByteArrayView kCorrect8(" <correct> ");
constexpr QByteArrayView kCorrectedWords8(" <correctedwords> ");
constexpr QByteArrayView kCorrections8(" <corrections> ");
constexpr int kUtf8RedecodeFrom = 5001000;
// The archive reads an entry in steps of up to this much past its announced size.
constexpr size_t kEntrySlack = size_t(1) << 20;

int ToIntOr(QStringView text, int fallback)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : fallback;
}

// The numbers of the file are plain ASCII digits: read in place; anything
// else (blanks, a plus sign, other digits) goes through the text reading
// so it is taken exactly as before.
int ToIntOr(QByteArrayView text, int fallback)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    const bool negative = n > 1 && text[0] == '-';
    if (negative)
        i = 1;
    if (i < n && n - i <= 9) {
        int value = 0;
        for (; i < n; ++i) {
            const unsigned digit = unsigned(text[i]) - '0';
            if (digit > 9)
                break;
            value = value * 10 + int(digit);
        }
        if (i == n)
            return negative ? -value : value;
    }
    return ToIntOr(QStringView(QString::fromUtf8(text)), fallback);
}

bool IsReadOnlyFile(const QString& fileName)
{
    const QFileInfo info(fileName);
    return info.exists() && !(info.permissions() & QFileDevice::WriteOwner);
}

// Whether a line ends at P: its CR LF or the text's end.
bool IsLineEnd(const char* p, const char* end)
{
    return p == end || (*p == '\r' && p + 1 < end && p[1] == '\n');
}

// Where the token from P ends: at SEP or at the line's end.
const char* TokenEnd(const char* p, const char* end, char sep)
{
    for (; p < end; ++p)
        if (*p == sep || (*p == '\r' && p + 1 < end && p[1] == '\n'))
            break;
    return p;
}

// A number as we write it, one to nine plain digits from P on, read in
// place; false (P anywhere) for anything else.
bool PlainNumber(const char*& p, const char* end, int& out)
{
    const char* const start = p;
    unsigned value = 0;  // wraps past nine digits, which are refused
    for (; p < end && unsigned(uchar(*p)) - '0' <= 9; ++p)
        value = value * 10 + unsigned(*p - '0');
    if (p == start || p - start > 9)
        return false;
    out = int(value);
    return true;
}

// Where C stands in TEXT from FROM on, or -1: the bytes' own search, as
// Qt's goes through its general one for a single byte.
qsizetype IndexOf(QByteArrayView text, char c, qsizetype from = 0)
{
    if (from >= text.size())
        return -1;
    const void* at = std::memchr(text.data() + from, c, size_t(text.size() - from));
    return at ? static_cast<const char*>(at) - text.data() : -1;
}

// Where the word line's separator "! !" stands from FROM on, or -1.
qsizetype IndexOfSep(QByteArrayView text, qsizetype from = 0)
{
    for (qsizetype at = IndexOf(text, '!', from); at >= 0; at = IndexOf(text, '!', at + 1))
        if (text.sliced(at).startsWith(kSep8))
            return at;
    return -1;
}

// A sentence-end mark: a number other than 0, or "true" in any case.
bool IsTrueMark(QByteArrayView value)
{
    if (value == "0")
        return false;
    if (value == "-1")
        return true;
    const QString text = QString::fromUtf8(value).trimmed();
    bool ok = false;
    const int number = text.toInt(&ok);
    return ok ? number != 0 : text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// The bytes the dictionary text is read from: as stored when UTF-8 with its
// mark (what we write); other encodings are decoded and written as UTF-8 first.
QByteArrayView EntryBytes(QByteArrayView bytes, QByteArray& converted, bool& hadMark)
{
    hadMark = true;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return bytes.sliced(3);
    if (bytes.startsWith("\xFF\xFE")) {
        auto decode = QStringDecoder(QStringDecoder::Utf16LE);
        converted = QString(decode(bytes.sliced(2))).toUtf8();
    } else if (bytes.startsWith("\xFE\xFF")) {
        auto decode = QStringDecoder(QStringDecoder::Utf16BE);
        converted = QString(decode(bytes.sliced(2))).toUtf8();
    } else {
        hadMark = false;
        converted = AnsiToText(bytes.toByteArray()).toUtf8();
    }
    return converted;
}

// A list of plain values in mapped memory: the reader's lists run to
// megabytes, their lengths known only at their section's end. Each sets
// aside address space for as many bytes as the text it is read from has,
// which none of them needs as a dictionary is written; should one need more,
// it grows all the same.
template <typename T>
class TFlatList {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    explicit TFlatList(size_t textBytes)
    {
        fMemory.Reserve(std::max(textBytes, size_t(65536)));
        fData = reinterpret_cast<T*>(fMemory.Data());
        fCapacity = std::max(textBytes, size_t(65536)) / sizeof(T);
    }
    size_t size() const { return fSize; }
    const T* data() const { return fData; }
    T& operator[](size_t i) { return fData[i]; }
    T& back() { return fData[fSize - 1]; }
    void push_back(const T& value)
    {
        if (fSize == fCapacity) {
            fCapacity = std::max<size_t>(fCapacity * 2, 65536 / sizeof(T));
            fData = reinterpret_cast<T*>(fMemory.Resize(fCapacity * sizeof(T)));
        }
        fData[fSize++] = value;
    }

private:
    TMappedBuffer fMemory;
    T* fData = nullptr;
    size_t fSize = 0, fCapacity = 0;
};

bool ParseWordLine(QByteArrayView line, QByteArrayView& text, int& count, int& age)
{
    const qsizetype sep = IndexOfSep(line);
    if (sep <= 0)
        return false;
    text = line.first(sep);
    const QByteArrayView rest = line.sliced(sep + kSep8.size());
    const qsizetype next = IndexOfSep(rest);
    count = ToIntOr(next >= 0 ? rest.first(next) : rest, 1);
    age = next >= 0 ? ToIntOr(rest.sliced(next + kSep8.size()), 0) : 0;
    return true;
}

// A word line, "text! !count! !age" as we write it read in one pass, any
// other form as text; moves IN to the next line. False when it holds no word.
bool ReadWordLine(TDictionaryLines& in, QByteArrayView& text, int& count, int& age)
{
    const char* const begin = in.Begin();
    const char* const end = in.End();
    const char* p = begin;
    // The text runs to the first separator, which cannot lie past the line's end.
    for (; p < end; ++p)
        if ((*p == '!' && end - p >= 3 && p[1] == ' ' && p[2] == '!') || (*p == '\r' && p + 1 < end && p[1] == '\n'))
            break;
    if (p > begin && p < end && *p == '!') {
        const char* q = p + 3;
        if (PlainNumber(q, end, count) && end - q >= 3 && q[0] == '!' && q[1] == ' ' && q[2] == '!') {
            q += 3;
            if (PlainNumber(q, end, age) && IsLineEnd(q, end)) {
                text = QByteArrayView(begin, p - begin);
                in.NextFrom(q);
                return true;
            }
        }
    }
    count = 1;
    age = 0;
    const bool ok = ParseWordLine(in.Line(), text, count, age);
    in.Next();
    return ok;
}

// A line of link entries "target#count@age;" against a list of SIZE owners;
// moves IN to the next line. Entries as we write them are read in one pass.
template <typename Add>
void ReadLinkLine(TDictionaryLines& in, qsizetype size, const Add& add)
{
    const char* p = in.Begin();
    const char* const end = in.End();
    for (;;) {
        const char* const start = p;
        int target = 0, count = 0, age = 0;
        const char* stop = nullptr;
        if (PlainNumber(p, end, target) && p < end && *p == '#' && PlainNumber(++p, end, count) && p < end && *p == '@'
            && PlainNumber(++p, end, age) && (p == end || *p == ';' || IsLineEnd(p, end))) {
            stop = p;
            if (target < size)
                add(target, count, age);
        } else {
            stop = TokenEnd(start, end, ';');
            const QByteArrayView entry(start, stop - start);
            const qsizetype hash = IndexOf(entry, '#');
            const qsizetype at = IndexOf(entry, '@');
            target = entry.isEmpty() ? -1 : ToIntOr(hash >= 0 ? entry.first(hash) : entry, -1);
            if (target >= 0 && target < size) {
                const QByteArrayView countText = hash >= 0 ? (at > hash ? entry.sliced(hash + 1, at - hash - 1) : entry.sliced(hash + 1))
                                                           : QByteArrayView();
                const QByteArrayView ageText = at >= 0 ? entry.sliced(at + 1) : QByteArrayView();
                add(target, ToIntOr(countText, 1), ToIntOr(ageText, 0));
            }
        }
        if (stop == end || *stop != ';') {
            in.NextFrom(stop);
            return;
        }
        p = stop + 1;
    }
}

// A cell of the contexts as the block keeps it: a word number in 3 bytes.
struct TCell {
    uchar Bytes[3];
};

} // namespace

QString TAutoLearnEngine::DictionaryText()
{
    for (size_t i = 0; i < fWords.size(); ++i)
        fWords[i]->Index = qint32(i);
    for (size_t i = 0; i < fCorrections.size(); ++i)
        fCorrections[i]->Index = qint32(i);
    QString out;
    out.reserve(qsizetype(fWords.size()) * 48 + 256);
    const QLatin1String crlf("\r\n");
    out += kFormatVersion + crlf;
    for (const TALWord* w : fWords) {
        w->TextView().AppendTo(out);
        out += kSep + QString::number(w->Count) + kSep + QString::number(w->Age) + crlf;
    }
    out += kConnections + crlf;
    for (const TALWord* w : fWords) {
        // The age written with a link is its owner's: that is what readers expect.
        for (const TALConnection& l : w->Connections())
            out += QString::number(l.Word()->Index) + u'#' + QString::number(l.Count) + u'@' + QString::number(w->Age)
                + u';';
        out += crlf;
    }
    out += kBackConnections + crlf;
    for (const TALWord* w : fWords) {
        const TALContexts rows = w->BackWords();
        for (size_t d = 0; d < rows.size(); ++d) {
            const TALContextRow row = rows[d];
            out += u'|';
            for (size_t c = 0; c < row.size(); ++c)
                out += u',' + QString::number(row[c] ? row[c]->Index : -1);
        }
        out += crlf;
    }
    out += kEnds + crlf;
    for (const TALWord* w : fWords) {
        for (size_t c = 0; c < w->SentenceEndCount(); ++c)
            out += w->IsSentenceEnd(c) ? QLatin1String("-1,") : QLatin1String("0,");
        out += crlf;
    }
    out += kCorrectedWords + crlf;
    for (const auto& w : fCorrections)
        out += w->Text + kSep + QString::number(w->Count) + kSep + QString::number(w->Age) + crlf;
    out += kCorrections + crlf;
    for (const auto& w : fCorrections) {
        for (const TALCorrection& l : w->RightStates)
            out += QString::number(l.Word->Index) + u'#' + QString::number(l.Count) + u'@' + QString::number(w->Age)
                + u';';
        out += crlf;
    }
    return out;
}

bool TAutoLearnEngine::ReadDictionaryText(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return ReadDictionaryBytes(bytes);
}

bool TAutoLearnEngine::ReadDictionaryBytes(QByteArrayView bytes)
{
    TDictionaryLines in(bytes);
    return ReadDictionaryLines(in, size_t(bytes.size()));
}

bool TAutoLearnEngine::ReadDictionaryLines(TDictionaryLines& in, size_t textBytes)
{
    FreeAllWords();
    fCorrections.clear();
    fLastWords.clear();
    fLastWordsBuffer.clear();

    int version = 0;
    if (!in.AtEnd()) {
        version = StrToVersion(3, QString::fromUtf8(in.Line()));
        if (version > 0)
            in.Next();
    }
    if (version > ProgramVersion)
        return false;

    // A word's parts come in separate sections. Each section is read once into
    // flat lists, in word order; the words' blocks are then laid out one after
    // another in one slab and filled from those lists.
    struct TPending {
        QByteArrayView Text;
        qint32 Other = -1;  // index of its text in others when not plain ASCII
        qint32 Count = 0, Age = 0;
        quint32 Links = 0, Rows = 0, Ends = 0, Marks = 0;
        bool HasEnds = false;  // a line of sentence-end marks was read for it
    };
    TFlatList<TPending> pending(textBytes);
    std::vector<QString> others;
    const bool redecode = version >= kUtf8RedecodeFrom && version < StrToVersion(3, kFormatVersion);
    while (!in.AtEnd() && !in.Is(kConnections8)) {
        QByteArrayView word;
        int count = 1, age = 0;
        if (!ReadWordLine(in, word, count, age))
            continue;
        TPending p;
        p.Text = word;
        const bool ascii = std::all_of(word.begin(), word.end(), [](char c) { return uchar(c) < 0x80; });
        if (!ascii || (redecode && !fRedecodeSkip)) {
            QString text = QString::fromUtf8(word);
            if (redecode && !fRedecodeSkip)
                text = QString::fromUtf8(TextToAnsi(text));
            p.Other = qint32(others.size());
            others.push_back(std::move(text));
        }
        p.Count = count;
        p.Age = age;
        pending.push_back(p);
    }
    const size_t words = pending.size();
    fWords.reserve(words);
    for (size_t i = 0; i < words; ++i) {
        TALWord* w = fPool.New();
        w->Count = pending[i].Count;
        w->Age = pending[i].Age;
        fWords.push_back(w);
    }
    const auto idOf = [this](size_t i) { return AlWordId(fWords[i]); };

    TFlatList<TALConnection> links(textBytes);
    if (in.Is(kConnections8)) {
        in.Next();
        for (size_t i = 0; !in.AtEnd() && !in.Is(kBackConnections8); ++i) {
            if (i >= words) {
                in.Next();
                continue;
            }
            quint32 n = 0;
            ReadLinkLine(in, qsizetype(words), [&](int target, int count, int age) {
                links.push_back({idOf(size_t(target)), count, age});
                ++n;
            });
            pending[i].Links = n;
        }
    }

    // Each row's end among its word's cells; the cells as the blocks keep them.
    TFlatList<quint32> rowEnds(textBytes);
    TFlatList<TCell> cells(textBytes);
    if (in.Is(kBackConnections8)) {
        in.Next();
        for (size_t i = 0; !in.AtEnd() && !in.Is(kEnds8) && !in.Is(kCorrect8); ++i) {
            if (i >= words) {
                in.Next();
                continue;
            }
            TPending& p = pending[i];
            // Cells before the first row marker belong to no row and are dropped.
            quint32 rows = 0, count = 0, firstRow = 0;
            // A cell as we write it is plain digits or "-1", its number
            // taken while the line is scanned; anything else is read as text.
            const char* k = in.Begin();
            const char* const end = in.End();
            for (;;) {
                const char* const start = k;
                unsigned value = 0;  // wraps past nine digits, where it is not used
                for (; k < end && unsigned(uchar(*k)) - '0' <= 9; ++k)
                    value = value * 10 + unsigned(uchar(*k)) - '0';
                bool plain = true;
                for (; k < end && *k != ',' && *k != '|' && !(*k == '\r' && k + 1 < end && k[1] == '\n'); ++k)
                    plain = false;
                if (k > start && rows > 0) {
                    const qsizetype length = k - start;
                    int n = int(value);
                    if (!plain || length > 9)
                        n = *start == '-' && length == 2 && start[1] == '1' ? -1 : ToIntOr(QByteArrayView(start, length), -1);
                    const quint32 id = n >= 0 && size_t(n) < words ? idOf(size_t(n)) : 0;
                    cells.push_back({{uchar(id), uchar(id >> 8), uchar(id >> 16)}});
                    rowEnds.back() = ++count;
                }
                if (k == end || *k == '\r')
                    break;
                if (*k == '|') {
                    rowEnds.push_back(count);
                    if (++rows == 2)
                        firstRow = count;
                }
                ++k;
            }
            in.NextFrom(k);
            p.Rows = rows;
            // A word's marks are as many as its first row is wide.
            p.Ends = rows == 1 ? count : firstRow;
        }
    }
    while (!in.AtEnd() && !in.Is(kEnds8) && !in.Is(kCorrectedWords8))
        in.Next();

    // The columns where a sentence ended.
    TFlatList<quint32> marks(textBytes);
    if (in.Is(kEnds8)) {
        in.Next();
        for (size_t i = 0; !in.AtEnd() && !in.Is(kCorrectedWords8); ++i) {
            if (i >= words) {
                in.Next();
                continue;
            }
            TPending& p = pending[i];
            // A word that only ever started sentences has no rows but may still have ended one.
            const bool all = p.Rows == 0;
            const char* const end = in.End();
            const char* k = in.Begin();
            quint32 v = 0;
            for (;;) {
                const char* const stop = TokenEnd(k, end, ',');
                if (stop > k) {
                    if ((all || v < p.Ends) && IsTrueMark(QByteArrayView(k, stop - k))) {
                        marks.push_back(v);
                        ++p.Marks;
                    }
                    ++v;
                }
                k = stop;
                if (stop == end || *stop != ',')
                    break;
                ++k;
            }
            in.NextFrom(k);
            if (all)
                p.Ends = v;
            p.HasEnds = true;
        }
    }

    const auto partsOf = [&](const TPending& p, size_t& link, size_t& row, size_t& cell, size_t& mark) {
        TALWord::TParts parts;
        if (p.Other >= 0)
            parts.Text = TALText(others[size_t(p.Other)].constData(), others[size_t(p.Other)].size());
        else
            parts.Text = TALText(p.Text.data(), p.Text.size());
        parts.Links = {links.data() + link, p.Links};
        parts.RowEnds = {rowEnds.data() + row, p.Rows};
        parts.Cells = reinterpret_cast<const uchar*>(cells.data() + cell);
        parts.Ends = p.HasEnds ? p.Ends : 0;
        parts.SentenceEnds = {marks.data() + mark, p.Marks};
        link += p.Links;
        row += p.Rows;
        cell += p.Rows ? parts.RowEnds.back() : 0;
        mark += p.Marks;
        return parts;
    };
    size_t slabSize = 0;
    {
        size_t link = 0, row = 0, cell = 0, mark = 0;
        for (size_t i = 0; i < words; ++i)
            slabSize += TALWord::BlockSize(partsOf(pending[i], link, row, cell, mark));
    }
    uchar* slab = slabSize ? fPool.Slab(slabSize) : nullptr;
    {
        size_t link = 0, row = 0, cell = 0, mark = 0;
        for (size_t i = 0; i < words; ++i) {
            const TALWord::TParts parts = partsOf(pending[i], link, row, cell, mark);
            const size_t size = TALWord::BlockSize(parts);
            fWords[i]->Build(parts, size ? slab : nullptr);
            slab += size;
        }
    }

    if (in.Is(kCorrectedWords8)) {
        in.Next();
        while (!in.AtEnd() && !in.Is(kCorrections8)) {
            QByteArrayView word;
            int count = 1, age = 0;
            if (!ReadWordLine(in, word, count, age))
                continue;
            auto w = std::make_unique<TCorrectedWord>();
            w->Text = QString::fromUtf8(word);
            w->Count = count;
            w->Age = age;
            fCorrections.push_back(std::move(w));
        }
    }
    if (in.Is(kCorrections8)) {
        in.Next();
        const qsizetype corrections = qsizetype(fCorrections.size());
        for (qsizetype i = 0; !in.AtEnd(); ++i) {
            if (i >= corrections) {
                in.Next();
                continue;
            }
            TCorrectedWord* owner = fCorrections[size_t(i)].get();
            ReadLinkLine(in, corrections, [&](int target, int count, int age) {
                owner->RightStates.push_back({fCorrections[size_t(target)].get(), count, age});
            });
        }
    }
    RestoreOrder();
    return true;
}

// Files from another locale or a hand edit may not be in our order, and
// every lookup is a binary search: sort again, and keep the first of any
// text that occurs twice.
void TAutoLearnEngine::RestoreOrder()
{
    TALWideText left, right;
    const auto lessWord = [&](const TALWord* a, const TALWord* b) {
        return fCollator->Compare(left.Of(a->TextView()), right.Of(b->TextView())) < 0;
    };
    const auto less = [this](const auto& a, const auto& b) { return fCollator->Compare(a->Text, b->Text) < 0; };
    if (!std::is_sorted(fWords.begin(), fWords.end(), lessWord)) {
        std::stable_sort(fWords.begin(), fWords.end(), lessWord);
        std::vector<TALWord*> duplicates;
        for (size_t i = 1; i < fWords.size();) {
            if (fWords[i]->TextView() == fWords[i - 1]->TextView()) {
                duplicates.push_back(fWords[i]);
                fWords.erase(fWords.begin() + qsizetype(i));
            } else {
                ++i;
            }
        }
        RemoveWords(duplicates);
    }
    if (!std::is_sorted(fCorrections.begin(), fCorrections.end(), less)) {
        std::stable_sort(fCorrections.begin(), fCorrections.end(), less);
        std::vector<std::unique_ptr<TCorrectedWord>> removed;
        for (size_t i = 1; i < fCorrections.size();) {
            if (fCorrections[i]->Text == fCorrections[i - 1]->Text) {
                removed.push_back(std::move(fCorrections[i]));
                fCorrections.erase(fCorrections.begin() + qsizetype(i));
            } else {
                ++i;
            }
        }
        for (auto& w : fCorrections)
            std::erase_if(w->RightStates, [&removed](const TALCorrection& l) {
                return std::any_of(removed.begin(), removed.end(), [&l](const auto& g) { return g.get() == l.Word; });
            });
    }
}

void TAutoLearnEngine::SaveToFile()
{
    if (!fModified || fFileName.isEmpty() || IsReadOnly || IsReadOnlyFile(fFileName))
        return;
    if (OnStartSave)
        OnStartSave();
    QElapsedTimer clock;
    clock.start();
    try {
        QByteArray bytes = QByteArrayLiteral("\xEF\xBB\xBF");
        bytes += DictionaryText().toUtf8();
        const QFileInfo info(fFileName);
        if (!info.dir().exists()) {
            QDir().mkpath(info.absolutePath());
            ::chmod(QFile::encodeName(info.absolutePath()).constData(), 0700);
        }
        if (fLoadFailed && info.exists())
            KeepFailedFileAside();
        TArchive archive;
        // A compatibility constant of the format: it protects nothing.
        archive.SetPassword(BuiltInKey(TBuiltInKey::PhraseFilePassword).toLatin1());
        archive.SetComment((kFormatVersion + QStringLiteral("\r\n") + ProgramVersionStr()).toLatin1());
        archive.Add(kEntryName, bytes);
        archive.SaveToFile(fFileName);
        fModified = false;
        fLoadFailed = false;
        Log(QStringLiteral("Dictionary saved in: %1 ms (%2 Words)").arg(clock.elapsed()).arg(fWords.size()));
    } catch (const std::exception& e) {
        Log(QStringLiteral("Failed to save dictionary: %1").arg(QString::fromUtf8(e.what())));
    }
    if (OnEndSave)
        OnEndSave();
}

void TAutoLearnEngine::KeepFailedFileAside()
{
    QString aside = fFileName + QStringLiteral(".unreadable");
    for (int n = 2; QFile::exists(aside); ++n)
        aside = fFileName + QStringLiteral(".unreadable-%1").arg(n);
    if (!QFile::rename(fFileName, aside))
        throw EVdkFileError(QStringLiteral("The unreadable dictionary could not be kept aside as \"%1\"").arg(aside));
    Log(QStringLiteral("The dictionary that could not be read was kept as %1").arg(aside));
}

void TAutoLearnEngine::LoadFromFile(const QString& fileName, bool dateChanged)
{
    Clear(false);
    fFileName = fileName;
    IsReadOnly = false;
    fLoadFailed = false;
    const QFileInfo info(fileName);
    if (!info.exists())
        return;
    bool zip = info.size() == 0;
    try {
        zip = zip || IsZipFile(fileName);
    } catch (const std::exception&) {
        zip = false;
    }
    if (!zip) {
        // Something else lives at that path: it is never overwritten.
        fLoadFailed = true;
        return;
    }
    if (OnStartLoad)
        OnStartLoad();
    IsReadOnly = IsReadOnlyFile(fileName);
    bool ok = true;
    if (info.size() > 0) {
        try {
            TArchive archive = TArchive::FromFile(fileName);
            archive.SetPassword(BuiltInKey(TBuiltInKey::PhraseFilePassword).toLatin1());
            QByteArray converted;
            bool hadMark = false;
            TMappedBuffer entry;
            const qint64 announced = archive.AnnouncedSize(kEntryName);
            if (announced <= 0) {
                archive.ReadInto(kEntryName, [&entry](qint64 size) { return entry.Resize(size_t(size)); });
                const QByteArrayView text = EntryBytes(entry.View(), converted, hadMark);
                fRedecodeSkip = hadMark;
                ok = ReadDictionaryBytes(text);
            } else {
                // Room for what the archive announces (and the step a read may
                // take past it) is set aside at once, so that the entry never
                // moves: it is inflated on a worker thread while its lines are
                // read here as they come.
                const size_t room = size_t(announced) + kEntrySlack;
                entry.Reserve(room);
                TEntryFeed feed(archive, kEntryName, entry, room);
                TEntryFeed::TState head;
                while (head.Ready < 3 && !head.Done)
                    head = feed.WaitPast(head.Ready);
                if (QByteArrayView(feed.Data(), std::min<qint64>(head.Ready, 3)) == QByteArrayView("\xEF\xBB\xBF")) {
                    fRedecodeSkip = true;
                    TDictionaryLines lines(feed, 3);
                    ok = ReadDictionaryLines(lines, size_t(announced));
                    // What was read counts only once the whole entry is read and checked.
                    if (ok)
                        feed.Whole();
                } else {
                    const QByteArrayView text = EntryBytes(feed.Whole(), converted, hadMark);
                    fRedecodeSkip = hadMark;
                    ok = ReadDictionaryBytes(text);
                }
            }
            fRedecodeSkip = false;
            if (!ok)
                Log(QStringLiteral("The dictionary was written by a newer version and is not loaded"));
        } catch (const std::exception& e) {
            Log(QStringLiteral("Failed to load dictionary: %1").arg(QString::fromUtf8(e.what())));
            fRedecodeSkip = false;
            ok = false;
        }
    }
    if (!ok) {
        FreeAllWords();
        fCorrections.clear();
        fLoadFailed = true;
    } else {
        fModified = false;
        if (dateChanged)
            AgeWords();
    }
    if (OnEndLoad)
        OnEndLoad();
}

void TAutoLearnEngine::TakeDictionary(TAutoLearnEngine& loaded)
{
    fLastWords.clear();
    fLastWordsBuffer.clear();
    fCurWordScore = fCurConScore = 0;
    FreeAllWords();
    fCorrections.clear();
    // Word records name each other by number in the one shared range, so
    // the records, their pool and the lists move over as they are.
    fPool.Swap(loaded.fPool);
    fWords.swap(loaded.fWords);
    fCorrections.swap(loaded.fCorrections);
    fFileName = loaded.fFileName;
    IsReadOnly = loaded.IsReadOnly;
    fLoadFailed = loaded.fLoadFailed;
    fModified = loaded.fModified;
    loaded.Clear(false);
    // The file is this engine's now: the emptied one, which counts as
    // modified, would write its empty dictionary over it when it goes.
    loaded.fFileName.clear();
}

bool TAutoLearnEngine::ToggleReadOnly(bool newValue)
{
    if (newValue == IsReadOnly)
        return true;
    SaveToFile();
    QFile file(fFileName);
    QFileDevice::Permissions p = file.permissions();
    if (newValue)
        p &= ~(QFileDevice::WriteOwner | QFileDevice::WriteUser | QFileDevice::WriteGroup | QFileDevice::WriteOther);
    else
        p |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    if (!file.setPermissions(p))
        return false;
    IsReadOnly = newValue;
    return true;
}

} // namespace vdk
