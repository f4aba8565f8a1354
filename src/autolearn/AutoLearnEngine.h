// TAutoLearnEngine learns what the user types into a graph of words: each word
// (its text with the delimiter that ended it) links to the words that followed
// it and remembers the words that stood before it in each sentence it was
// typed in. It offers continuations of the sentence being typed and
// completions of the word being typed, keeps the user's typo corrections, and
// persists itself in the dictionary file (AutoLearnDictionary.cpp). Main thread only.
#pragma once

#include "autolearn/TextCollator.h"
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

struct TALConnection {
    TALWord* Word = nullptr;
    qint32 Count = 0;
    qint32 Age = 0;
};

// A list of plain records in one heap block with its size in front: eight
// bytes in its owner instead of a vector's twenty-four, most words having one or two links.
template <typename T>
class TCompactList {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    TCompactList() = default;
    ~TCompactList() { std::free(fBlock); }
    TCompactList(const TCompactList&) = delete;
    TCompactList& operator=(const TCompactList&) = delete;

    size_t size() const { return fBlock ? fBlock->Size : 0; }
    bool empty() const { return size() == 0; }
    T* begin() { return fBlock ? Items() : nullptr; }
    T* end() { return begin() + size(); }
    const T* begin() const { return fBlock ? Items() : nullptr; }
    const T* end() const { return begin() + size(); }
    T& operator[](size_t i) { return Items()[i]; }
    const T& operator[](size_t i) const { return Items()[i]; }
    T& at(size_t i)
    {
        if (i >= size())
            throw std::out_of_range("compact list");
        return Items()[i];
    }
    const T& at(size_t i) const { return const_cast<TCompactList*>(this)->at(i); }
    void reserve(size_t n)
    {
        if (n <= Capacity())
            return;
        auto* block = static_cast<TBlock*>(std::realloc(fBlock, sizeof(TBlock) + n * sizeof(T)));
        if (!block)
            throw std::bad_alloc();
        if (!fBlock)
            block->Size = 0;
        block->Capacity = quint32(n);
        fBlock = block;
    }
    void push_back(const T& item)
    {
        if (size() == Capacity())
            reserve(std::max<size_t>(2, size() + size() / 2 + 1));
        Items()[fBlock->Size++] = item;
    }
    template <typename Pred>
    void EraseIf(Pred pred)
    {
        if (!fBlock)
            return;
        fBlock->Size = quint32(std::remove_if(begin(), end(), pred) - begin());
    }

private:
    struct TBlock {
        quint32 Size;
        quint32 Capacity;
    };
    size_t Capacity() const { return fBlock ? fBlock->Capacity : 0; }
    T* Items() const { return reinterpret_cast<T*>(fBlock + 1); }
    TBlock* fBlock = nullptr;
};

// One row of a word's contexts; compares with a plain list for readers and tests.
class TALContextRow : public std::span<TALWord* const> {
public:
    using std::span<TALWord* const>::span;
    TALWord* at(size_t column) const
    {
        if (column >= size())
            throw std::out_of_range("context column");
        return (*this)[column];
    }
    friend bool operator==(TALContextRow a, const std::vector<TALWord*>& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
};

// The rows of a word's contexts, each as long as its widest column so far.
// A dictionary holds five rows and a dozen cells for the average word: as
// separate lists they cost three times their cells in headers and heap
// chunks, so the rows live one after another in a single block.
class TALContexts {
public:
    TALContexts() = default;
    ~TALContexts() { std::free(fBlock); }
    TALContexts(const TALContexts&) = delete;
    TALContexts& operator=(const TALContexts&) = delete;

    size_t size() const { return fBlock ? fBlock->Rows : 0; }
    bool empty() const { return size() == 0; }
    TALContextRow operator[](size_t row) const { return {Cells() + RowStart(row), RowSize(row)}; }
    TALContextRow at(size_t row) const;
    TALContextRow front() const { return (*this)[0]; }
    size_t RowSize(size_t row) const { return RowEnds()[row] - RowStart(row); }
    TALWord*& Cell(size_t row, size_t column) { return Cells()[RowStart(row) + column]; }
    // Cells past a row's end read as empty.
    TALWord* CellOrNull(size_t row, size_t column) const
    {
        return row < size() && column < RowSize(row) ? Cells()[RowStart(row) + column] : nullptr;
    }
    size_t CellCount() const { return fBlock ? fBlock->CellCount : 0; }

    // Adds empty rows up to ROWS; widens ROW to COLUMNS with empty cells.
    void GrowRows(size_t rows);
    void GrowRow(size_t row, size_t columns);
    // Replaces the whole content: rowEnds[d] is where row d ends in cells.
    void Assign(const std::vector<quint32>& rowEnds, const std::vector<TALWord*>& cells);
    void Clear();

private:
    struct TBlock {
        quint32 Rows = 0, RowCapacity = 0, CellCount = 0, CellCapacity = 0;
    };
    TALWord** Cells() const { return reinterpret_cast<TALWord**>(fBlock + 1); }
    quint32* RowEnds() const { return reinterpret_cast<quint32*>(Cells() + fBlock->CellCapacity); }
    size_t RowStart(size_t row) const { return row == 0 ? 0 : RowEnds()[row - 1]; }
    void Reserve(size_t rows, size_t cells);

    TBlock* fBlock = nullptr;
};

// A word's per-column sentence-end marks; up to 64 columns need no heap.
class TALFlags {
public:
    TALFlags() = default;
    ~TALFlags() { if (fSize > kInline) delete[] fHeap; }
    TALFlags(const TALFlags&) = delete;
    TALFlags& operator=(const TALFlags&) = delete;

    size_t size() const { return fSize; }
    bool empty() const { return fSize == 0; }
    bool operator[](size_t i) const { return (Words()[i / 64] >> (i % 64)) & 1u; }
    void Set(size_t i, bool value)
    {
        quint64& w = Words()[i / 64];
        w = value ? w | (quint64(1) << (i % 64)) : w & ~(quint64(1) << (i % 64));
    }
    // Grows to N with false marks (never shrinks).
    void resize(size_t n, bool value = false);
    // N false marks.
    void assign(size_t n, bool value);
    friend bool operator==(const TALFlags& a, const std::vector<bool>& b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < b.size(); ++i)
            if (a[i] != b[i])
                return false;
        return true;
    }
    std::vector<bool> ToVector() const;

private:
    static constexpr quint32 kInline = 64;
    quint64* Words() { return fSize > kInline ? fHeap : &fInline; }
    const quint64* Words() const { return fSize > kInline ? fHeap : &fInline; }
    quint32 fSize = 0;
    union {
        quint64 fInline = 0;
        quint64* fHeap;
    };
};

struct TALWord {
    qint32 Count = 0;
    qint32 Age = 0;
    qint32 LastBackWord = -1;
    qint32 Index = 0;  // position in the list, only while the dictionary is written
    QString Text;
    TCompactList<TALConnection> Connections;  // in the order they were made
    // Row d, column c: the word that stood d + 1 places before this one in context c.
    TALContexts BackWords;
    TALFlags SentenceEnds;  // per context column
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

// The word delimiters (" .;!?" and tab, CR, LF) and the sentence delimiters (the same without the blank).
extern const QString AlWordDelimiters;
extern const QString AlSentenceDelimiters;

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
    const TALWord* Word(int index) const { return fWords[size_t(index)].get(); }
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
    void RemoveWords(const std::vector<TALWord*>& removed);
    static void CleanContexts(TALWord* word, const std::vector<TALWord*>& sortedRemoved);
    void Log(const QString& message) const;
    static bool MatchesBlockList(const QStringList& list, const QString& word, bool stripEntries);

    bool PathContextMatches(const TALWord* x, const std::vector<TALWord*>& path, int& column) const;
    bool MatchContextColumn(const TALWord* x, int column, const std::vector<TALWord*>& q, size_t startRow,
                            bool endCheck) const;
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
    std::vector<std::unique_ptr<TALWord>> fWords;
    std::vector<std::unique_ptr<TCorrectedWord>> fCorrections;
    std::vector<TALWord*> fLastWords;
    QStringList fLastWordsBuffer;
    QString fTempLastWord;
};

} // namespace vdk
