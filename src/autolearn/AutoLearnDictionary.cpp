// The dictionary file: an AES-encrypted ZIP archive holding one text entry
// "words.wdq" with the words, their links, their contexts, their sentence ends
// and the corrections, in that order. Written whole, atomically and private;
// a file that could not be read is moved aside rather than overwritten.
#include "autolearn/AutoLearnEngine.h"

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
#include <algorithm>
#include <cstring>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vdk {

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

// The lines of the text, split at CR LF, read one after another in place.
class TLineReader {
public:
    explicit TLineReader(QByteArrayView text)
        : fText(text)
    {
        // A final CR LF ends the last line rather than starting an empty one.
        if (fText.endsWith("\r\n"))
            fText.chop(2);
        fAtEnd = text.isEmpty();
        Find();
    }
    bool AtEnd() const { return fAtEnd; }
    QByteArrayView Line() const { return fLine; }
    void Next()
    {
        if (fEnd >= fText.size()) {
            fAtEnd = true;
            fLine = {};
            return;
        }
        fStart = fEnd + 2;
        Find();
    }

private:
    void Find()
    {
        qsizetype at = fStart;
        for (;;) {
            if (at >= fText.size()) {
                fEnd = fText.size();
                break;
            }
            const void* cr = std::memchr(fText.data() + at, '\r', size_t(fText.size() - at));
            if (!cr) {
                fEnd = fText.size();
                break;
            }
            at = static_cast<const char*>(cr) - fText.data();
            if (at + 1 < fText.size() && fText[at + 1] == '\n') {
                fEnd = at;
                break;
            }
            ++at;
        }
        fLine = fText.sliced(fStart, fEnd - fStart);
    }

    QByteArrayView fText;
    QByteArrayView fLine;
    qsizetype fStart = 0, fEnd = 0;
    bool fAtEnd = false;
};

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

template <typename Each>
void ForEachToken(QByteArrayView line, char sep, const Each& each)
{
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = IndexOf(line, sep, start);
        const qsizetype stop = end < 0 ? line.size() : end;
        if (stop > start)
            each(line.sliced(start, stop - start));
        if (end < 0)
            return;
        start = end + 1;
    }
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

// Memory for the inflated entry that grows without copying: the system moves
// its pages instead (a dictionary's entry is megabytes, grown step by step
// since its size is known only at its end), and gives them back at once.
class TGrowingBuffer {
public:
    TGrowingBuffer() = default;
    ~TGrowingBuffer()
    {
        if (fData)
            ::munmap(fData, fCapacity);
    }
    TGrowingBuffer(const TGrowingBuffer&) = delete;
    TGrowingBuffer& operator=(const TGrowingBuffer&) = delete;
    char* Resize(size_t size)
    {
        if (size > fCapacity) {
            const size_t page = size_t(::sysconf(_SC_PAGESIZE));
            const size_t capacity = (size + page - 1) / page * page;
            void* data = fData ? ::mremap(fData, fCapacity, capacity, MREMAP_MAYMOVE)
                               : ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (data == MAP_FAILED)
                throw std::bad_alloc();
            fData = static_cast<char*>(data);
            fCapacity = capacity;
        }
        fSize = size;
        return fData;
    }
    QByteArrayView View() const { return {fData, qsizetype(fSize)}; }

private:
    char* fData = nullptr;
    size_t fSize = 0, fCapacity = 0;
};

// A link entry as we write it, "target#count@age" in plain digits, read in
// one pass; false for anything else.
bool ParsePlainLink(QByteArrayView entry, int& target, int& count, int& age)
{
    const char* p = entry.data();
    const char* const end = p + entry.size();
    const auto number = [&](int& out, char stop) {
        const char* const start = p;
        unsigned value = 0;  // wraps past nine digits, which are refused
        for (; p < end && unsigned(uchar(*p)) - '0' <= 9; ++p)
            value = value * 10 + unsigned(*p - '0');
        if (p == start || p - start > 9 || (stop ? p == end || *p != stop : p != end))
            return false;
        out = int(value);
        ++p;
        return true;
    };
    return number(target, '#') && number(count, '@') && number(age, 0);
}

// Link entries "target#count@age;" against a list of Size owners.
template <typename Add>
void ParseLinks(QByteArrayView line, qsizetype size, const Add& add)
{
    ForEachToken(line, ';', [&](QByteArrayView entry) {
        int plainTarget = 0, plainCount = 0, plainAge = 0;
        if (ParsePlainLink(entry, plainTarget, plainCount, plainAge)) {
            if (plainTarget < size)
                add(plainTarget, plainCount, plainAge);
            return;
        }
        const qsizetype hash = IndexOf(entry, '#');
        const qsizetype at = IndexOf(entry, '@');
        const int target = ToIntOr(hash >= 0 ? entry.first(hash) : entry, -1);
        if (target < 0 || target >= size)
            return;
        const QByteArrayView count = hash >= 0 ? (at > hash ? entry.sliced(hash + 1, at - hash - 1) : entry.sliced(hash + 1))
                                               : QByteArrayView();
        const QByteArrayView age = at >= 0 ? entry.sliced(at + 1) : QByteArrayView();
        add(target, ToIntOr(count, 1), ToIntOr(age, 0));
    });
}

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
    FreeAllWords();
    fCorrections.clear();
    fLastWords.clear();
    fLastWordsBuffer.clear();
    TLineReader in(bytes);

    int version = 0;
    if (!in.AtEnd()) {
        version = StrToVersion(3, QString::fromUtf8(in.Line()));
        if (version > 0)
            in.Next();
    }
    if (version > ProgramVersion)
        return false;

    // A word's parts come in separate sections. A first pass counts them and a
    // second writes them in place, into blocks laid out one after another in
    // one slab: no lists in between, no allocation per word.
    struct TPending {
        QByteArrayView Text;
        qint32 Other = -1;  // index of its text in others when not plain ASCII
        quint32 Links = 0, Rows = 0, Cells = 0, Ends = 0;
        size_t Size = 0;  // of its block
        bool HasEnds = false;  // a line of sentence-end marks was read for it
    };
    std::vector<TPending> pending;
    std::vector<QString> others;
    {
        // As many words as lines before the links: the list is made once, at its size.
        const qsizetype end = bytes.indexOf(kConnections8);
        const QByteArrayView head = bytes.first(end < 0 ? bytes.size() : end);
        const size_t lines = size_t(std::count(head.begin(), head.end(), '\n')) + 1;
        pending.reserve(lines);
        fWords.reserve(lines);
    }
    const bool redecode = version >= kUtf8RedecodeFrom && version < StrToVersion(3, kFormatVersion);
    for (; !in.AtEnd() && in.Line() != kConnections8; in.Next()) {
        QByteArrayView word;
        int count = 1, age = 0;
        if (!ParseWordLine(in.Line(), word, count, age))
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
        pending.push_back(p);
        TALWord* w = fPool.New();
        w->Count = count;
        w->Age = age;
        fWords.push_back(w);
    }
    const qsizetype words = qsizetype(fWords.size());
    const auto idOf = [this](qsizetype i) { return AlWordId(fWords[size_t(i)]); };

    // The sections' lines, word by word; FILL is false while counting.
    const TLineReader sections = in;
    const auto readSections = [&](auto fillTag) {
        constexpr bool fill = decltype(fillTag)::value;
        TLineReader at = sections;
        if (!at.AtEnd() && at.Line() == kConnections8) {
            at.Next();
            for (qsizetype i = 0; !at.AtEnd() && at.Line() != kBackConnections8; at.Next(), ++i) {
                if (i >= words)
                    continue;
                TPending& p = pending[size_t(i)];
                TALWord* owner = fWords[size_t(i)];
                size_t k = 0;
                ParseLinks(at.Line(), words, [&](int target, int count, int age) {
                    if (fill)
                        owner->Connections()[k] = {idOf(target), count, age};
                    ++k;
                });
                if (!fill)
                    p.Links = quint32(k);
            }
        }
        if (!at.AtEnd() && at.Line() == kBackConnections8) {
            at.Next();
            for (qsizetype i = 0; !at.AtEnd() && at.Line() != kEnds8 && at.Line() != kCorrect8; at.Next(), ++i) {
                if (i >= words)
                    continue;
                TPending& p = pending[size_t(i)];
                TALWord* owner = fWords[size_t(i)];
                // Cells before the first row marker belong to no row and are dropped.
                size_t rows = 0, cells = 0, firstRow = 0;
                const TALWord::TFill to = fill ? owner->Filler() : TALWord::TFill();
                // A cell as we write it is plain digits or "-1", its number
                // taken while the line is scanned; anything else is read as text.
                const QByteArrayView line = at.Line();
                const char* const begin = line.data();
                const char* const end = begin + line.size();
                const char* cellStart = begin;
                unsigned value = 0;  // wraps past nine digits, where it is not used
                bool plain = true;
                const auto addCell = [&](const char* stop) {
                    if (stop == cellStart || rows == 0)
                        return;
                    if (fill) {
                        const qsizetype length = stop - cellStart;
                        int n = int(value);
                        if (!plain || length > 9)
                            n = *cellStart == '-' && length == 2 && cellStart[1] == '1'
                                ? -1
                                : ToIntOr(QByteArrayView(cellStart, length), -1);
                        to.Cell(cells, n >= 0 && n < words ? idOf(n) : 0);
                    }
                    ++cells;
                    if (fill)
                        to.RowEnd(rows - 1, cells);
                };
                for (const char* k = begin; k < end; ++k) {
                    const char c = *k;
                    const unsigned digit = unsigned(uchar(c)) - '0';
                    if (digit <= 9) {
                        if (fill)
                            value = value * 10 + digit;
                        continue;
                    }
                    if (c != '|' && c != ',') {
                        plain = false;
                        continue;
                    }
                    addCell(k);
                    cellStart = k + 1;
                    value = 0;
                    plain = true;
                    if (c == '|') {
                        if (fill)
                            to.RowEnd(rows, cells);
                        ++rows;
                        if (rows == 2)
                            firstRow = cells;
                    }
                }
                addCell(end);
                if (!fill) {
                    p.Rows = quint32(rows);
                    p.Cells = quint32(cells);
                    // A word's marks are as many as its first row is wide.
                    p.Ends = quint32(rows == 1 ? cells : firstRow);
                }
            }
        }
        while (!at.AtEnd() && at.Line() != kEnds8 && at.Line() != kCorrectedWords8)
            at.Next();
        if (!at.AtEnd() && at.Line() == kEnds8) {
            at.Next();
            for (qsizetype i = 0; !at.AtEnd() && at.Line() != kCorrectedWords8; at.Next(), ++i) {
                if (i >= words)
                    continue;
                TPending& p = pending[size_t(i)];
                TALWord* owner = fWords[size_t(i)];
                // A word that only ever started sentences has no rows but may still have ended one.
                if (!fill) {
                    if (p.Rows == 0) {
                        quint32 values = 0;
                        ForEachToken(at.Line(), ',', [&values](QByteArrayView) { ++values; });
                        p.Ends = values;
                    }
                    p.HasEnds = true;
                    continue;
                }
                size_t v = 0;
                ForEachToken(at.Line(), ',', [&](QByteArrayView value) {
                    if (v < p.Ends && IsTrueMark(value))
                        owner->SetSentenceEnd(v, true);
                    ++v;
                });
            }
        }
        return at;
    };
    in = readSections(std::false_type());

    std::vector<char16_t> wide;
    const auto shapeOf = [&](size_t i) {
        const TPending& p = pending[i];
        TALWord::TShape shape;
        if (p.Other >= 0) {
            shape.Text = others[size_t(p.Other)];
        } else {
            wide.assign(p.Text.begin(), p.Text.end());
            shape.Text = QStringView(wide.data(), qsizetype(wide.size()));
        }
        shape.Links = p.Links;
        shape.Rows = p.Rows;
        shape.Cells = p.Cells;
        shape.Ends = p.HasEnds ? p.Ends : 0;
        return shape;
    };
    size_t slabSize = 0;
    for (size_t i = 0; i < size_t(words); ++i) {
        pending[i].Size = TALWord::BlockSize(shapeOf(i));
        slabSize += pending[i].Size;
    }
    uchar* slab = slabSize ? fPool.Slab(slabSize) : nullptr;
    for (size_t i = 0; i < size_t(words); ++i) {
        const size_t size = pending[i].Size;
        fWords[i]->Prepare(shapeOf(i), size ? slab : nullptr);
        slab += size;
    }
    readSections(std::true_type());

    if (!in.AtEnd() && in.Line() == kCorrectedWords8) {
        in.Next();
        for (; !in.AtEnd() && in.Line() != kCorrections8; in.Next()) {
            QByteArrayView word;
            int count = 1, age = 0;
            if (!ParseWordLine(in.Line(), word, count, age))
                continue;
            auto w = std::make_unique<TCorrectedWord>();
            w->Text = QString::fromUtf8(word);
            w->Count = count;
            w->Age = age;
            fCorrections.push_back(std::move(w));
        }
    }
    if (!in.AtEnd() && in.Line() == kCorrections8) {
        in.Next();
        const qsizetype corrections = qsizetype(fCorrections.size());
        for (qsizetype i = 0; !in.AtEnd(); in.Next(), ++i) {
            if (i >= corrections)
                continue;
            TCorrectedWord* owner = fCorrections[size_t(i)].get();
            ParseLinks(in.Line(), corrections, [&](int target, int count, int age) {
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
            bool hadMark = false;
            QByteArray converted;
            TGrowingBuffer entry;
            archive.ReadInto(kEntryName, [&entry](qint64 size) { return entry.Resize(size_t(size)); });
            const QByteArrayView text = EntryBytes(entry.View(), converted, hadMark);
            fRedecodeSkip = hadMark;
            ok = ReadDictionaryBytes(text);
            fRedecodeSkip = false;
            if (!ok)
                Log(QStringLiteral("The dictionary was written by a newer version and is not loaded"));
        } catch (const std::exception& e) {
            Log(QStringLiteral("Failed to load dictionary: %1").arg(QString::fromUtf8(e.what())));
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
