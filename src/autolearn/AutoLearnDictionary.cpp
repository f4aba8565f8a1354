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
#include <QStringTokenizer>
#include <algorithm>

#include <sys/stat.h>

namespace vdk {

namespace {

const QString kFormatVersion = QStringLiteral("7.0.68");
const QByteArray kEntryName = QByteArrayLiteral("words.wdq");
const QString kSep = QStringLiteral("! !");
const QString kConnections = QStringLiteral(" <connections> ");
const QString kBackConnections = QStringLiteral(" <backconnections> ");
const QString kEnds = QStringLiteral(" <ends> ");
const QString kCorrect = QStringLiteral(" <correct> ");
const QString kCorrectedWords = QStringLiteral(" <correctedwords> ");
const QString kCorrections = QStringLiteral(" <corrections> ");
constexpr int kUtf8RedecodeFrom = 5001000;

int ToIntOr(QStringView text, int fallback)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : fallback;
}

bool IsReadOnlyFile(const QString& fileName)
{
    const QFileInfo info(fileName);
    return info.exists() && !(info.permissions() & QFileDevice::WriteOwner);
}

QString DecodeEntry(const QByteArray& bytes, bool& hadMark)
{
    hadMark = true;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(QByteArrayView(bytes).sliced(3));
    if (bytes.startsWith("\xFF\xFE")) {
        auto decode = QStringDecoder(QStringDecoder::Utf16LE);
        return decode(bytes.mid(2));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        auto decode = QStringDecoder(QStringDecoder::Utf16BE);
        return decode(bytes.mid(2));
    }
    hadMark = false;
    return AnsiToText(bytes);
}

// Link entries "target#count@age;" against a list of Size owners.
template <typename Add>
void ParseLinks(QStringView line, qsizetype size, const Add& add)
{
    for (QStringView entry : qTokenize(line, u';', Qt::SkipEmptyParts)) {
        const qsizetype hash = entry.indexOf(u'#');
        const qsizetype at = entry.indexOf(u'@');
        const int target = ToIntOr(hash >= 0 ? entry.left(hash) : entry, -1);
        if (target < 0 || target >= size)
            continue;
        const QStringView count = hash >= 0 ? (at > hash ? entry.mid(hash + 1, at - hash - 1) : entry.mid(hash + 1))
                                            : QStringView();
        const QStringView age = at >= 0 ? entry.mid(at + 1) : QStringView();
        add(target, ToIntOr(count, 1), ToIntOr(age, 0));
    }
}

bool ParseWordLine(QStringView line, QString& text, int& count, int& age)
{
    const qsizetype sep = line.indexOf(kSep);
    if (sep <= 0)
        return false;
    text = line.left(sep).toString();
    const QStringView rest = line.mid(sep + kSep.size());
    const qsizetype next = rest.indexOf(kSep);
    count = ToIntOr(next >= 0 ? rest.left(next) : rest, 1);
    age = next >= 0 ? ToIntOr(rest.mid(next + kSep.size()), 0) : 0;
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
    for (const auto& w : fWords)
        out += w->Text + kSep + QString::number(w->Count) + kSep + QString::number(w->Age) + crlf;
    out += kConnections + crlf;
    for (const auto& w : fWords) {
        // The age written with a link is its owner's: that is what readers expect.
        for (const TALConnection& l : w->Connections)
            out += QString::number(l.Word->Index) + u'#' + QString::number(l.Count) + u'@' + QString::number(w->Age)
                + u';';
        out += crlf;
    }
    out += kBackConnections + crlf;
    for (const auto& w : fWords) {
        for (size_t d = 0; d < w->BackWords.size(); ++d) {
            const TALContextRow row = w->BackWords[d];
            out += u'|';
            for (const TALWord* cell : row)
                out += u',' + QString::number(cell ? cell->Index : -1);
        }
        out += crlf;
    }
    out += kEnds + crlf;
    for (const auto& w : fWords) {
        for (size_t c = 0; c < w->SentenceEnds.size(); ++c)
            out += w->SentenceEnds[c] ? QLatin1String("-1,") : QLatin1String("0,");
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
    fWords.clear();
    fCorrections.clear();
    fLastWords.clear();
    fLastWordsBuffer.clear();
    // Views into the text: a dictionary of 100k words has half a million lines.
    QList<QStringView> lines = QStringView(text).split(u"\r\n");
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    qsizetype at = 0;
    const auto current = [&]() -> const QStringView* { return at < lines.size() ? &lines[at] : nullptr; };

    int version = 0;
    if (!lines.isEmpty()) {
        version = StrToVersion(3, lines.front().toString());
        if (version > 0)
            ++at;
    }
    if (version > ProgramVersion)
        return false;

    fWords.reserve(size_t(lines.size() / 4 + 100));
    const bool redecode = version >= kUtf8RedecodeFrom && version < StrToVersion(3, kFormatVersion);
    for (; current() && *current() != kConnections; ++at) {
        QString word;
        int count = 1, age = 0;
        if (!ParseWordLine(*current(), word, count, age))
            continue;
        if (redecode && !fRedecodeSkip)
            word = QString::fromUtf8(TextToAnsi(word));
        auto w = std::make_unique<TALWord>();
        w->Text = word;
        w->Count = count;
        w->Age = age;
        fWords.push_back(std::move(w));
    }
    const qsizetype words = qsizetype(fWords.size());

    if (current() && *current() == kConnections) {
        ++at;
        for (qsizetype i = 0; current() && *current() != kBackConnections; ++at, ++i) {
            if (i >= words)
                continue;
            TALWord* owner = fWords[size_t(i)].get();
            owner->Connections.reserve(size_t(current()->count(u';')));
            ParseLinks(*current(), words, [&](int target, int count, int age) {
                owner->Connections.push_back({fWords[size_t(target)].get(), count, age});
            });
        }
    }

    if (current() && *current() == kBackConnections) {
        ++at;
        std::vector<quint32> rowEnds;
        std::vector<TALWord*> cells;
        for (qsizetype i = 0; current() && *current() != kEnds && *current() != kCorrect; ++at, ++i) {
            if (i >= words)
                continue;
            TALWord* owner = fWords[size_t(i)].get();
            // Cells before the first row marker belong to no row and are dropped.
            rowEnds.clear();
            cells.clear();
            const auto addCell = [&](QStringView cell) {
                if (cell.isEmpty() || rowEnds.empty())
                    return;
                const int n = ToIntOr(cell, -1);
                cells.push_back(n >= 0 && n < words ? fWords[size_t(n)].get() : nullptr);
                rowEnds.back() = quint32(cells.size());
            };
            const QStringView line = *current();
            qsizetype cellStart = 0;
            for (qsizetype k = 0; k < line.size(); ++k) {
                const QChar c = line[k];
                if (c != u'|' && c != u',')
                    continue;
                addCell(line.mid(cellStart, k - cellStart));
                cellStart = k + 1;
                if (c == u'|')
                    rowEnds.push_back(quint32(cells.size()));
            }
            addCell(line.mid(cellStart));
            owner->BackWords.Assign(rowEnds, cells);
        }
    }
    while (current() && *current() != kEnds && *current() != kCorrectedWords)
        ++at;

    if (current() && *current() == kEnds) {
        ++at;
        for (qsizetype i = 0; current() && *current() != kCorrectedWords; ++at, ++i) {
            if (i >= words)
                continue;
            TALWord* owner = fWords[size_t(i)].get();
            const QList<QStringView> values = current()->split(u',', Qt::SkipEmptyParts);
            // A word that only ever started sentences has no rows but may still have ended one.
            const qsizetype n = owner->BackWords.empty() ? values.size()
                                                         : qsizetype(owner->BackWords.RowSize(0));
            owner->SentenceEnds.assign(size_t(n), false);
            for (qsizetype v = 0; v < n && v < values.size(); ++v) {
                const QStringView value = values[v].trimmed();
                bool ok = false;
                const int number = value.toInt(&ok);
                owner->SentenceEnds.Set(size_t(v), ok ? number != 0
                                                      : value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
            }
        }
    }

    if (current() && *current() == kCorrectedWords) {
        ++at;
        for (; current() && *current() != kCorrections; ++at) {
            QString word;
            int count = 1, age = 0;
            if (!ParseWordLine(*current(), word, count, age))
                continue;
            auto w = std::make_unique<TCorrectedWord>();
            w->Text = word;
            w->Count = count;
            w->Age = age;
            fCorrections.push_back(std::move(w));
        }
    }
    if (current() && *current() == kCorrections) {
        ++at;
        const qsizetype corrections = qsizetype(fCorrections.size());
        for (qsizetype i = 0; current(); ++at, ++i) {
            if (i >= corrections)
                continue;
            TCorrectedWord* owner = fCorrections[size_t(i)].get();
            ParseLinks(*current(), corrections, [&](int target, int count, int age) {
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
    const auto less = [this](const auto& a, const auto& b) { return fCollator->Compare(a->Text, b->Text) < 0; };
    if (!std::is_sorted(fWords.begin(), fWords.end(), less)) {
        std::stable_sort(fWords.begin(), fWords.end(), less);
        std::vector<TALWord*> duplicates;
        std::vector<std::unique_ptr<TALWord>> removed;
        for (size_t i = 1; i < fWords.size();) {
            if (fWords[i]->Text == fWords[i - 1]->Text) {
                duplicates.push_back(fWords[i].get());
                removed.push_back(std::move(fWords[i]));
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
            const QString text = DecodeEntry(archive.Read(kEntryName), hadMark);
            fRedecodeSkip = hadMark;
            ok = ReadDictionaryText(text);
            fRedecodeSkip = false;
            if (!ok)
                Log(QStringLiteral("The dictionary was written by a newer version and is not loaded"));
        } catch (const std::exception& e) {
            Log(QStringLiteral("Failed to load dictionary: %1").arg(QString::fromUtf8(e.what())));
            ok = false;
        }
    }
    if (!ok) {
        fWords.clear();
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
