// TAutoLearnEngine learns what the user types into a graph of words: each word
// (its text with the delimiter that ended it) links to the words that followed
// it and remembers the words that stood before it in each sentence it was
// typed in. It offers continuations of the sentence being typed and
// completions of the word being typed, keeps the user's typo corrections, and
// persists itself in the dictionary file (AutoLearnDictionary.cpp). Main thread only.
#pragma once

#include "autolearn/TextCollator.h"
#include "core/MappedBuffer.h"
#include "core/TextDelimiters.h"
#include "core/TextHelpers.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace vdk {

struct TALWord;
struct TCorrectedWord;
class TDictionaryLines;

// Learned words are named by 32-bit numbers in their links and contexts: a
// dictionary holds a dozen context cells per word, and pointers would make
// them twice the size. Every word record lives in one address range reserved
// for them, so a number turns into its word (and back) without a table.
// Number 0 is no word.
inline TALWord* AlWordAt(quint32 id);
inline quint32 AlWordId(const TALWord* word);

struct TALConnection {
    quint32 Target = 0;
    qint32 Count = 0;
    qint32 Age = 0;
    TALWord* Word() const { return AlWordAt(Target); }
};

// One row of a word's contexts: the words that stood that many places before
// it, one per context column (cells of 3 bytes each).
class TALContextRow {
public:
    TALContextRow(const uchar* cells, size_t size)
        : fCells(cells)
        , fSize(size)
    {
    }
    size_t size() const { return fSize; }
    bool empty() const { return fSize == 0; }
    TALWord* operator[](size_t column) const { return AlWordAt(CellId(fCells + 3 * column)); }
    TALWord* at(size_t column) const
    {
        if (column >= fSize)
            throw std::out_of_range("context column");
        return (*this)[column];
    }
    // Where TYPED stands in the row, or size() when nowhere.
    size_t Find(const TALWord* typed) const { return Find(AlWordId(typed), 0); }
    // The first column from FROM on that holds word number ID, or size().
    size_t Find(quint32 id, size_t from) const;
    std::vector<TALWord*> ToVector() const;
    friend bool operator==(const TALContextRow& a, const std::vector<TALWord*>& b) { return a.ToVector() == b; }
    static quint32 CellId(const uchar* cell) { return quint32(cell[0]) | quint32(cell[1]) << 8 | quint32(cell[2]) << 16; }

private:
    const uchar* fCells;
    size_t fSize;
};

// The rows of a word's contexts, each as long as its widest column so far (a view).
class TALContexts {
public:
    TALContexts() = default;
    // Row ends of WIDTH bytes each (1, 2 or 4).
    TALContexts(const uchar* cells, const void* rowEnds, size_t rows, unsigned width)
        : fCells(cells)
        , fRowEnds(rowEnds)
        , fRows(rows)
        , fWidth(width)
    {
    }
    size_t size() const { return fRows; }
    bool empty() const { return fRows == 0; }
    size_t RowEnd(size_t row) const
    {
        return fWidth == 1 ? static_cast<const quint8*>(fRowEnds)[row]
            : fWidth == 2  ? static_cast<const quint16*>(fRowEnds)[row]
                           : static_cast<const quint32*>(fRowEnds)[row];
    }
    size_t RowStart(size_t row) const { return row == 0 ? 0 : RowEnd(row - 1); }
    size_t RowSize(size_t row) const { return RowEnd(row) - RowStart(row); }
    TALContextRow operator[](size_t row) const { return {fCells + 3 * RowStart(row), RowSize(row)}; }
    TALContextRow at(size_t row) const
    {
        if (row >= fRows)
            throw std::out_of_range("context row");
        return (*this)[row];
    }
    TALContextRow front() const { return (*this)[0]; }
    // Cells past a row's end read as empty.
    TALWord* CellOrNull(size_t row, size_t column) const
    {
        return row < fRows && column < RowSize(row) ? (*this)[row][column] : nullptr;
    }
    size_t CellCount() const { return fRows == 0 ? 0 : RowEnd(fRows - 1); }
    // The word number in a cell, by its place among all the rows' cells.
    quint32 CellId(size_t index) const { return TALContextRow::CellId(fCells + 3 * index); }

private:
    const uchar* fCells = nullptr;
    const void* fRowEnds = nullptr;
    size_t fRows = 0;
    unsigned fWidth = 1;
};

// A word's text as it is kept: one byte a character when every character is
// Latin-1 (most words of most users), else UTF-16. A view: it is gone with
// the next change of its word.
class TALText {
public:
    TALText() = default;
    TALText(const char* latin1, qsizetype size)
        : fLatin1(latin1)
        , fSize(size)
    {
    }
    TALText(const QChar* utf16, qsizetype size)
        : fUtf16(utf16)
        , fSize(size)
    {
    }
    qsizetype size() const { return fSize; }
    bool startsWith(QStringView prefix) const
    {
        return fUtf16 ? QStringView(fUtf16, fSize).startsWith(prefix) : QLatin1StringView(fLatin1, fSize).startsWith(prefix);
    }
    bool operator==(QStringView other) const
    {
        return fUtf16 ? QStringView(fUtf16, fSize) == other : QLatin1StringView(fLatin1, fSize) == other;
    }
    bool operator==(const TALText& other) const { return *this == QStringView(other.ToString()); }
    void AppendTo(QString& to) const
    {
        if (fUtf16)
            to.append(fUtf16, fSize);
        else
            to.append(QLatin1StringView(fLatin1, fSize));
    }
    QString ToString() const
    {
        return fUtf16 ? QString(fUtf16, fSize) : QString::fromLatin1(fLatin1, fSize);
    }
    // The characters in the form they are kept in; null for the other form.
    const char* Latin1() const { return fLatin1; }
    const QChar* Utf16() const { return fUtf16; }

private:
    friend class TALWideText;
    const char* fLatin1 = nullptr;
    const QChar* fUtf16 = nullptr;
    qsizetype fSize = 0;
};

// A word's text as UTF-16 for the collator, which compares nothing else:
// the kept text itself, or widened into memory of its own that serves one
// comparison after another (a word of usual length never reaches the heap).
class TALWideText {
public:
    TALWideText() = default;
    TALWideText(const TALWideText&) = delete;
    TALWideText& operator=(const TALWideText&) = delete;
    // Valid until the next call.
    QStringView Of(const TALText& text);

private:
    char16_t fShort[64];
    QString fLong;
};

// A learned word. Its text, links, contexts and per-column sentence-end marks
// are packed in one block: as separate lists they cost more in headers and
// heap chunks than in content. Records are made and freed by their engine's
// word pool only.
struct TALWord {
    qint32 Count = 0;
    qint32 Age = 0;
    qint32 LastBackWord = -1;
    qint32 Index = 0;  // position in the list, only while the dictionary is written

    TALWord() = default;
    ~TALWord() { FreeBody(); }
    TALWord(const TALWord&) = delete;
    TALWord& operator=(const TALWord&) = delete;

    TALText TextView() const;
    // A copy of the text, to keep.
    QString Text() const { return TextView().ToString(); }

    // Links to the words that followed this one, in the order they were made.
    std::span<TALConnection> Connections();
    std::span<const TALConnection> Connections() const;
    void AddConnection(const TALConnection& link);
    template <typename Pred>
    void EraseConnections(Pred pred)
    {
        const std::span<TALConnection> links = Connections();
        const size_t kept = size_t(std::remove_if(links.begin(), links.end(), pred) - links.begin());
        if (kept != links.size())
            ShrinkConnections(kept);
    }

    // Row d, column c: the word that stood d + 1 places before this one in context c.
    TALContexts BackWords() const;
    // Adds empty rows up to ROWS and widens rows 0..ROWS-1 to COLUMNS with
    // empty cells; grows the sentence-end marks to ENDS in the same step.
    void GrowBackWords(size_t rows, size_t columns, size_t ends = 0);
    void SetBackWord(size_t row, size_t column, const TALWord* word);

    size_t SentenceEndCount() const;
    bool IsSentenceEnd(size_t column) const;
    void SetSentenceEnd(size_t column, bool value);
    // Grows the marks to N with false ones (never shrinks).
    void GrowSentenceEnds(size_t n);
    std::vector<bool> SentenceEnds() const;

    // What the dictionary reader hands over for a new word's whole block.
    struct TContent {
        QStringView Text;
        std::span<const TALConnection> Links;
        std::span<const quint32> RowEnds;
        std::span<const quint32> Cells;  // word numbers
        std::span<const uchar> Ends;  // non-zero: a sentence ended there
    };
    // Bytes a block for that content takes; builds it in PLACE when given
    // (memory the owner frees), else on the heap.
    static size_t BlockSize(const TContent& content);
    void Assign(const TContent& content, uchar* place = nullptr);
    // What the dictionary reader hands over for a new word's block, in the
    // forms it reads them in: each row's end among the word's cells, and the
    // cells as the block keeps them (3 bytes each, as many as the last row's end).
    struct TParts {
        TALText Text;
        std::span<const TALConnection> Links;
        std::span<const quint32> RowEnds;
        const uchar* Cells = nullptr;
        size_t Ends = 0;
        std::span<const quint32> SentenceEnds;  // columns below Ends where a sentence ended
    };
    static size_t BlockSize(const TParts& parts);
    void Build(const TParts& parts, uchar* place = nullptr);
    struct TFill {
        void* RowEnds = nullptr;
        uchar* Cells = nullptr;
        unsigned Width = 1;
        void RowEnd(size_t row, size_t end) const
        {
            if (Width == 1)
                static_cast<quint8*>(RowEnds)[row] = quint8(end);
            else if (Width == 2)
                static_cast<quint16*>(RowEnds)[row] = quint16(end);
            else
                static_cast<quint32*>(RowEnds)[row] = quint32(end);
        }
        void Cell(size_t index, quint32 id) const
        {
            uchar* at = Cells + 3 * index;
            at[0] = uchar(id);
            at[1] = uchar(id >> 8);
            at[2] = uchar(id >> 16);
        }
    };
    TFill Filler();
    void SetText(QStringView text);

private:
    struct TLayout;
    // The counts; the cells' only when asked (they cost a read further into the block).
    TLayout Layout(bool withCells = true) const;
    // The counts a block of that content takes.
    static TLayout LayoutOf(const TContent& content);
    static TLayout LayoutOf(const TParts& parts);
    void Rebuild(const TLayout& want, const std::vector<quint32>* rowWidths);
    bool GrowInPlace(const TLayout& want, const std::vector<quint32>* rowWidths);
    void ShrinkConnections(size_t kept);
    void FreeBody();
    uchar* Body() const { return reinterpret_cast<uchar*>(fBody & ~quintptr(7)); }

    // The block's address with its counts' width in the two low bits (0: 1
    // byte, 1: 2 bytes, 2: 4 bytes) and 4 when it is not on the heap of its own.
    quintptr fBody = 0;
};

extern TALWord* AlWordBase;

inline TALWord* AlWordAt(quint32 id)
{
    return id ? AlWordBase + id : nullptr;
}

inline quint32 AlWordId(const TALWord* word)
{
    return word ? quint32(word - AlWordBase) : 0;
}

// Word records for one engine, taken from the shared range in chunks.
class TALWordPool {
public:
    TALWordPool() = default;
    ~TALWordPool();
    TALWordPool(const TALWordPool&) = delete;
    TALWordPool& operator=(const TALWordPool&) = delete;
    TALWord* New();
    void Free(TALWord* word);
    // Blocks of words built in place by the dictionary reader, freed with the pool's last word.
    uchar* Slab(size_t bytes);
    void Swap(TALWordPool& other) noexcept;

private:
    void ReleaseIfEmpty();
    std::vector<quint32> fChunks;
    quint32 fFreeList = 0;
    size_t fLive = 0;
    std::vector<TMappedBuffer> fSlabs;
};

struct TALCorrection {
    TCorrectedWord* Word = nullptr;
    qint32 Count = 0;
    qint32 Age = 0;
};

struct TCorrectedWord {
    qint32 Count = 1;
    qint32 Age = 0;
    qint32 Index = 0;
    QString Text;
    std::vector<TALCorrection> RightStates;
};

// A suggestion with its score; lists are kept in ascending score order.
struct TSuggestion {
    QString Text;
    int Score = 0;
    bool operator==(const TSuggestion&) const = default;
};
using TSuggestionList = QList<TSuggestion>;

// A line of the diagnostic search and its code (0 offered, 1 bad word score,
// 2 low link count, 3 variance budget, 4 single child, 5 context, 6 too short, 7 nothing).
struct TSuggestionDebugLine {
    QString Text;
    int Code = 0;
    bool operator==(const TSuggestionDebugLine&) const = default;
};

// The text's words, the last one first, each with the delimiter that ended it;
// an unfinished last word is dropped.
QStringList SplitIntoWords(const QString& text);
QString StripWordDelimiters(const QString& text);
// A 32-bit integer once its word delimiters are gone (decimal, "$" or "0x" hexadecimal).
bool IsAlNumber(const QString& text);

class TAutoLearnEngine {
public:
    explicit TAutoLearnEngine(std::unique_ptr<TTextCollator> collator = MakeLocaleCollator());
    ~TAutoLearnEngine();
    TAutoLearnEngine(const TAutoLearnEngine&) = delete;
    TAutoLearnEngine& operator=(const TAutoLearnEngine&) = delete;

    // Events, fired synchronously when set; a handler must not destroy the engine.
    std::function<void(const QString& wrong, const QString& right, int count, bool& handled)> OnSuggestAutoCorrect;
    std::function<void(const QString& word, int index)> OnNewWord;
    std::function<void()> OnHistorySentence;
    std::function<void()> OnUpdateSentence;
    // Diagnostic lines; they never carry typed text.
    std::function<void(const QString& message)> OnLog;
    std::function<void()> OnStartSave, OnEndSave, OnStartLoad, OnEndLoad;

    // Settings; values out of range are ignored.
    void SetPrecision(int value);
    int Precision() const { return fPrecision; }
    void SetMaximumResultsCount(int value);
    int MaximumResultsCount() const { return fMaxResults; }
    void SetWordsVsSentences(int value);
    int WordsVsSentences() const { return fWvS; }
    void SetUsageVsLength(int value);
    int UsageVsLength() const { return fUvL; }
    void SetMaximumWordLife(int value);
    int MaximumWordLife() const { return fMaxWordLife; }
    void SetMaxCorrectionLife(int value);
    void SetMaxCorrections(int value);
    void SetMaximumSize(int value);
    int MaximumSize() const { return fMaxSize; }
    void SetAllowedApps(const QString& text);
    void SetDeclinedApps(const QString& text);
    QString AllowedApps() const { return fAllowedApps; }
    QString DeclinedApps() const { return fDeclineApps; }
    bool HasOnlyTitleAppRestrictions() const;

    bool RememberNumbers = true;
    bool DoCorrections = false;
    bool WordsOnly = false;
    bool BigSentence = true, SmallSentence = true, NumberSentence = true, SpecSentence = false;
    bool SingleContext = true;
    bool Active = true;
    bool IsReadOnly = false;
    int MinimumResultLength = 15;
    int MinimumWordResultLength = 5;
    QStringList IgnoreList;
    QStringList SingleBlockList;

    // Derived from the precision and the words-versus-sentences mode (read for tests and the monitor).
    int MaxVarScore() const { return fMaxVarScore; }
    int CheckBackCons() const { return fCheckBackCons; }
    int MaxResultCons() const { return fMaxResultCons; }
    int MinPartLength() const { return fMinPartLength; }
    int MinWrittenWords() const { return fMinWrittenWords; }
    int OneBackCheck() const { return fOneBackCheck; }
    bool SentenceMode() const { return fSentenceMode; }
    bool OneWordResults() const { return fOneWordResults; }
    bool DoSingleWords() const { return fDoSingleWords; }

    // The learned words in list order; the corrected words.
    int Count() const { return int(fWords.size()); }
    const TALWord* Word(int index) const { return fWords[size_t(index)]; }
    TALWord* FindWord(const QString& text) const;
    int CorrectionCount() const { return int(fCorrections.size()); }
    const TCorrectedWord* Correction(int index) const { return fCorrections[size_t(index)].get(); }
    TCorrectedWord* FindCorrection(const QString& text) const;
    bool Modified() const { return fModified; }
    QString Dictionary() const { return fFileName; }
    // The current sentence.
    int SentenceLength() const { return int(std::max(qsizetype(fLastWords.size()), fLastWordsBuffer.size())); }
    int KnownSentenceLength() const { return int(fLastWords.size()); }
    QString CurrentText() const;
    QString FirstWord() const { return fLastWordsBuffer.isEmpty() ? QString() : fLastWordsBuffer.front(); }
    QString LastWord() const { return fLastWordsBuffer.isEmpty() ? QString() : fLastWordsBuffer.back(); }
    QString TempLastWord() const { return fTempLastWord; }
    int CurWordScore() const { return fCurWordScore; }
    int CurConScore() const { return fCurConScore; }

    bool ActiveInApp(const QString& app, const QString& wndTitle) const;
    bool HasAppRules() const { return !fAllowedAppList.isEmpty() || !fDeclineAppList.isEmpty(); }
    void LearnWord(QString word, int increment);
    bool LearnBuffer(int increment, bool forceLearn);
    void ClearLastWords();
    void RemoveLastWord(bool doCorrect);
    // Words with the last one first, as SplitIntoWords gives them.
    void UpdateWords(const QStringList& words);
    bool IsSentenceStart(const QString& firstWord) const;
    static bool IsSentenceEnd(const QString& lastWord);
    bool IsIgnored(const QString& word) const;
    bool IsSingleBlocked(const QString& text) const;
    void IgnoreWord(const QString& text);
    void BlockSingleWord(const QString& text);
    void DeleteWord(int index);
    void DeleteWord(const QString& text);
    void DeleteSingleWordSuggestion(const QString& text);
    void DisconnectWords(const QString& a, const QString& b);
    void Clear(bool deleteFile);
    void ResetAge();
    void ResetScores();
    // One entry per word: the text (or "%s (%d)[%d]" with its count and age) and the count.
    QList<QPair<QString, int>> WordWideStrings(bool isDebug) const;
    // Runs the ageing of a new day (LoadFromFile does it when asked).
    void AgeWords();

    // Suggestion search.
    bool GetLastSuggestions(TSuggestionList& list, bool anyLength);
    bool GetLearnedTextWord(const QString& word, TSuggestionList& list, bool canAdd);
    void GetLearnedTextPart(const QString& part, TSuggestionList& list);
    void GetSuggestionsDebug(QList<TSuggestionDebugLine>& list);
    // The score of a path text (N: path words before the scored word).
    int ScoreSuggestion(int wordScore, int conScore, int n) const;

    // The dictionary file.
    void SaveToFile();
    void LoadFromFile(const QString& fileName, bool dateChanged);
    // Takes over the dictionary another engine loaded from a file (its words,
    // corrections, file name and state); this engine's settings stay, its
    // sentence starts anew, and `loaded` is left empty. Lets a worker read the
    // file into an engine of its own while this one serves the program.
    void TakeDictionary(TAutoLearnEngine& loaded);
    bool ToggleReadOnly(bool newValue);
    // The file could not be read: it is moved aside before anything is written at its path.
    bool LoadFailed() const { return fLoadFailed; }
    // The program version newer dictionaries are compared with (tests pretend other versions).
    int ProgramVersion = 0;
    // The dictionary as the text the archive holds (without byte-order mark).
    QString DictionaryText();
    // Replaces the content with the text of a dictionary; false when its version is newer than ours.
    bool ReadDictionaryText(const QString& text);

private:
    struct TSearchResult {
        bool Accepted = false;
        bool Rejected = false;
    };
    struct TSearch {
        std::vector<TALWord*> Path;
        int Variance = 0;
        bool AnyLength = false;
        TSuggestionList* List = nullptr;
        QList<TSuggestionDebugLine>* Debug = nullptr;
    };

    int IndexOf(const QString& text, bool& found) const;
    int CorrectionIndexOf(const QString& text, bool& found) const;
    void BufferWord(const QString& text);
    void AppendToSentence(TALWord* word, bool withText);
    void StrengthenLink(TALWord* from, TALWord* to, int increment);
    void LearnKnownWord(TALWord* word, int increment, bool withText);
    TALWord* AddNewWord(const QString& text, int increment);
    bool MarkSentenceEnd();
    void CheckCorrection(const QString& newWord);
    void RecordCorrection(QString right, QString wrong);
    TCorrectedWord* FindOrInsertCorrection(const QString& text);
    // Every other word forgets the removed ones, which are freed.
    void RemoveWords(const std::vector<TALWord*>& removed);
    void FreeAllWords();
    static void CleanContexts(TALWord* word, const std::vector<TALWord*>& sortedRemoved);
    void Log(const QString& message) const;
    static bool MatchesBlockList(const QStringList& list, const QString& word, bool stripEntries);

    bool PathContextMatches(const TALWord* x, const std::vector<TALWord*>& path, int& column) const;
    bool SingleWordContextMatches(const TALWord* x) const;
    TSearchResult SearchSuggestions(TALWord* x, const QString& text, int base, int wordScore, int conScore,
                                    bool startMode, TSearch& s);
    void SearchSuggestionsDebug(TALWord* x, const QString& text, int base, int wordScore, int conScore,
                                bool startMode, TSearch& s, bool& accepted, bool& rejected);
    static bool IsEndColumn(const TALWord* x, int column);
    void InsertSuggestion(TSuggestionList& list, const QString& text, int score, bool replaceOnTie) const;
    void AddWordCompletion(const TALWord* x, const QString& part, TSuggestionList& list) const;
    void ApplyPrecision();
    void RestoreOrder();
    void KeepFailedFileAside();
    // The dictionary text as UTF-8, read in place.
    bool ReadDictionaryBytes(QByteArrayView bytes);
    // The same from lines read as they come; TEXTBYTES is about the text's size.
    bool ReadDictionaryLines(TDictionaryLines& in, size_t textBytes);

    std::unique_ptr<TTextCollator> fCollator;
    int fPrecision = 1;
    int fMaxVarScore = 10, fCheckBackCons = 7, fMaxResultCons = 21, fMinPartLength = 3, fMinWrittenWords = 1,
        fOneBackCheck = 1;
    int fMaxResults = 5;
    int fWvS = 2;
    bool fSentenceMode = true, fOneWordResults = false, fDoSingleWords = true;
    int fUvL = 4;
    int fMaxWordLife = 14;
    int fMaxSize = 100000;
    int fMaxCorrectionLife = 3;
    int fMaxCorrections = 10000;
    bool fModified = false;
    bool fLoadFailed = false;
    bool fRedecodeSkip = false;  // the entry had a byte-order mark: its words are already Unicode
    TAppList fAllowedAppList, fDeclineAppList;
    QString fAllowedApps, fDeclineApps;
    int fCurWordScore = 0, fCurConScore = 0;
    QString fFileName;
    TALWordPool fPool;  // outlives fWords
    std::vector<TALWord*> fWords;
    std::vector<std::unique_ptr<TCorrectedWord>> fCorrections;
    std::vector<TALWord*> fLastWords;
    QStringList fLastWordsBuffer;
    QString fTempLastWord;
    mutable TALWideText fWide;  // a word's text widened for the collator
};

} // namespace vdk
