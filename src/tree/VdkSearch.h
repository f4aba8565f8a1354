// The phrase search: finds a text in the descriptions, abbreviations and
// plain texts of the items below a start node, or a hotkey, and walks the hits
// item by item and, inside an item, field by field and occurrence by
// occurrence. The program keeps one search at a time, shared by the quick
// search and find and replace. Positions are 1-based UTF-16 positions in the
// whole field; case is ignored per UTF-16 unit, so a hit's position and length
// are those of the original field and replacing cuts the right characters.
#pragma once

#include "controls/ExHotkeyEdit.h"
#include "data/DataObserver.h"

#include <QList>
#include <QString>

class TCustomVdkData;
class TVdkRootServices;

// The field of a hit: 0 none, 1 description, 2 autotext, 3 phrase text, 4 hotkey.
using TSearchType = int;
namespace vdksearch {
constexpr TSearchType stNone = 0, stDescription = 1, stAutotext = 2, stPhraseText = 3, stHotkey = 4;
// The set of searched fields: bit n for kind n; hotkey (16) is never combined with text kinds.
constexpr quint8 Bit(TSearchType kind) { return quint8(1u << kind); }
} // namespace vdksearch
using TVdkSearchTypes = quint8;

struct TSearchResult {
    TSearchType SearchType = vdksearch::stNone;
    int Position = 1;
    int Length = 0;
    TCustomVdkData* Data = nullptr;
    bool Replaced = false;
    bool operator==(const TSearchResult&) const = default;
};

class TVdkSearch : public TDataObserver {
public:
    // The characters that end a word.
    static const QString WordDelimiters;

    // root: the library whose freed items leave the hits (may be null in tests).
    explicit TVdkSearch(TVdkRootServices* root = nullptr);
    ~TVdkSearch() override;
    TVdkSearch(const TVdkSearch&) = delete;
    TVdkSearch& operator=(const TVdkSearch&) = delete;

    void StartPhraseSearch(const QString& Text, TExShortcut Hotkey, TCustomVdkData* StartNode, TVdkSearchTypes Types,
                           bool WholeWord, bool CaseSensitive, bool Exact, bool Recurse, bool Siblings,
                           TSearchResult& Result);
    void FindNextHit(bool Wrap, TSearchResult& Result);
    void FindPrevHit(bool Wrap, TSearchResult& Result);
    // The current hit of Item was replaced by ReplacementText.
    void UpdateHitAfterReplace(TCustomVdkData* Item, const QString& ReplacementText);
    // Ends the search; the options stay.
    void ResetPhraseSearch();

    int GetSearchHitCount() const { return int(fHits.size()); }
    TCustomVdkData* GetSearchHit(int Index) const;
    int GetWritableHitCount() const;
    bool IsSameSearch(const QString& Text, TExShortcut Hotkey, TVdkSearchTypes Types, bool WholeWord,
                      bool CaseSensitive, bool Exact, bool Recurse, bool Siblings) const;

    // Exact: the whole field; else an occurrence, with whole word one bounded by
    // the field's ends or WordDelimiters on both sides.
    static bool TextMatchesSearch(QStringView Field, QStringView Text, bool WholeWord, bool CaseSensitive, bool Exact);
    // The text of a field of the item; false when the item has no such field.
    static bool FieldText(TCustomVdkData* Item, TSearchType Kind, QString& Text);
    // Every occurrence the running search accepts, replaced from left to
    // right; inserted text is never searched again. The number replaced.
    int ReplaceAllInField(QString& Field, const QString& Replacement) const;
    TVdkSearchTypes Types() const { return fTypes; }
    bool IsHotkeySearch() const { return HotkeySearch(); }

    int SearchHitIndex = -1;
    TSearchResult LastHit;
    // The user agreed to make formatted phrases plain so that their text can
    // be replaced, and has answered that question; both hold for one search.
    bool ReplaceConvertAllowed = false;
    bool ReplaceConvertAsked = false;

    void NodeFreed(TCustomVdkData* node) override;

private:
    bool HotkeySearch() const { return fTypes == vdksearch::Bit(vdksearch::stHotkey); }
    void CollectSearchHits(TCustomVdkData* Node);
    bool ItemMatches(TCustomVdkData* Item) const;
    bool FindHitInItem(TCustomVdkData* Item, const TSearchResult& From, TSearchResult& Result) const;
    bool FindHitInItemBack(TCustomVdkData* Item, const TSearchResult& From, TSearchResult& Result) const;
    // The first acceptable occurrence at or after `from` (0-based), -1 when none.
    qsizetype FindForward(QStringView field, qsizetype from) const;
    // The last acceptable occurrence that ends at or before `end`, -1 when none.
    qsizetype FindBackward(QStringView field, qsizetype end) const;
    bool Bounded(QStringView field, qsizetype at) const;
    bool Equals(QStringView field) const;
    qsizetype IndexOf(QStringView field, qsizetype from) const;
    // The field holds the text (with whole word, bounded on both sides).
    bool Matches(QStringView field) const;

    TVdkRootServices* fRoot;
    QList<TCustomVdkData*> fHits;
    QString fText;
    QString fFolded;
    TExShortcut fHotkey = 0;
    TVdkSearchTypes fTypes = 0;
    bool fWholeWord = false, fCaseSensitive = false, fExact = false, fRecurse = false, fSiblings = false;
};
