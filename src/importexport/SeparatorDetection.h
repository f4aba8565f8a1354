// Finds the field delimiter of a text list: the longest run of separator
// characters that nearly every line shares, by a generalized suffix tree over
// the lines, and guesses which column holds what.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// A generalized suffix tree that counts, per node, how many of the added
// strings pass through it.
class TSuffixTree {
public:
    TSuffixTree();
    void Clear();
    // Adds every suffix of the word; an empty word is ignored.
    void Add(const QString& word);
    int WordsCount() const { return fStringCount; }
    // The longest text found in at least CountNeeded of the added strings.
    QString GetLongestCommonSubstring(int countNeeded) const;
    // The same among texts that hold a separator character and are not one blank.
    QString GetLongestCommonSubstringSpecial(int countNeeded) const;
    // The longest run of separator characters in that special substring.
    QString GetLongestSeparator(int countNeeded) const;
    QString GetLongestPalindrome(const QString& original);
    QString LongestRepeatedSubstring() const;

private:
    struct TNode {
        QString Value;
        int Count = 0;
        int ScanIndex = 0;
        std::vector<int> Children;
    };
    int NewNode(const QString& value, int count);
    void Count(int node);
    void Insert(const QString& suffix);
    enum class TWalk { Common, Special, Repeated };
    QString Walk(int countNeeded, TWalk kind) const;
    std::vector<TNode> fNodes; // 0 is the root
    int fStringCount = 0;
};

bool IsSeparatorChar(QChar c);

// Lines the detection reads: all of fewer than 8, else the third to the
// third-last, at most up to the 500th line; each cut to its first characters,
// so that one very long line cannot make the detection take minutes.
constexpr int kSeparatorLineChars = 512;
// The proposed delimiter (empty: one phrase per line).
QString DetectLineSeparator(const QStringList& lines);

// Column layouts, the index of the format list.
enum TTextLayout { tlWholeLine = 0, tlAutotextFirst, tlTextFirst, tlDescTextAutotext, tlDescAutotextText };
int FieldCount(int layout);
// The layout the first line holding the delimiter (after its first character,
// with something after it) suggests; tlWholeLine without a delimiter.
int GuessTextLayout(const QStringList& lines, const QString& delimiter);

// Splits the lines into records of `fields` fields at `delimiter`. A field
// that begins with a double quote runs to its closing quote, across line
// breaks (joined with CR LF) and to the end of the text when it is never
// closed; doubled quotes inside stand for one. Text after the last field is
// ignored. One field: the line itself. onLine gets each record's first line
// index (progress); it may be empty.
struct TTextRecord {
    QStringList Fields;
    int Line = 0;
};
std::vector<TTextRecord> ReadTextRecords(const QStringList& lines, const QString& delimiter, int fields);

// The preview's fields of one line for a layout: before the first delimiter;
// for two fields the rest; for three, between the first and the last, and after
// the last. Empty when the line does not hold the delimiter after its first
// character with something after it.
QStringList PreviewFields(const QString& line, const QString& delimiter, int layout);
