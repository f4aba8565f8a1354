/*
 * Searches a tree of items in two stages. StartPhraseSearch stores the options and gathers the
 * matching items in fHits, in tree order; FindNextHit and FindPrevHit then look for positions
 * inside the item at SearchHitIndex, going on from LastHit, and move to a neighbouring item when
 * it has no more. When case is ignored, the needle is folded once into fFolded and the fields are
 * folded during the comparison. The search observes the library root, so a freed item also leaves
 * fHits and LastHit.
 */
#include "tree/VdkSearch.h"

#include "data/CustomVdkFolder.h"
#include "data/RootServices.h"
#include "data/VdkPhrase.h"
#include "storage/ExtendedFile.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <vector>

using namespace vdksearch;

namespace {

// Case folding one UTF-16 unit at a time keeps every position of the field.
struct TLatinFold {
    char16_t table[256];
    TLatinFold()
    {
        for (int c = 0; c < 256; ++c)
            table[c] = QChar(char16_t(c)).toCaseFolded().unicode();
    }
};
const TLatinFold kLatinFold;

// Folds one unit to exactly one unit: "ß" stays one unit instead of becoming "ss", and halves of
// surrogate pairs stay as they are.
inline char16_t FoldUnit(char16_t c)
{
    if (c < 256)
        return kLatinFold.table[c];
    return QChar(c).toCaseFolded().unicode();
}

QString Fold(QStringView text)
{
    QString folded(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        folded[i] = QChar(FoldUnit(text[i].unicode()));
    return folded;
}

// The caller guarantees that folded.size() units can be read from s; folded must already have gone
// through Fold, since only s is folded here.
bool FoldedAt(const char16_t* s, QStringView folded)
{
    for (qsizetype k = 0; k < folded.size(); ++k)
        if (FoldUnit(s[k]) != folded[k].unicode())
            return false;
    return true;
}

// A cheap test before FoldedAt. An ASCII unit can only match as one of the two given forms, but a
// unit from 0x80 up may fold to an ASCII letter, as the Kelvin sign U+212A folds to "k", so it is
// folded for real.
bool FoldedFirst(char16_t c, char16_t first, char16_t upper)
{
    return c == first || c == upper || (c >= 0x80 && FoldUnit(c) == first);
}

char16_t UpperAscii(char16_t c)
{
    return c >= 'a' && c <= 'z' ? char16_t(c - 32) : c;
}

// Occurrences of a folded needle in a field, case ignored.
qsizetype FoldedIndexOf(QStringView field, QStringView folded, qsizetype from)
{
    // The last start at which the needle still fits. It is negative when the field is shorter than
    // the needle, and then neither loop below runs.
    const qsizetype last = field.size() - folded.size();
    if (folded.isEmpty())
        return from <= field.size() ? from : -1;
    const char16_t* s = field.utf16();
    const char16_t first = folded[0].unicode(), upper = UpperAscii(first);
    qsizetype i = std::max<qsizetype>(from, 0);
#ifdef __SSE2__
    // Eight units at a time: only the first unit's two forms and non-ASCII
    // units, which may fold to it, need a closer look.
    const __m128i vFirst = _mm_set1_epi16(short(first)), vUpper = _mm_set1_epi16(short(upper));
    const __m128i vHigh = _mm_set1_epi16(short(0xFF80)), vZero = _mm_setzero_si128();
    // All eight starts must be at most last, which keeps both the load and each FoldedAt inside
    // the field. With 20 units and a needle of 3, last is 17: the blocks at 0 and 8 run, and
    // starts 16 and 17 are left to the loop below.
    for (; i + 8 <= last + 1; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i hit = _mm_or_si128(_mm_cmpeq_epi16(v, vFirst), _mm_cmpeq_epi16(v, vUpper));
        const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(v, vHigh), vZero);
        // The byte mask has two bits per unit, set for a hit or a non-ASCII unit. Unit 3 sets bits
        // 6 and 7: counting trailing zeros gives 6, halved 3, and both bits are cleared before the
        // next candidate. Taking the lowest bit first keeps the result the leftmost occurrence.
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_or_si128(hit, _mm_xor_si128(ascii, _mm_set1_epi16(-1)))));
        while (mask) {
            const qsizetype k = i + qsizetype(__builtin_ctz(mask) / 2);
            if (FoldedFirst(s[k], first, upper) && FoldedAt(s + k, folded))
                return k;
            mask &= ~(3u << (__builtin_ctz(mask) & ~1));
        }
    }
#endif
    // Tests the starts that no longer fill a block of eight, or all of them when built without
    // SSE2.
    for (; i <= last; ++i)
        if (FoldedFirst(s[i], first, upper) && FoldedAt(s + i, folded))
            return i;
    return -1;
}

// Here from is the highest start allowed, not an end; it is lowered to the last start where the
// needle fits, so FoldedAt stays inside the field.
qsizetype FoldedLastIndexOf(QStringView field, QStringView folded, qsizetype from)
{
    if (folded.isEmpty())
        return from;
    const char16_t* s = field.utf16();
    const char16_t first = folded[0].unicode(), upper = UpperAscii(first);
    for (qsizetype i = std::min(from, field.size() - folded.size()); i >= 0; --i)
        if (FoldedFirst(s[i], first, upper) && FoldedAt(s + i, folded))
            return i;
    return -1;
}

bool FoldedEquals(QStringView field, QStringView folded)
{
    // The sizes are compared first, which also keeps FoldedAt from reading past the field.
    return field.size() == folded.size() && FoldedAt(field.utf16(), folded);
}

} // namespace

// The length is passed because the first delimiter is the NUL character, which would otherwise end
// the string at once. Hyphen and underscore are not in the set, so "foo" is no whole word in
// "foo-bar", while the apostrophe makes "don" one in "don't".
const QString TVdkSearch::WordDelimiters = QString::fromUtf16(u"\0\t\n\r \"'<{[(>}]).,?!:;|", 22);

TVdkSearch::TVdkSearch(TVdkRootServices* root) : fRoot(root)
{
    if (fRoot)
        fRoot->AddObserver(this);
}

// The root is used once more here, so it has to outlive the search.
TVdkSearch::~TVdkSearch()
{
    if (fRoot)
        fRoot->RemoveObserver(this);
}

// Text is written only when the result is true. A hotkey has no text, so that kind gives false
// like an unknown one.
bool TVdkSearch::FieldText(TCustomVdkData* Item, TSearchType Kind, QString& Text)
{
    switch (Kind) {
    case stDescription:
        if (Item->DataType() == vdkdt::MainFile)
            return false;
        Text = Item->Description();
        return true;
    case stAutotext:
        if (auto* data = dynamic_cast<TVdkData*>(Item)) {
            Text = data->Autotext();
            return true;
        }
        return false;
    case stPhraseText:
        if (auto* phrase = dynamic_cast<TVdkPhrase*>(Item)) {
            Text = phrase->GetPlainText(false);
            return true;
        }
        return false;
    default:
        return false;
    }
}

// Takes all options as arguments and leaves a running search alone. An empty Text matches only
// with Exact, and then only an empty field.
bool TVdkSearch::TextMatchesSearch(QStringView Field, QStringView Text, bool WholeWord, bool CaseSensitive, bool Exact)
{
    const QString folded = CaseSensitive ? QString() : Fold(Text);
    if (Exact)
        return CaseSensitive ? Field == Text : FoldedEquals(Field, folded);
    if (Text.isEmpty())
        return false;
    for (qsizetype from = 0;;) {
        const qsizetype at = CaseSensitive ? Field.indexOf(Text, from) : FoldedIndexOf(Field, folded, from);
        if (at < 0)
            return false;
        if (!WholeWord)
            return true;
        const bool before = at == 0 || WordDelimiters.contains(Field[at - 1]);
        const qsizetype end = at + Text.size();
        const bool after = end >= Field.size() || WordDelimiters.contains(Field[end]);
        if (before && after)
            return true;
        from = end;
    }
}

bool TVdkSearch::Bounded(QStringView field, qsizetype at) const
{
    if (!fWholeWord)
        return true;
    const qsizetype end = at + fText.size();
    return (at == 0 || WordDelimiters.contains(field[at - 1]))
           && (end >= field.size() || WordDelimiters.contains(field[end]));
}

bool TVdkSearch::Equals(QStringView field) const
{
    return fCaseSensitive ? field == fText : FoldedEquals(field, fFolded);
}

// Both branches give positions in the original field, because folding never changes the number of
// units.
qsizetype TVdkSearch::IndexOf(QStringView field, qsizetype from) const
{
    return fCaseSensitive ? field.indexOf(fText, from) : FoldedIndexOf(field, fFolded, from);
}

bool TVdkSearch::Matches(QStringView field) const
{
    if (fExact)
        return Equals(field);
    if (fText.isEmpty())
        return false;
    for (qsizetype from = 0;;) {
        const qsizetype at = IndexOf(field, from);
        if (at < 0)
            return false;
        if (Bounded(field, at))
            return true;
        from = at + fText.size();
    }
}

qsizetype TVdkSearch::FindForward(QStringView field, qsizetype from) const
{
    // An exact hit covers the whole field, so only a search from its start can succeed; going on
    // behind such a hit ends with -1.
    if (fExact)
        return from == 0 && Equals(field) ? 0 : -1;
    while (from <= field.size()) {
        const qsizetype at = IndexOf(field, from);
        if (at < 0)
            return -1;
        if (Bounded(field, at))
            return at;
        from = at + fText.size();
    }
    return -1;
}

qsizetype TVdkSearch::FindBackward(QStringView field, qsizetype end) const
{
    if (fExact)
        return end == field.size() && Equals(field) ? 0 : -1;
    // Keeps the highest start, end minus the text's length, from going below 0.
    while (end >= fText.size()) {
        const qsizetype at = fCaseSensitive ? field.left(end).lastIndexOf(fText, end - fText.size())
                                            : FoldedLastIndexOf(field.left(end), fFolded, end - fText.size());
        if (at < 0)
            return -1;
        // Bounded gets the whole field and not the part cut at end, so the character right behind
        // the occurrence still decides whether the word ends there.
        if (Bounded(field, at))
            return at;
        end = at;
    }
    return -1;
}

// Stops at the first field that matches; the plain text of a phrase is fetched only when the other
// selected fields did not match.
bool TVdkSearch::ItemMatches(TCustomVdkData* Item) const
{
    // The same fields as FieldText, read in place.
    if ((fTypes & Bit(stDescription)) && Item->DataType() != vdkdt::MainFile && Matches(Item->Description()))
        return true;
    auto* data = dynamic_cast<TVdkData*>(Item);
    if ((fTypes & Bit(stAutotext)) && data && Matches(data->Autotext()))
        return true;
    if ((fTypes & Bit(stHotkey)) && data && data->Hotkey() == fHotkey)
        return true;
    if (fTypes & Bit(stPhraseText))
        if (auto* phrase = dynamic_cast<TVdkPhrase*>(Item))
            return Matches(phrase->GetPlainText(false));
    return false;
}

void TVdkSearch::CollectSearchHits(TCustomVdkData* Node)
{
    if (!Node)
        return;
    if (!(fTypes & Bit(stHotkey)) && fText.isEmpty())
        return;
    // Hotkey 0 would match each item whose Hotkey() is 0.
    if (HotkeySearch() && fHotkey == 0)
        return;
    // Where each enclosing level goes on after a folder's contents: our own stack, in the
    // order a recursive walk would take, as libraries may nest deeper than the thread's stack.
    std::vector<TCustomVdkData*> resume;
    TCustomVdkData* item = Node;
    // A null item means that a level is finished, and the walk goes on with the last entry pushed.
    // With recursion and siblings on, folder A holding A1 and A2, followed by B, gives A, A1, A2,
    // B: B is pushed on entering A and popped after A2. Entries may be null themselves, when a
    // folder was the last of its level; then the next one is popped.
    while (item || !resume.empty()) {
        if (!item) {
            item = resume.back();
            resume.pop_back();
            continue;
        }
        TCustomVdkData* next = fSiblings ? item->NextData() : nullptr;
        if (ItemMatches(item))
            fHits.append(item);
        if (fRecurse && item->IsFolder()) {
            auto* ext = vdk::FileAt<TExtendedFile>(item);
            // what was inserted lately is not part of the library
            const bool lastUsed = ext && ext->ExType() == vdkext::LastUsed;
            // The folder itself was tested above and may be a hit; only its contents are passed
            // over.
            if (TCustomVdkData* child = lastUsed ? nullptr : item->AsFolder()->FirstChild()) {
                resume.push_back(next);
                item = child;
                continue;
            }
        }
        item = next;
    }
}

void TVdkSearch::StartPhraseSearch(const QString& Text, TExShortcut Hotkey, TCustomVdkData* StartNode,
                                   TVdkSearchTypes Types, bool WholeWord, bool CaseSensitive, bool Exact,
                                   bool Recurse, bool Siblings, TSearchResult& Result)
{
    // Clears the old hits first; the options must then be set before CollectSearchHits, which
    // reads them from the fields.
    ResetPhraseSearch();
    Result = TSearchResult();
    fText = Text;
    fFolded = Fold(Text);
    fHotkey = Hotkey;
    fTypes = Types;
    fWholeWord = WholeWord;
    fCaseSensitive = CaseSensitive;
    fExact = Exact;
    fRecurse = Recurse;
    fSiblings = Siblings;
    CollectSearchHits(StartNode);
    // Runs from the end so that removing an item does not shift those still to be checked.
    for (qsizetype i = fHits.size() - 1; i >= 0; --i)
        if (!fHits[i]->CheckCanRead())
            fHits.removeAt(i);
    if (!fHits.isEmpty())
        FindNextHit(true, Result);
}

// Looks in the field of From behind its hit, then in the later kinds from their start. A default
// From has kind stNone, so each selected field is searched from the beginning.
bool TVdkSearch::FindHitInItem(TCustomVdkData* Item, const TSearchResult& From, TSearchResult& Result) const
{
    for (TSearchType kind = From.SearchType; kind <= stPhraseText; ++kind) {
        QString field;
        if (!(fTypes & Bit(kind)) || !FieldText(Item, kind, field))
            continue;
        // Position is 1-based: a hit at 5 with length 3 covers offsets 4 to 6, so the search goes
        // on at 5 - 1 + 3 = 7.
        const qsizetype from = kind == From.SearchType ? From.Position - 1 + From.Length : 0;
        // The field is read anew on each step and may have become shorter than the remembered
        // position.
        if (from < 0 || from > field.size())
            continue;
        const qsizetype at = FindForward(field, from);
        if (at < 0)
            continue;
        Result = {kind, int(at) + 1, int(fText.size()), Item, false};
        return true;
    }
    return false;
}

bool TVdkSearch::FindHitInItemBack(TCustomVdkData* Item, const TSearchResult& From, TSearchResult& Result) const
{
    // Starting at stHotkey for an empty From means that no text kind equals From.SearchType, so
    // each field is searched from its end.
    const TSearchType first = From.SearchType == stNone ? stHotkey : From.SearchType;
    for (TSearchType kind = first; kind >= stDescription; --kind) {
        QString field;
        if (!(fTypes & Bit(kind)) || kind == stHotkey || !FieldText(Item, kind, field))
            continue;
        // The new occurrence must end where the old one begins: for a hit at position 5, at offset
        // 4 or before.
        const qsizetype end = kind == From.SearchType ? From.Position - 1 : field.size();
        if (end < 0 || end > field.size())
            continue;
        const qsizetype at = FindBackward(field, end);
        if (at < 0)
            continue;
        Result = {kind, int(at) + 1, int(fText.size()), Item, false};
        return true;
    }
    return false;
}

void TVdkSearch::FindNextHit(bool Wrap, TSearchResult& Result)
{
    Result = TSearchResult();
    if (fHits.isEmpty())
        return;
    bool found = false;
    // A hotkey hit has no place inside the item, so each step of a hotkey search goes to another
    // item.
    if (SearchHitIndex >= 0 && SearchHitIndex < fHits.size() && !HotkeySearch())
        found = FindHitInItem(fHits[SearchHitIndex], LastHit, Result);
    if (!found) {
        int index = SearchHitIndex + 1;
        if (index >= fHits.size()) {
            // Returns an empty Result but keeps SearchHitIndex and LastHit, so a step back still
            // starts from the current hit.
            if (!Wrap)
                return;
            index = 0;
        }
        SearchHitIndex = index;
        LastHit = TSearchResult();
        if (HotkeySearch())
            Result = {stHotkey, 1, 0, fHits[index], false};
        else
            FindHitInItem(fHits[index], TSearchResult(), Result);
    }
    LastHit = Result;
}

void TVdkSearch::FindPrevHit(bool Wrap, TSearchResult& Result)
{
    Result = TSearchResult();
    if (fHits.isEmpty())
        return;
    bool found = false;
    if (SearchHitIndex >= 0 && SearchHitIndex < fHits.size() && !HotkeySearch())
        found = FindHitInItemBack(fHits[SearchHitIndex], LastHit, Result);
    if (!found) {
        int index = SearchHitIndex - 1;
        // With no current hit SearchHitIndex is -1 and index becomes -2, so a wrapping search
        // starts at the last item.
        if (index < 0 || index >= fHits.size()) {
            if (!Wrap)
                return;
            index = int(fHits.size()) - 1;
        }
        SearchHitIndex = index;
        LastHit = TSearchResult();
        if (HotkeySearch())
            Result = {stHotkey, 1, 0, fHits[index], false};
        else
            FindHitInItemBack(fHits[index], TSearchResult(), Result);
    }
    LastHit = Result;
}

// Must be called after the item has its new text, because FindHitInItem reads the fields as they
// are now.
void TVdkSearch::UpdateHitAfterReplace(TCustomVdkData* Item, const QString& ReplacementText)
{
    const int index = int(fHits.indexOf(Item));
    if (index < 0)
        return;
    const bool current = index == SearchHitIndex;
    if (HotkeySearch()) {
        if (current) {
            LastHit = TSearchResult();
            // With hits A, B, C and B current, the index becomes 0; once B is removed, the next
            // step shows C at index 1.
            SearchHitIndex = index - 1;
        } else if (index < SearchHitIndex) {
            --SearchHitIndex;
        }
        fHits.removeAt(index);
        return;
    }
    // Moves the hit so that Position - 1 + Length is the end of the inserted text. A hit at 5 with
    // length 3 replaced by 5 characters gets position 7, and the search goes on at 7 - 1 + 3 = 9,
    // which is 4 + 5. The inserted text is therefore not found again.
    if (current && LastHit.Data == Item)
        LastHit.Position = LastHit.Position - LastHit.Length + int(ReplacementText.size());
    TSearchResult scratch;
    const TSearchResult from = current && LastHit.Data == Item ? LastHit : TSearchResult();
    // The item stays a hit while another occurrence is ahead; scratch only answers that question,
    // and LastHit is not moved to it.
    if (FindHitInItem(Item, from, scratch))
        return;
    fHits.removeAt(index);
    if (current) {
        LastHit = TSearchResult();
        // The walk goes on with the item that moved into its place.
        --SearchHitIndex;
    } else if (index < SearchHitIndex) {
        --SearchHitIndex;
    }
}

void TVdkSearch::ResetPhraseSearch()
{
    fHits.clear();
    // Stands before the first hit, so that FindNextHit begins with index 0.
    SearchHitIndex = -1;
    LastHit = TSearchResult();
    ReplaceConvertAllowed = false;
    ReplaceConvertAsked = false;
}

TCustomVdkData* TVdkSearch::GetSearchHit(int Index) const
{
    return Index >= 0 && Index < fHits.size() ? fHits[Index] : nullptr;
}

int TVdkSearch::ReplaceAllInField(QString& Field, const QString& Replacement) const
{
    if (fText.isEmpty())
        return 0;
    QString out;
    int count = 0;
    qsizetype from = 0;
    // Field stays unchanged until the end, so word boundaries are judged by the original text.
    // Replacing "ab" by "abab" in "abxab" finds offsets 0 and 3, copies the "x" between them and
    // gives "ababxabab" with a count of 2.
    while (from <= Field.size()) {
        const qsizetype at = FindForward(Field, from);
        if (at < 0)
            break;
        out += QStringView(Field).mid(from, at - from);
        out += Replacement;
        from = at + fText.size();
        ++count;
        if (fExact)
            break;
    }
    if (count == 0)
        return 0;
    out += QStringView(Field).mid(from);
    Field = out;
    return count;
}

int TVdkSearch::GetWritableHitCount() const
{
    int count = 0;
    for (TCustomVdkData* item : fHits)
        if (item->CheckCanChange(false, false))
            ++count;
    return count;
}

// The start node is not compared, so the same options from another folder count as the same
// search. Text is compared with case even when the search ignores it.
bool TVdkSearch::IsSameSearch(const QString& Text, TExShortcut Hotkey, TVdkSearchTypes Types, bool WholeWord,
                              bool CaseSensitive, bool Exact, bool Recurse, bool Siblings) const
{
    return Text == fText && Hotkey == fHotkey && Types == fTypes && WholeWord == fWholeWord
           && CaseSensitive == fCaseSensitive && Exact == fExact && Recurse == fRecurse && Siblings == fSiblings;
}

// Compares node only as a pointer and never reads through it.
void TVdkSearch::NodeFreed(TCustomVdkData* node)
{
    const int index = int(fHits.indexOf(node));
    if (LastHit.Data == node)
        LastHit = TSearchResult();
    if (index < 0)
        return;
    fHits.removeAt(index);
    // The index follows the hits that move up: with the current one at 3, freeing hit 1 makes it
    // 2.
    if (index <= SearchHitIndex)
        --SearchHitIndex;
}
