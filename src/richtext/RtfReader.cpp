/*
 * Reads RTF into a QTextDocument in one pass. Parse splits the input at braces and backslashes:
 * groups save and restore State, Text takes stretches of characters, and ControlWord passes known
 * words to Apply, which changes the state or adds text. Text waits in two places, undecoded in
 * fBytes and then as UTF-16 in fText, so FlushBytes must run before the state those bytes belong
 * to changes, and FlushText before anything is inserted behind them. Fonts, colours, lists and
 * links go into tables that later formats refer to by number.
 */
#include "richtext/RtfReader.h"

#include "richtext/CodePage.h"

#include <QColor>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QUrl>

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vdk::rtf {

// Only the opening counts: after blanks, tabs and line ends the bytes must start with {\rtf. The
// version digit is not checked, and empty input gives false.
bool LooksLikeRtf(const QByteArray& bytes)
{
    qsizetype i = 0;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\r' || bytes[i] == '\n' || bytes[i] == '\t'))
        ++i;
    return QByteArrayView(bytes.constData() + i, bytes.size() - i).startsWith("{\\rtf");
}

namespace {

// Twips (1/20 pt) to the pixels of a 96 dpi screen.
constexpr double kTwipsPerPixel = 15.0;
// Indents and spacing beyond this (about 55 cm) are damage, not layout.
constexpr int kMaxTwips = 31680;

enum class Kw : quint8 {
    Unknown,
    // destinations
    Rtf, FontTbl, ColorTbl, StyleSheet, Info, Pict, ShpPict, NonShpPict, Field, FldInst, FldRslt, ListText,
    PnText, Pn, ListTable, ListOverrideTable, SkipDest,
    // document
    Ansi, AnsiCpg, Deff, Uc, U, Bin,
    // tables
    F, FCharset, Red, Green, Blue,
    // character
    Plain, B, I, Ul, UlNone, Strike, Super, Sub, NoSuperSub, Fs, Cf, Cb, Highlight, V,
    // paragraph
    Par, Pard, Line, Tab, Ql, Qc, Qr, Qj, Li, Ri, Fi, Sb, Sa, Page, Cell, Row, Ls, Ilvl,
    // characters
    EmDash, EnDash, Bullet, LQuote, RQuote, LDblQuote, RDblQuote, EmSpace, EnSpace,
    // pictures
    PngBlip, JpegBlip, EmfBlip, WMetafile, DibItmap, WBitmap, PicW, PicH, PicWGoal, PicHGoal, PicScaleX,
    PicScaleY,
    // lists
    List, ListLevel, LevelNfc, ListId, PnLvlBlt, PnLvlBody, PnLvlCont, PnDec, PnLcLtr, PnUcLtr, PnLcRm, PnUcRm,
    PnLvl,
};

struct KeywordEntry {
    std::string_view name;
    Kw kw;
};

// Names are case-sensitive and must not repeat, since Find stops at the first match. One longer
// than kMaxName would write past its slot, which fails to compile.
constexpr KeywordEntry kKeywordList[] = {
    {"rtf", Kw::Rtf}, {"fonttbl", Kw::FontTbl}, {"colortbl", Kw::ColorTbl}, {"stylesheet", Kw::StyleSheet},
    {"info", Kw::Info}, {"pict", Kw::Pict}, {"shppict", Kw::ShpPict}, {"nonshppict", Kw::NonShpPict},
    {"field", Kw::Field}, {"fldinst", Kw::FldInst}, {"fldrslt", Kw::FldRslt}, {"listtext", Kw::ListText},
    {"pntext", Kw::PnText}, {"pn", Kw::Pn}, {"listtable", Kw::ListTable},
    {"listoverridetable", Kw::ListOverrideTable},
    // Destinations whose text is never document text.
    {"header", Kw::SkipDest}, {"footer", Kw::SkipDest}, {"headerl", Kw::SkipDest}, {"headerr", Kw::SkipDest},
    {"headerf", Kw::SkipDest}, {"footerl", Kw::SkipDest}, {"footerr", Kw::SkipDest}, {"footerf", Kw::SkipDest},
    {"footnote", Kw::SkipDest}, {"xe", Kw::SkipDest}, {"tc", Kw::SkipDest}, {"object", Kw::SkipDest},
    {"themedata", Kw::SkipDest}, {"colorschememapping", Kw::SkipDest}, {"latentstyles", Kw::SkipDest},
    {"datastore", Kw::SkipDest}, {"generator", Kw::SkipDest}, {"rsidtbl", Kw::SkipDest},
    {"mmathPr", Kw::SkipDest}, {"xmlnstbl", Kw::SkipDest}, {"pgdsctbl", Kw::SkipDest},
    {"ansi", Kw::Ansi}, {"ansicpg", Kw::AnsiCpg}, {"deff", Kw::Deff}, {"uc", Kw::Uc}, {"u", Kw::U},
    {"bin", Kw::Bin}, {"f", Kw::F}, {"fcharset", Kw::FCharset}, {"red", Kw::Red}, {"green", Kw::Green},
    {"blue", Kw::Blue}, {"plain", Kw::Plain}, {"b", Kw::B}, {"i", Kw::I}, {"ul", Kw::Ul}, {"uld", Kw::Ul},
    {"uldb", Kw::Ul}, {"uldash", Kw::Ul}, {"ulw", Kw::Ul}, {"ulth", Kw::Ul}, {"ulwave", Kw::Ul},
    {"ulnone", Kw::UlNone}, {"strike", Kw::Strike}, {"striked", Kw::Strike}, {"super", Kw::Super},
    {"sub", Kw::Sub}, {"nosupersub", Kw::NoSuperSub}, {"fs", Kw::Fs}, {"cf", Kw::Cf}, {"cb", Kw::Cb},
    {"chcbpat", Kw::Cb}, {"highlight", Kw::Highlight}, {"v", Kw::V}, {"par", Kw::Par}, {"pard", Kw::Pard},
    {"line", Kw::Line}, {"tab", Kw::Tab}, {"ql", Kw::Ql}, {"qc", Kw::Qc}, {"qr", Kw::Qr}, {"qj", Kw::Qj},
    {"li", Kw::Li}, {"ri", Kw::Ri}, {"fi", Kw::Fi}, {"sb", Kw::Sb}, {"sa", Kw::Sa}, {"page", Kw::Page},
    {"sect", Kw::Page}, {"cell", Kw::Cell}, {"row", Kw::Row}, {"ls", Kw::Ls}, {"ilvl", Kw::Ilvl},
    {"emdash", Kw::EmDash}, {"endash", Kw::EnDash}, {"bullet", Kw::Bullet}, {"lquote", Kw::LQuote},
    {"rquote", Kw::RQuote}, {"ldblquote", Kw::LDblQuote}, {"rdblquote", Kw::RDblQuote},
    {"emspace", Kw::EmSpace}, {"enspace", Kw::EnSpace}, {"pngblip", Kw::PngBlip}, {"jpegblip", Kw::JpegBlip},
    {"emfblip", Kw::EmfBlip}, {"wmetafile", Kw::WMetafile}, {"dibitmap", Kw::DibItmap},
    {"wbitmap", Kw::WBitmap}, {"picw", Kw::PicW}, {"pich", Kw::PicH}, {"picwgoal", Kw::PicWGoal},
    {"pichgoal", Kw::PicHGoal}, {"picscalex", Kw::PicScaleX}, {"picscaley", Kw::PicScaleY},
    {"list", Kw::List}, {"listlevel", Kw::ListLevel}, {"levelnfc", Kw::LevelNfc}, {"levelnfcn", Kw::LevelNfc},
    {"listid", Kw::ListId}, {"pnlvlblt", Kw::PnLvlBlt}, {"pnlvlbody", Kw::PnLvlBody},
    {"pnlvlcont", Kw::PnLvlCont}, {"pndec", Kw::PnDec}, {"pnlcltr", Kw::PnLcLtr}, {"pnucltr", Kw::PnUcLtr},
    {"pnlcrm", Kw::PnLcRm}, {"pnucrm", Kw::PnUcRm}, {"pnlvl", Kw::PnLvl},
};

// Control words are looked up for every one read, so the table is an
// open-addressed hash filled at compile time: no guard, no allocation, one
// probe for most words.
class KeywordTable {
public:
    // On a clash a word moves on to the next free slot, from 511 round to 0. Both this loop and
    // the one in Find end at a free slot, so the list has to stay shorter than the 512 slots.
    constexpr KeywordTable()
    {
        for (const KeywordEntry& e : kKeywordList) {
            size_t i = Hash(e.name) & kMask;
            while (fSlots[i].len != 0)
                i = (i + 1) & kMask;
            Slot& slot = fSlots[i];
            for (size_t k = 0; k < e.name.size(); ++k)
                slot.name[k] = e.name[k];
            slot.len = quint8(e.name.size());
            slot.kw = e.kw;
        }
    }

    Kw Find(std::string_view name) const
    {
        if (name.size() > kMaxName)
            return Kw::Unknown;
        // Follows the path the constructor took, so an empty slot proves the word is not in the
        // list. The length is compared as well, or \li would match the start of \line.
        for (size_t i = Hash(name) & kMask;; i = (i + 1) & kMask) {
            const Slot& slot = fSlots[i];
            if (slot.len == 0)
                return Kw::Unknown;
            if (slot.len == name.size() && std::char_traits<char>::compare(slot.name, name.data(), name.size()) == 0)
                return slot.kw;
        }
    }

private:
    static constexpr size_t kMaxName = 23;
    static constexpr size_t kMask = 511;

    static constexpr size_t Hash(std::string_view s)
    {
        quint32 h = 2166136261u;
        for (const char c : s)
            h = (h ^ quint8(c)) * 16777619u;
        // kMask keeps just the low nine bits, so upper bits are folded into them to have a say in
        // the slot.
        return h ^ (h >> 15);
    }

    struct Slot {
        char name[kMaxName] = {};
        quint8 len = 0;
        Kw kw = Kw::Unknown;
    };
    Slot fSlots[kMask + 1] = {};
};

constexpr KeywordTable kKeywords;

// Where the characters of the current group go. ListTable, ListOverride and Pn are there for their
// control words: FlushBytes has no target for them and drops their text.
enum class Dest : quint8 { Normal, Skip, FontTbl, ColorTbl, Pict, FldInst, ListTable, ListOverride, Pn };

// Character formatting as numbers. font is a key of fFonts, with -1 for the default font; fg and
// bg index fColors, where 0 means no colour set; link indexes fLinks, with -1 for none. vert is 0
// for normal, 1 for superscript and 2 for subscript.
struct CharProps {
    int font = -1;
    int size = 24; // half-points
    int fg = 0;
    int bg = 0;
    int link = -1;
    quint8 bold = 0, italic = 0, underline = 0, strike = 0, vert = 0, hidden = 0;
    quint8 unused[2] = {}; // no padding: compared as bytes, for every character added
    bool operator==(const CharProps& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
};
// A new field has to use up unused bytes or change this sum. Padding would hold arbitrary bytes,
// and equal formats could compare as different.
static_assert(sizeof(CharProps) == 5 * sizeof(int) + 8);

struct CharPropsHash {
    size_t operator()(const CharProps& p) const noexcept
    {
        // The small fields are packed into one number, with two bits for vert: bold subscript is 1
        // | 2 << 4, which is 33.
        return qHashMulti(0, p.font, p.size, p.fg, p.bg, p.link,
                          p.bold | p.italic << 1 | p.underline << 2 | p.strike << 3 | p.vert << 4 | p.hidden << 6);
    }
};

// 0 none; else a QTextListFormat::Style, negated.
struct ParaProps {
    int align = 0; // 0 left, 1 centre, 2 right, 3 justify
    int li = 0, ri = 0, fi = 0, sb = 0, sa = 0;
    // Holds the Style value as it is. Qt numbers its styles below zero, ListDisc being -1, which
    // leaves 0 free for no list.
    int listStyle = 0;
    int listLevel = 0;
    bool operator==(const ParaProps&) const = default;
};

struct State {
    CharProps c;
    ParaProps p;
    Dest dest = Dest::Normal;
    int uc = 1;
    int field = -1;
};

struct Font {
    QString name;
    // 0 leaves the choice to the document's own page, see CodePage().
    int codePage = 0;
};

struct Pict {
    QString kind;
    QByteArray data;
    int picw = 0, pich = 0, goalw = 0, goalh = 0, scalex = 100, scaley = 100;
    // The first hex digit of a byte while its second is awaited, else -1. It lives here because a
    // pair may be split between two calls of Text.
    int nibble = -1;
};

struct Field {
    QString inst;
    int link = -2; // -2 not parsed yet, -1 no hyperlink
};

struct Link {
    QString href, tip;
};

// Formats without a Qt counterpart become a disc, and so does 23, the number Apply uses for a list
// it cannot find.
int NfcToListStyle(int nfc)
{
    switch (nfc) {
    case 0: return QTextListFormat::ListDecimal;
    case 1: return QTextListFormat::ListUpperRoman;
    case 2: return QTextListFormat::ListLowerRoman;
    case 3: return QTextListFormat::ListUpperAlpha;
    case 4: return QTextListFormat::ListLowerAlpha;
    default: return QTextListFormat::ListDisc;
    }
}

// The end of the text before the next control word, group mark or line end;
// high collects the top bits of the bytes passed over.
const char* ScanText(const char* p, const char* end, unsigned& high)
{
#if defined(__SSE2__)
    const __m128i backslash = _mm_set1_epi8('\\'), open = _mm_set1_epi8('{'), close = _mm_set1_epi8('}');
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, backslash), _mm_cmpeq_epi8(v, open)),
                                          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, close), _mm_cmpeq_epi8(v, cr)),
                                                       _mm_cmpeq_epi8(v, lf)));
        const unsigned stopMask = unsigned(_mm_movemask_epi8(stop));
        // Gathers the top bit of the sixteen bytes, set for those from 0x80 up. The caller only
        // asks whether high is zero, so it does not matter that the loop below sets another bit.
        const unsigned highMask = unsigned(_mm_movemask_epi8(v));
        if (stopMask != 0) {
            // Keeps the bits below the lowest stop. With stops at bytes 3 and 5 the mask is 40,
            // its lowest bit 8, and 8 - 1 = 7 covers bytes 0 to 2; the result then points at byte
            // 3.
            high |= highMask & ((stopMask & (0u - stopMask)) - 1);
            return p + std::countr_zero(stopMask);
        }
        high |= highMask;
        p += 16;
    }
#endif
    for (; p < end; ++p) {
        const unsigned char b = static_cast<unsigned char>(*p);
        if (b == '\\' || b == '{' || b == '}' || b == '\r' || b == '\n')
            break;
        high |= b & 0x80;
    }
    return p;
}

// The text of the pending run: appended to by the character, and by
// the stretch of ASCII, more often than anything else the reader does.
class TextBuffer {
public:
    bool empty() const { return fSize == 0; }
    size_t size() const { return fSize; }
    const char16_t* data() const { return fData.get(); }
    void clear() { fSize = 0; }

    void push_back(char16_t c)
    {
        if (fSize == fCapacity)
            Grow(1);
        fData[fSize++] = c;
    }

    // s must not point into this buffer, as Grow frees the old memory before the copy.
    void append(const char16_t* s, size_t n)
    {
        if (fCapacity - fSize < n)
            Grow(n);
        std::copy(s, s + n, fData.get() + fSize);
        fSize += n;
    }

    // Bytes below 0x80 only.
    void AppendAscii(const char* s, size_t n)
    {
        if (fCapacity - fSize < n)
            Grow(n);
        char16_t* out = fData.get() + fSize;
        size_t i = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        for (; i + 16 <= n; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            // Interleaving with zeros widens a byte to a 16-bit unit, 0x41 to 0x0041: the low half
            // fills eight units, the high half the next eight.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(v, zero));
        }
#endif
        for (; i < n; ++i)
            out[i] = char16_t(static_cast<unsigned char>(s[i]));
        fSize += n;
    }

private:
    void Grow(size_t more)
    {
        // Doubling keeps the cost of many small appends low; fSize + more covers one large append.
        // With capacity 256, size 250 and 600 more, the result is 850.
        const size_t capacity = std::max<size_t>({fCapacity * 2, fSize + more, 256});
        auto data = std::make_unique<char16_t[]>(capacity);
        std::copy(fData.get(), fData.get() + fSize, data.get());
        fData = std::move(data);
        fCapacity = capacity;
    }

    std::unique_ptr<char16_t[]> fData;
    size_t fSize = 0;
    size_t fCapacity = 0;
};

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

class Reader {
public:
    // Only pointers into the array are kept, so it has to outlive the reader unchanged.
    Reader(const QByteArray& in, QTextDocument& doc)
        : fP(in.constData()), fEnd(in.constData() + in.size()), fDoc(doc), fCursor(&doc)
    {
    }

    TRtfReadResult Run()
    {
        fCursor.beginEditBlock();
        TRtfReadResult result = Parse();
        fCursor.endEditBlock();
        return result;
    }

private:
    TRtfReadResult Parse()
    {
        TRtfReadResult result;
        result.Ok = true;
        int depth = 0;
        bool started = false;
        while (fP < fEnd) {
            const char c = *fP;
            if (c == '{') {
                ++fP;
                FlushBytes();
                fSkip = 0;
                // A group beyond the limit is only counted. Its state is not saved, so what it
                // sets stays in force after its end. Being innermost, these groups also close
                // first, which is why the closing brace looks at fOverflow before the stack.
                if (int(fStack.size()) >= MaxGroupDepth) {
                    ++fOverflow;
                    result.Damaged = true;
                } else {
                    fStack.push_back(fState);
                }
                ++depth;
                started = true;
            } else if (c == '}') {
                ++fP;
                FlushBytes();
                fSkip = 0;
                if (depth == 0)
                    continue; // a stray close: nothing to end
                --depth;
                if (fOverflow > 0) {
                    --fOverflow;
                } else {
                    // Comes before PopState, because the last paragraph is formatted from the
                    // state of the group that is closing.
                    if (depth == 0)
                        EndDocument();
                    PopState();
                }
                if (depth == 0 && started)
                    break; // text after the document's last brace is not part of it
            } else if (c == '\\') {
                ++fP;
                ControlWord();
            } else if (c == '\r' || c == '\n') {
                // A bare line end in RTF is not text, and it does not use up a fallback character
                // either.
                ++fP;
            } else {
                Text();
            }
        }
        // The input ended inside a group. Ok stays true and the text so far is kept, with Damaged
        // telling the caller.
        if (depth > 0) {
            result.Damaged = true;
            FlushBytes();
            EndDocument();
        }
        return result;
    }

    void Text()
    {
        const char* start = fP;
        if (fState.dest == Dest::Skip) {
            while (fP < fEnd && *fP != '\\' && *fP != '{' && *fP != '}')
                ++fP;
            return;
        }
        // Two hex digits make a byte, 4 and F giving 0x4F. Other characters, line ends included,
        // are passed over, so a picture may be wrapped anywhere.
        if (fState.dest == Dest::Pict) {
            for (; fP < fEnd && *fP != '\\' && *fP != '{' && *fP != '}'; ++fP) {
                const int v = HexValue(*fP);
                if (v < 0)
                    continue;
                if (fPict.nibble < 0) {
                    fPict.nibble = v;
                } else {
                    fPict.data.append(char(fPict.nibble << 4 | v));
                    fPict.nibble = -1;
                }
            }
            return;
        }
        unsigned high = 0;
        fP = ScanText(fP, fEnd, high);
        const char* s = start;
        if (fSkip > 0) {
            const qsizetype n = std::min<qsizetype>(fSkip, fP - s);
            s += n;
            fSkip -= int(n);
        }
        // Only the semicolons matter here; the colour values arrive through Apply.
        if (fState.dest == Dest::ColorTbl) {
            for (; s < fP; ++s)
                if (*s == ';')
                    EndColor();
            return;
        }
        if (fState.dest == Dest::FontTbl) {
            for (; s < fP; ++s) {
                if (*s == ';')
                    EndFont();
                else
                    fBytes.push_back(*s);
            }
            return;
        }
        if (fState.dest == Dest::Normal && fState.c.hidden)
            return;
        if (fState.dest == Dest::Normal && fBytes.empty() && s < fP && high == 0) {
            // Plain ASCII reads the same in every code page and needs no
            // decoding; bytes that follow \'hh bytes stay with them, since
            // double-byte pages pair them.
            PrepareText();
            fText.AppendAscii(s, size_t(fP - s));
            return;
        }
        // The rest waits undecoded until the state changes or a character is added, so a two-byte
        // character made of literal bytes and \'hh escapes reaches the decoder whole.
        fBytes.append(s, fP);
    }

    // The page of the font in use wins. A font that is not in the table, or that names no page,
    // falls back to the document's.
    int CodePage() const
    {
        const int font = fState.c.font >= 0 ? fState.c.font : fDefaultFont;
        auto it = fFonts.find(font);
        if (it != fFonts.end() && it->second.codePage > 0)
            return it->second.codePage;
        return fAnsiCodePage;
    }

    // Decodes the collected bytes into the text of the current destination.
    void FlushBytes()
    {
        if (fBytes.empty())
            return;
        QString* target = nullptr;
        switch (fState.dest) {
        case Dest::Normal:
            PrepareText();
            // Emptied without giving up its memory, as it is filled again for run after run.
            fDecoded.resize(0);
            target = &fDecoded;
            break;
        case Dest::FldInst:
            if (fState.field >= 0)
                target = &fFields[fState.field].inst;
            break;
        case Dest::FontTbl:
            target = &fFontName;
            break;
        // Bytes of the other destinations have no target and are dropped below.
        default:
            break;
        }
        if (target) {
            // The field instruction and the font name grow over several calls, so only the newly
            // decoded part is searched.
            const qsizetype start = target->size();
            fDecoder.Decode(fState.dest == Dest::FontTbl ? 1252 : CodePage(), fBytes.data(), qsizetype(fBytes.size()),
                            *target);
            // Only pictures stand for objects, whatever a code page decodes to.
            if (QStringView(*target).sliced(start).contains(QChar::ObjectReplacementCharacter)) {
                QString decoded = target->sliced(start);
                decoded.remove(QChar::ObjectReplacementCharacter);
                target->truncate(start);
                target->append(decoded);
            }
            if (target == &fDecoded)
                fText.append(reinterpret_cast<const char16_t*>(fDecoded.constData()), size_t(fDecoded.size()));
        }
        fBytes.clear();
    }

    // The pending run takes the current character formatting.
    void PrepareText()
    {
        // Must run before something is added to fText: text with other formatting goes into the
        // document first, and the paragraph still owed is started.
        if (!fText.empty() && !(fTextProps == fState.c))
            FlushText();
        if (fText.empty())
            fTextProps = fState.c;
        if (fNeedBlock)
            InsertBlock();
    }

    // The paragraph's formatting is known for certain only at its end, but
    // nearly always it is already set where its text begins: the block takes
    // it then, and is formatted again at the end only if it changed, which
    // spares the document a second pass over every block.
    void InsertBlock()
    {
        fNeedBlock = false;
        fCursor.insertBlock(BlockFormat(fState.p), CharFormat(fState.c));
        fBlockProps = fState.p;
        fBlockFormatted = true;
    }

    // Adds a character that is known as Unicode and needs no code page. Bytes collected before it
    // are flushed first in each destination, or the two would change places.
    void AppendChar(QChar ch)
    {
        if (ch == QChar::ObjectReplacementCharacter)
            return; // only pictures stand for objects

        if (fState.dest == Dest::FldInst) {
            FlushBytes();
            if (fState.field >= 0)
                fFields[fState.field].inst.append(ch);
            return;
        }
        if (fState.dest == Dest::FontTbl) {
            FlushBytes();
            fFontName.append(ch);
            return;
        }
        if (fState.dest != Dest::Normal || fState.c.hidden)
            return;
        FlushBytes();
        PrepareText();
        fText.push_back(ch.unicode());
    }

    void FlushText()
    {
        if (fText.empty())
            return;
        // The document copies the text into its own buffer.
        fCursor.insertText(QString::fromRawData(reinterpret_cast<const QChar*>(fText.data()), qsizetype(fText.size())),
                           CharFormat(fTextProps));
        fText.clear();
    }

    // The reference points into fFormats, whose elements keep their address while others are
    // added; it holds until ClearFormats.
    const QTextCharFormat& CharFormat(const CharProps& props)
    {
        // The run's format and the next block's alternate: two are remembered.
        if (fLastFormat && fLastProps == props)
            return *fLastFormat;
        // The swap makes this the latest entry, so a run and a block that take turns both stay off
        // the hash lookup.
        if (fPrevFormat && fPrevProps == props) {
            std::swap(fLastProps, fPrevProps);
            std::swap(fLastFormat, fPrevFormat);
            return *fLastFormat;
        }
        auto it = fFormats.find(props);
        if (it == fFormats.end()) {
            // Formats differing only in what the document cannot show (fonts
            // or colours nobody defined) could pile up without bound.
            if (fFormats.size() >= 4096)
                ClearFormats();
            it = fFormats.emplace(props, MakeCharFormat(props)).first;
        }
        fPrevProps = fLastProps;
        fPrevFormat = fLastFormat;
        fLastProps = props;
        fLastFormat = &it->second;
        return it->second;
    }

    // Formats hold resolved font names and colours, so they are dropped whenever a table entry is
    // added. The two remembered pointers must go with them, as they point into the map.
    void ClearFormats()
    {
        fFormats.clear();
        fLastFormat = nullptr;
        fPrevFormat = nullptr;
    }

    QTextCharFormat MakeCharFormat(const CharProps& props) const
    {
        QTextCharFormat f;
        const int font = props.font >= 0 ? props.font : fDefaultFont;
        auto it = fFonts.find(font);
        if (it != fFonts.end() && !it->second.name.isEmpty())
            f.setFontFamilies({it->second.name});
        // Sizes come in half-points: the default 24 is 12 pt.
        f.setFontPointSize(props.size / 2.0);
        if (props.bold)
            f.setFontWeight(QFont::Bold);
        if (props.italic)
            f.setFontItalic(true);
        if (props.underline)
            f.setFontUnderline(true);
        if (props.strike)
            f.setFontStrikeOut(true);
        if (props.vert == 1)
            f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        else if (props.vert == 2)
            f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
        // Index 0, an index past the table and an entry without a colour leave the document's
        // default colour.
        if (props.fg > 0 && props.fg < int(fColors.size()) && fColors[props.fg].isValid())
            f.setForeground(fColors[props.fg]);
        if (props.bg > 0 && props.bg < int(fColors.size()) && fColors[props.bg].isValid())
            f.setBackground(fColors[props.bg]);
        if (props.link >= 0) {
            const Link& link = fLinks[props.link];
            f.setAnchor(true);
            f.setAnchorHref(link.href);
            if (!link.tip.isEmpty())
                f.setToolTip(link.tip);
        }
        return f;
    }

    // Neighbouring paragraphs are mostly alike, so one format is remembered. Values of 0 are left
    // unset. 720 twips become 48 pixels.
    const QTextBlockFormat& BlockFormat(const ParaProps& p)
    {
        if (fLastBlockFormat && fLastParaProps == p)
            return *fLastBlockFormat;
        QTextBlockFormat bf;
        static const Qt::Alignment kAlign[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify};
        if (p.align != 0)
            bf.setAlignment(kAlign[p.align]);
        if (p.li)
            bf.setLeftMargin(p.li / kTwipsPerPixel);
        if (p.ri)
            bf.setRightMargin(p.ri / kTwipsPerPixel);
        if (p.fi)
            bf.setTextIndent(p.fi / kTwipsPerPixel);
        if (p.sb)
            bf.setTopMargin(p.sb / kTwipsPerPixel);
        if (p.sa)
            bf.setBottomMargin(p.sa / kTwipsPerPixel);
        fLastParaProps = p;
        fLastBlockFormat = bf;
        return *fLastBlockFormat;
    }

    // The order matters: the bytes join the text, then the block is made, then the text goes into
    // it and the block gets its format. A block still owed at the second step means an empty
    // paragraph, which is inserted so that blank lines survive.
    void EndParagraph()
    {
        FlushBytes();
        if (fNeedBlock)
            InsertBlock();
        FlushText();
        ApplyParagraph(fState.p);
        // The next block is made only when something follows, so a closing \par adds no empty
        // paragraph: a\par b\par gives two blocks.
        fNeedBlock = true;
    }

    void ApplyParagraph(const ParaProps& p)
    {
        // The first block of the document was not made by InsertBlock, so it gets its format here.
        if (!fBlockFormatted || !(fBlockProps == p))
            fCursor.setBlockFormat(BlockFormat(p));
        fBlockFormatted = false;
        if (p.listStyle == 0) {
            fList = nullptr;
            return;
        }
        // Paragraphs in a row with the same style and level join one list, which lets the numbers
        // run on. One without a list, or with another style or level, ends it.
        if (fList && fListStyle == p.listStyle && fListLevel == p.listLevel) {
            fList->add(fCursor.block());
            return;
        }
        QTextListFormat lf;
        lf.setStyle(QTextListFormat::Style(p.listStyle));
        // Levels count from 0, Qt's indent from 1.
        lf.setIndent(std::clamp(p.listLevel, 0, 8) + 1);
        fList = fCursor.createList(lf);
        fListStyle = p.listStyle;
        fListLevel = p.listLevel;
    }

    void EndDocument()
    {
        if (fEnded)
            return;
        fEnded = true;
        FlushBytes();
        FlushText();
        // A document that does not end with \par still formats its last paragraph.
        if (!fNeedBlock && !fCursor.block().text().isEmpty())
            ApplyParagraph(fState.p);
    }

    // Needs a saved state on the stack, which Parse ensures by handling stray closes and overflow
    // groups itself. The inner state is kept for a moment to see which destination has ended.
    void PopState()
    {
        const State inner = fState;
        fState = fStack.back();
        fStack.pop_back();
        // A group nested inside \pict has the same destination and does not end the picture.
        // EndPicture runs with the outer state, so the picture lands where the \pict group stood.
        if (inner.dest == Dest::Pict && fState.dest != Dest::Pict)
            EndPicture();
        if (inner.dest == Dest::FontTbl && fState.dest == Dest::FontTbl && !fFontName.isEmpty())
            EndFont(); // a font entry without its ";"
        // The numbering belongs to the paragraph around the \pn group, where restoring the state
        // would otherwise lose it. Style 0, set by \pnlvlcont, leaves that paragraph as it was.
        if (inner.dest == Dest::Pn && fState.dest != Dest::Pn && fPnStyle != 0) {
            fState.p.listStyle = fPnStyle;
            fState.p.listLevel = fPnLevel;
        }
    }

    void SetDest(Dest dest) { fState.dest = dest; }

    void EndColor()
    {
        // An entry without components still takes its index. In \colortbl;\red255\green0\blue0;
        // the first semicolon makes the empty entry 0 and the second makes red entry 1, the one
        // \cf1 asks for.
        fColors.push_back(fColorSet ? QColor(fRed, fGreen, fBlue) : QColor());
        ClearFormats();
        fRed = fGreen = fBlue = 0;
        fColorSet = false;
    }

    void EndFont()
    {
        // Moves the last bytes of the name into fFontName, so the destination must still be
        // FontTbl here.
        FlushBytes();
        Font& font = fFonts[fFontNumber];
        font.name = fFontName.trimmed();
        font.codePage = fFontCodePage;
        fFontName.clear();
        fFontCodePage = 0;
        ClearFormats();
    }

    void ParseField(Field& field)
    {
        // Set first, so that a field that turns out to be no hyperlink is not parsed again for
        // another result group.
        field.link = -1;
        const QString inst = field.inst.trimmed();
        if (!inst.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive))
            return;
        // HYPERLINK "url" \o "tip" \l "anchor"; the url may also stand unquoted.
        QStringList args;
        QStringList switches;
        // Nine is the length of HYPERLINK.
        const QString rest = inst.mid(9);
        qsizetype i = 0;
        QString pendingSwitch;
        Link link;
        QString anchor;
        while (i < rest.size()) {
            while (i < rest.size() && rest[i].isSpace())
                ++i;
            if (i >= rest.size())
                break;
            QString token;
            if (rest[i] == u'"') {
                const qsizetype close = rest.indexOf(u'"', i + 1);
                // A quote that is never closed takes the rest of the instruction.
                token = rest.mid(i + 1, close < 0 ? -1 : close - i - 1);
                i = close < 0 ? rest.size() : close + 1;
            } else {
                const qsizetype s = i;
                while (i < rest.size() && !rest[i].isSpace())
                    ++i;
                token = rest.mid(s, i - s);
                if (token.startsWith(u'\\')) {
                    pendingSwitch = token;
                    continue;
                }
            }
            // The token after a switch is that switch's argument. For a switch not handled here it
            // is dropped, so it cannot pass for the address.
            if (pendingSwitch == QLatin1String("\\o"))
                link.tip = token;
            else if (pendingSwitch == QLatin1String("\\l"))
                anchor = token;
            else if (pendingSwitch.isEmpty() && link.href.isEmpty())
                link.href = token;
            pendingSwitch.clear();
        }
        // The address a.htm with the anchor top becomes a.htm#top; an anchor alone gives #top, a
        // place within the document.
        if (!anchor.isEmpty())
            link.href += u'#' + anchor;
        if (link.href.isEmpty())
            return;
        field.link = int(fLinks.size());
        fLinks.push_back(link);
    }

    // Called once the state around the picture is back. fPict is emptied before the checks, so a
    // picture that is left out leaves nothing for the next one.
    void EndPicture()
    {
        Pict pict = std::move(fPict);
        fPict = Pict();
        // Picture kinds we cannot name could not be written again: left out.
        if (pict.data.isEmpty() || pict.kind.isEmpty() || fState.dest != Dest::Normal)
            return;
        QTextImageFormat f;
        const QString name = QStringLiteral("rtfpict%1.%2").arg(++fPictCount).arg(pict.kind);
        f.setName(name);
        QImage image;
        // A decoded PNG is kept as an image alone, while a JPEG keeps its file bytes too and need
        // not be compressed again. Kinds that are not decoded here, or fail to, carry only their
        // bytes and kind.
        if ((pict.kind == u"png" || pict.kind == u"jpeg") && image.loadFromData(pict.data)) {
            fDoc.addResource(QTextDocument::ImageResource, QUrl(name), image);
            if (pict.kind == u"jpeg") {
                f.setProperty(PictDataProperty, pict.data);
                f.setProperty(PictKindProperty, pict.kind);
            }
        } else {
            f.setProperty(PictDataProperty, pict.data);
            f.setProperty(PictKindProperty, pict.kind);
        }
        // The goal size in twips goes first, then the pixels of the decoded image, then \picw for
        // a picture that was not decoded. A goal of 1440 is 96 pixels, and \picscalex50 makes it
        // 48.
        const double w = pict.goalw > 0 ? pict.goalw / kTwipsPerPixel : (image.isNull() ? pict.picw : image.width());
        const double h = pict.goalh > 0 ? pict.goalh / kTwipsPerPixel : (image.isNull() ? pict.pich : image.height());
        if (w > 0)
            f.setWidth(std::min(w * std::clamp(pict.scalex, 1, 1000) / 100.0, 20000.0));
        if (h > 0)
            f.setHeight(std::min(h * std::clamp(pict.scaley, 1, 1000) / 100.0, 20000.0));
        // Makes the paragraph the picture stands in; the text before the picture then goes in
        // ahead of it.
        PrepareText();
        FlushText();
        fCursor.insertImage(f);
    }

    void ControlWord()
    {
        if (fP >= fEnd)
            return;
        const char c = *fP;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
            ++fP;
            ControlSymbol(c);
            return;
        }
        const char* nameStart = fP;
        while (fP < fEnd && fP - nameStart < 32 && ((*fP >= 'a' && *fP <= 'z') || (*fP >= 'A' && *fP <= 'Z')))
            ++fP;
        const std::string_view name(nameStart, size_t(fP - nameStart));
        bool hasParam = false;
        long long param = 0;
        bool negative = false;
        // A minus belongs to the word only when a digit follows; otherwise it is text.
        if (fP < fEnd && *fP == '-' && fP + 1 < fEnd && *(fP + 1) >= '0' && *(fP + 1) <= '9') {
            negative = true;
            ++fP;
        }
        int digits = 0;
        while (fP < fEnd && *fP >= '0' && *fP <= '9') {
            // Digits after the tenth are passed over without being added, so param cannot
            // overflow. The clamp below then brings it into int: 9999999999 becomes 2147483647.
            if (digits < 10)
                param = param * 10 + (*fP - '0');
            ++digits;
            hasParam = true;
            ++fP;
        }
        if (negative)
            param = -param;
        param = std::clamp<long long>(param, INT32_MIN + 1, INT32_MAX);
        // One blank ends the word and belongs to it; a second one is text.
        if (fP < fEnd && *fP == ' ')
            ++fP;

        const Kw kw = kKeywords.Find(name);
        // The mark set by \* holds for the next control word only, so it is taken and cleared
        // whatever that word is.
        const bool ignorable = fIgnorable;
        fIgnorable = false;

        // Handled before skipping and before the Skip destination: the raw bytes may contain
        // braces or backslashes and must be jumped as a whole wherever they stand. A count past
        // the end is cut to what is left.
        if (kw == Kw::Bin) {
            FlushBytes();
            const qint64 n = std::clamp<qint64>(hasParam ? param : 0, 0, fEnd - fP);
            if (fState.dest == Dest::Pict)
                fPict.data.append(fP, qsizetype(n));
            fP += n;
            return;
        }
        if (fSkip > 0 && kw != Kw::U) {
            --fSkip;
            return;
        }
        if (fState.dest == Dest::Skip)
            return;
        // An unknown word marked with \* opens a group meant to be left out by readers that do not
        // know it. Without the mark only the word is ignored and the text after it is read.
        if (kw == Kw::Unknown) {
            if (ignorable) {
                FlushBytes();
                SetDest(Dest::Skip);
            }
            return;
        }
        Apply(kw, int(param), hasParam);
    }

    void ControlSymbol(char c)
    {
        switch (c) {
        case '*':
            fIgnorable = true;
            return;
        // The byte is only collected, not decoded, since it may be half of a character: \'82\'a0
        // is a single kana in page 932. Without two hex digits nothing more is consumed, and what
        // follows is read as text.
        case '\'': {
            const int hi = fP < fEnd ? HexValue(*fP) : -1;
            const int lo = fP + 1 < fEnd ? HexValue(*(fP + 1)) : -1;
            if (hi < 0 || lo < 0)
                return;
            fP += 2;
            if (fSkip > 0) {
                --fSkip;
                return;
            }
            if (fState.dest == Dest::ColorTbl || fState.dest == Dest::Skip || fState.dest == Dest::Pict)
                return;
            if (fState.dest == Dest::Normal && fState.c.hidden)
                return;
            fBytes.push_back(char(hi << 4 | lo));
            return;
        }
        // A backslash right before a line end means the same as \par.
        case '\r':
        case '\n':
            if (fState.dest == Dest::Normal)
                EndParagraph();
            return;
        default:
            break;
        }
        // Any other symbol uses up one fallback character, like a \'hh or a control word.
        if (fSkip > 0) {
            --fSkip;
            return;
        }
        switch (c) {
        case '\\':
        case '{':
        case '}':
            if (fState.dest == Dest::Normal || fState.dest == Dest::FldInst || fState.dest == Dest::FontTbl)
                fBytes.push_back(c);
            return;
        case '~': AppendChar(QChar(0x00A0)); return;
        case '_': AppendChar(QChar(0x2011)); return;
        case '-': return; // an optional hyphen shows only at a line break
        case '|':
        case ':':
        default: return;
        }
    }

    void Apply(Kw kw, int param, bool hasParam)
    {
        // Everything below either changes state or adds text: collected bytes
        // belong to the state before it.
        FlushBytes();
        CharProps& cp = fState.c;
        ParaProps& pp = fState.p;
        // A switch without a number turns on: \b and \b1 set bold, \b0 clears it.
        const bool on = !hasParam || param != 0;
        auto twips = [&](int v) { return std::clamp(v, -kMaxTwips, kMaxTwips); };
        switch (kw) {
        case Kw::Rtf: break;
        case Kw::FontTbl: SetDest(Dest::FontTbl); break;
        case Kw::ColorTbl: SetDest(Dest::ColorTbl); break;
        case Kw::StyleSheet:
        case Kw::Info:
        case Kw::NonShpPict:
        case Kw::ListText:
        case Kw::PnText:
        case Kw::SkipDest: SetDest(Dest::Skip); break;
        case Kw::ShpPict: break;
        case Kw::Pict:
            fPict = Pict();
            SetDest(Dest::Pict);
            break;
        // The index is stored in the state, so a field nested in another's result gets its own and
        // the outer one returns with its group.
        case Kw::Field:
            fState.field = int(fFields.size());
            fFields.push_back(Field());
            break;
        case Kw::FldInst: SetDest(Dest::FldInst); break;
        case Kw::FldRslt:
            // The instruction stands before the result, so its text is complete by now. The link
            // is set in the state of the result group and ends with it.
            if (fState.field >= 0) {
                Field& field = fFields[fState.field];
                if (field.link == -2)
                    ParseField(field);
                if (field.link >= 0)
                    cp.link = field.link;
            }
            SetDest(Dest::Normal);
            break;
        case Kw::ListTable: SetDest(Dest::ListTable); break;
        case Kw::ListOverrideTable: SetDest(Dest::ListOverride); break;
        case Kw::Pn:
            // A disc stands until another style word in the group replaces it.
            fPnStyle = QTextListFormat::ListDisc;
            fPnLevel = 0;
            SetDest(Dest::Pn);
            break;
        case Kw::Ansi: fAnsiCodePage = 1252; break;
        case Kw::AnsiCpg:
            if (param > 0 && param < 65536)
                fAnsiCodePage = param;
            break;
        case Kw::Deff: fDefaultFont = param; break;
        case Kw::Uc: fState.uc = std::clamp(param, 0, 8); break;
        case Kw::U:
            if (param >= -32768 && param <= 65535)
                AppendChar(QChar(char16_t(param < 0 ? param + 65536 : param)));
            fSkip = fState.uc;
            break;
        case Kw::F:
            // In the font table \f names the entry being defined, and first closes one that lacked
            // its semicolon; elsewhere it selects the font.
            if (fState.dest == Dest::FontTbl) {
                if (!fFontName.isEmpty())
                    EndFont();
                fFontNumber = param;
            } else if (fState.dest == Dest::Normal || fState.dest == Dest::FldInst) {
                cp.font = param;
            }
            break;
        case Kw::FCharset:
            if (fState.dest == Dest::FontTbl)
                fFontCodePage = CharsetCodePage(param);
            break;
        case Kw::Red: fRed = std::clamp(param, 0, 255); fColorSet = true; break;
        case Kw::Green: fGreen = std::clamp(param, 0, 255); fColorSet = true; break;
        case Kw::Blue: fBlue = std::clamp(param, 0, 255); fColorSet = true; break;
        case Kw::Plain: {
            // The link comes from the field, not from the formatting, and has to survive the
            // reset.
            const int link = cp.link;
            cp = CharProps();
            cp.link = link;
            break;
        }
        case Kw::B: cp.bold = on; break;
        case Kw::I: cp.italic = on; break;
        case Kw::Ul: cp.underline = on; break;
        case Kw::UlNone: cp.underline = 0; break;
        case Kw::Strike: cp.strike = on; break;
        case Kw::Super: cp.vert = 1; break;
        case Kw::Sub: cp.vert = 2; break;
        case Kw::NoSuperSub: cp.vert = 0; break;
        case Kw::Fs: cp.size = hasParam ? std::clamp(param, 2, 3276) : 24; break;
        case Kw::Cf: cp.fg = std::max(param, 0); break;
        case Kw::Cb:
        case Kw::Highlight: cp.bg = std::max(param, 0); break;
        case Kw::V: cp.hidden = on; break;
        case Kw::Par:
        case Kw::Page:
        case Kw::Row:
            if (fState.dest == Dest::Normal)
                EndParagraph();
            break;
        // Clears the list style as well, so a paragraph after \pard is in no list unless it says
        // so again.
        case Kw::Pard: pp = ParaProps(); break;
        case Kw::Line: AppendChar(QChar::LineSeparator); break;
        case Kw::Tab:
        case Kw::Cell: AppendChar(u'\t'); break;
        case Kw::Ql: pp.align = 0; break;
        case Kw::Qc: pp.align = 1; break;
        case Kw::Qr: pp.align = 2; break;
        case Kw::Qj: pp.align = 3; break;
        case Kw::Li: pp.li = twips(param); break;
        case Kw::Ri: pp.ri = twips(param); break;
        case Kw::Fi: pp.fi = twips(param); break;
        case Kw::Sb: pp.sb = std::clamp(param, 0, kMaxTwips); break;
        case Kw::Sa: pp.sa = std::clamp(param, 0, kMaxTwips); break;
        case Kw::Ls:
            // Lists resolve in two steps. With \levelnfc0 and \listid7 in the list table,
            // fListNfc[7] is 0; an override with \listid7 \ls1 copies that to fOverrideNfc[1], and
            // \ls1 in the text gives decimal numbers. The override needs its \listid before its
            // \ls.
            if (fState.dest == Dest::Normal) {
                auto it = fOverrideNfc.find(param);
                pp.listStyle = NfcToListStyle(it == fOverrideNfc.end() ? 23 : it->second);
            } else if (fState.dest == Dest::ListOverride) {
                auto it = fListNfc.find(fOverrideListId);
                fOverrideNfc[param] = it == fListNfc.end() ? 23 : it->second;
            }
            break;
        case Kw::Ilvl: pp.listLevel = std::clamp(param, 0, 8); break;
        case Kw::EmDash: AppendChar(QChar(0x2014)); break;
        case Kw::EnDash: AppendChar(QChar(0x2013)); break;
        case Kw::Bullet: AppendChar(QChar(0x2022)); break;
        case Kw::LQuote: AppendChar(QChar(0x2018)); break;
        case Kw::RQuote: AppendChar(QChar(0x2019)); break;
        case Kw::LDblQuote: AppendChar(QChar(0x201C)); break;
        case Kw::RDblQuote: AppendChar(QChar(0x201D)); break;
        case Kw::EmSpace: AppendChar(QChar(0x2003)); break;
        case Kw::EnSpace: AppendChar(QChar(0x2002)); break;
        case Kw::PngBlip: fPict.kind = QStringLiteral("png"); break;
        case Kw::JpegBlip: fPict.kind = QStringLiteral("jpeg"); break;
        case Kw::EmfBlip: fPict.kind = QStringLiteral("emf"); break;
        case Kw::WMetafile: fPict.kind = QStringLiteral("wmf"); break;
        case Kw::DibItmap: fPict.kind = QStringLiteral("dib"); break;
        case Kw::WBitmap: fPict.kind = QStringLiteral("bmp"); break;
        case Kw::PicW: fPict.picw = std::clamp(param, 0, 100000); break;
        case Kw::PicH: fPict.pich = std::clamp(param, 0, 100000); break;
        case Kw::PicWGoal: fPict.goalw = std::clamp(param, 0, 1000000); break;
        case Kw::PicHGoal: fPict.goalh = std::clamp(param, 0, 1000000); break;
        case Kw::PicScaleX: fPict.scalex = param; break;
        case Kw::PicScaleY: fPict.scaley = param; break;
        case Kw::List:
            fListLevelCount = 0;
            fCurrentNfc = -1;
            break;
        case Kw::ListLevel: ++fListLevelCount; break;
        case Kw::LevelNfc:
            // Only the first level decides the style of the whole list, and of \levelnfc and
            // \levelnfcn the one that comes first.
            if (fListLevelCount == 1 && fCurrentNfc < 0)
                fCurrentNfc = param;
            break;
        case Kw::ListId:
            // Stored at this point, so the levels must precede the \listid of their list.
            if (fState.dest == Dest::ListTable && fCurrentNfc >= 0)
                fListNfc[param] = fCurrentNfc;
            else if (fState.dest == Dest::ListOverride)
                fOverrideListId = param;
            break;
        case Kw::PnLvlBlt: fPnStyle = QTextListFormat::ListDisc; break;
        case Kw::PnDec: fPnStyle = QTextListFormat::ListDecimal; break;
        case Kw::PnLcLtr: fPnStyle = QTextListFormat::ListLowerAlpha; break;
        case Kw::PnUcLtr: fPnStyle = QTextListFormat::ListUpperAlpha; break;
        case Kw::PnLcRm: fPnStyle = QTextListFormat::ListLowerRoman; break;
        case Kw::PnUcRm: fPnStyle = QTextListFormat::ListUpperRoman; break;
        case Kw::PnLvlCont: fPnStyle = 0; break;
        case Kw::PnLvlBody: break;
        // Levels count from 1 in \pnlvl and from 0 here, so \pnlvl1 becomes 0.
        case Kw::PnLvl: fPnLevel = std::clamp(param - 1, 0, 8); break;
        case Kw::Bin:
        case Kw::Unknown: break;
        }
    }

    const char* fP;
    const char* fEnd;
    QTextDocument& fDoc;
    QTextCursor fCursor;
    TCodePageDecoder fDecoder;

    // Holds one saved state for each open group that is not counted in fOverflow.
    std::vector<State> fStack;
    State fState;
    int fOverflow = 0;
    bool fIgnorable = false;
    int fSkip = 0;
    bool fEnded = false;

    // Bytes not yet decoded. They come after the text in fText, so nothing may be added there
    // while this is not empty.
    std::string fBytes;
    TextBuffer fText;
    QString fDecoded;
    // The formatting shared by all of fText; PrepareText starts a new run when it differs from the
    // state.
    CharProps fTextProps;
    // A paragraph has ended and the block for the next one is not made yet.
    bool fNeedBlock = false;

    bool fBlockFormatted = false; // the current block took fBlockProps when inserted
    ParaProps fBlockProps;

    std::unordered_map<CharProps, QTextCharFormat, CharPropsHash> fFormats;
    CharProps fLastProps;
    const QTextCharFormat* fLastFormat = nullptr;
    CharProps fPrevProps;
    const QTextCharFormat* fPrevFormat = nullptr;
    ParaProps fLastParaProps;
    std::optional<QTextBlockFormat> fLastBlockFormat;

    int fAnsiCodePage = 1252;
    int fDefaultFont = 0;
    std::map<int, Font> fFonts;
    int fFontNumber = 0;
    // Number, page and name describe the entry being read; EndFont moves them into fFonts.
    int fFontCodePage = 0;
    QString fFontName;
    std::vector<QColor> fColors;
    int fRed = 0, fGreen = 0, fBlue = 0;
    bool fColorSet = false;

    std::vector<Field> fFields;
    std::vector<Link> fLinks;
    Pict fPict;
    int fPictCount = 0;

    // The list the previous paragraph was in, owned by the document; null after a paragraph
    // without one.
    QTextList* fList = nullptr;
    int fListStyle = 0;
    int fListLevel = 0;
    int fPnStyle = 0;
    int fPnLevel = 0;
    std::map<int, int> fListNfc;     // \listid -> first level's number format
    std::map<int, int> fOverrideNfc; // \ls -> number format
    int fOverrideListId = 0;
    int fListLevelCount = 0;
    int fCurrentNfc = -1;
};

} // namespace

TRtfReadResult ReadRtf(const QByteArray& rtf, QTextDocument& doc)
{
    // Comes before the check, so input that is not RTF leaves the document empty.
    doc.clear();
    if (!LooksLikeRtf(rtf)) {
        TRtfReadResult result;
        result.Error = QStringLiteral("The text is not in Rich Text Format.");
        return result;
    }
    // One edit without undo: the document is laid out once, after the read.
    const bool undo = doc.isUndoRedoEnabled();
    doc.setUndoRedoEnabled(false);
    TRtfReadResult result;
    {
        Reader reader(rtf, doc);
        result = reader.Run();
    }
    // Gives the document back the undo setting it came with; the read itself cannot be undone.
    doc.setUndoRedoEnabled(undo);
    // Error is filled although Ok is true, so a caller can show the message and still use the
    // document.
    if (result.Damaged)
        result.Error = QStringLiteral("The rich text is damaged; what could be read was kept.");
    return result;
}

} // namespace vdk::rtf
