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

#include <sys/stat.h>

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

template <typename Each>
void ForEachToken(QByteArrayView line, char sep, const Each& each)
{
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = line.indexOf(sep, start);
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
QByteArrayView EntryBytes(const QByteArray& bytes, QByteArray& converted, bool& hadMark)
{
    hadMark = true;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QByteArrayView(bytes).sliced(3);
    if (bytes.startsWith("\xFF\xFE")) {
        auto decode = QStringDecoder(QStringDecoder::Utf16LE);
        converted = QString(decode(bytes.mid(2))).toUtf8();
    } else if (bytes.startsWith("\xFE\xFF")) {
        auto decode = QStringDecoder(QStringDecoder::Utf16BE);
        converted = QString(decode(bytes.mid(2))).toUtf8();
    } else {
        hadMark = false;
        converted = AnsiToText(bytes).toUtf8();
    }
    return converted;
}

// Link entries "target#count@age;" against a list of Size owners.
template <typename Add>
void ParseLinks(QByteArrayView line, qsizetype size, const Add& add)
{
    ForEachToken(line, ';', [&](QByteArrayView entry) {
        const qsizetype hash = entry.indexOf('#');
        const qsizetype at = entry.indexOf('@');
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
    const qsizetype sep = line.indexOf(kSep8);
    if (sep <= 0)
        return false;
    text = line.first(sep);
    const QByteArrayView rest = line.sliced(sep + kSep8.size());
    const qsizetype next = rest.indexOf(kSep8);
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
        out += w->TextView();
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

    // The words' parts come in separate sections: they are gathered first,
    // then each word's block is built at its final size, all in one slab.
    struct TPending {
        QByteArrayView Text;
        qint32 Other = -1;  // index of its text in others when not plain ASCII
        quint32 Links = 0, RowEnds = 0, Cells = 0, Ends = 0;  // where its parts start
    };
    std::vector<TPending> pending;
    std::vector<QString> others;
    pending.reserve(size_t(bytes.size() / 128 + 100));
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

    std::vector<TALConnection> links;
    std::vector<quint32> rowEnds, cells;
    std::vector<uchar> ends;
    // Words past a section's last line have an empty part there.
    const auto restStart = [&](qsizetype from, quint32 TPending::*part, size_t size) {
        for (qsizetype i = from; i < words; ++i)
            pending[size_t(i)].*part = quint32(size);
    };
    // A word's part ends where the next word's starts.
    const auto partEnd = [&](size_t i, quint32 TPending::*part, size_t size) {
        return i + 1 < size_t(words) ? pending[i + 1].*part : quint32(size);
    };

    qsizetype lines = 0;
    if (!in.AtEnd() && in.Line() == kConnections8) {
        in.Next();
        for (qsizetype i = 0; !in.AtEnd() && in.Line() != kBackConnections8; in.Next(), ++i) {
            if (i >= words)
                continue;
            lines = i + 1;
            pending[size_t(i)].Links = quint32(links.size());
            ParseLinks(in.Line(), words, [&](int target, int count, int age) {
                links.push_back({idOf(target), count, age});
            });
        }
    }
    restStart(lines, &TPending::Links, links.size());

    lines = 0;
    if (!in.AtEnd() && in.Line() == kBackConnections8) {
        in.Next();
        for (qsizetype i = 0; !in.AtEnd() && in.Line() != kEnds8 && in.Line() != kCorrect8; in.Next(), ++i) {
            if (i >= words)
                continue;
            lines = i + 1;
            TPending& owner = pending[size_t(i)];
            owner.RowEnds = quint32(rowEnds.size());
            owner.Cells = quint32(cells.size());
            // Cells before the first row marker belong to no row and are dropped.
            bool inRow = false;
            const auto addCell = [&](QByteArrayView cell) {
                if (cell.isEmpty() || !inRow)
                    return;
                const int n = ToIntOr(cell, -1);
                cells.push_back(n >= 0 && n < words ? idOf(n) : 0);
                rowEnds.back() = quint32(cells.size()) - owner.Cells;
            };
            const QByteArrayView line = in.Line();
            qsizetype cellStart = 0;
            for (qsizetype k = 0; k < line.size(); ++k) {
                const char c = line[k];
                if (c != '|' && c != ',')
                    continue;
                addCell(line.sliced(cellStart, k - cellStart));
                cellStart = k + 1;
                if (c == '|') {
                    rowEnds.push_back(quint32(cells.size()) - owner.Cells);
                    inRow = true;
                }
            }
            addCell(line.sliced(cellStart));
        }
    }
    restStart(lines, &TPending::RowEnds, rowEnds.size());
    restStart(lines, &TPending::Cells, cells.size());
    while (!in.AtEnd() && in.Line() != kEnds8 && in.Line() != kCorrectedWords8)
        in.Next();

    lines = 0;
    if (!in.AtEnd() && in.Line() == kEnds8) {
        in.Next();
        for (qsizetype i = 0; !in.AtEnd() && in.Line() != kCorrectedWords8; in.Next(), ++i) {
            if (i >= words)
                continue;
            lines = i + 1;
            TPending& owner = pending[size_t(i)];
            const QByteArrayView line = in.Line();
            qsizetype values = 0;
            ForEachToken(line, ',', [&values](QByteArrayView) { ++values; });
            // A word that only ever started sentences has no rows but may still have ended one.
            const bool noRows = partEnd(size_t(i), &TPending::RowEnds, rowEnds.size()) == owner.RowEnds;
            const qsizetype n = noRows ? values : qsizetype(rowEnds[owner.RowEnds]);
            owner.Ends = quint32(ends.size());
            ends.resize(ends.size() + size_t(n), 0);
            qsizetype v = 0;
            ForEachToken(line, ',', [&](QByteArrayView value) {
                if (v < n)
                    ends[owner.Ends + size_t(v)] = IsTrueMark(value) ? 1 : 0;
                ++v;
            });
        }
    }
    restStart(lines, &TPending::Ends, ends.size());

    std::vector<char16_t> wide;
    const auto contentOf = [&](size_t i) {
        const TPending& p = pending[i];
        TALWord::TContent c;
        if (p.Other >= 0) {
            c.Text = others[size_t(p.Other)];
        } else {
            wide.assign(p.Text.begin(), p.Text.end());
            c.Text = QStringView(wide.data(), qsizetype(wide.size()));
        }
        c.Links = std::span<const TALConnection>(links.data() + p.Links,
                                                 partEnd(i, &TPending::Links, links.size()) - p.Links);
        c.RowEnds = std::span<const quint32>(rowEnds.data() + p.RowEnds,
                                             partEnd(i, &TPending::RowEnds, rowEnds.size()) - p.RowEnds);
        c.Cells = std::span<const quint32>(cells.data() + p.Cells, partEnd(i, &TPending::Cells, cells.size()) - p.Cells);
        c.Ends = std::span<const uchar>(ends.data() + p.Ends, partEnd(i, &TPending::Ends, ends.size()) - p.Ends);
        return c;
    };
    size_t slabSize = 0;
    for (size_t i = 0; i < size_t(words); ++i)
        slabSize += TALWord::BlockSize(contentOf(i));
    uchar* slab = slabSize ? fPool.Slab(slabSize) : nullptr;
    for (size_t i = 0; i < size_t(words); ++i) {
        const TALWord::TContent c = contentOf(i);
        const size_t size = TALWord::BlockSize(c);
        fWords[i]->Assign(c, size ? slab : nullptr);
        slab += size;
    }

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
    const auto lessWord = [this](const TALWord* a, const TALWord* b) {
        return fCollator->Compare(a->TextRef(), b->TextRef()) < 0;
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
            const QByteArray entry = archive.Read(kEntryName);
            const QByteArrayView text = EntryBytes(entry, converted, hadMark);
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
