// Where learned words live: their records in one reserved address range, so
// that a 32-bit number names a word, and each word's text, links, contexts
// and sentence-end marks packed in one block.
#include "autolearn/AutoLearnEngine.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include <sys/mman.h>

namespace vdk {

// Null until Region() builds the range on first use, then fixed for good. A word's address is this
// base plus its number, so neither pointers nor numbers change while the word lives.
TALWord* AlWordBase = nullptr;

namespace {

constexpr quint32 kChunkWords = 4096;
// Context cells hold 3-byte numbers.
constexpr quint32 kMaxWords = 1u << 24;
// 4096 chunks of 4096 words each. Chunk 3, for example, covers numbers 12288 to 16383, and the
// highest number, 16777215, still fits in three bytes.
constexpr quint32 kChunks = kMaxWords / kChunkWords;

// The range is reserved once, untouched pages costing nothing; chunks go to
// engines and come back, their pages given back to the system, when an
// engine lets go of its last word.
struct TRegion {
    // Guards Next and Free. The records of a chunk are not covered: once taken, a chunk belongs to
    // one pool until that pool gives it back.
    std::mutex Lock;
    quint32 Next = 0;
    std::vector<quint32> Free;

    TRegion()
    {
        void* base = ::mmap(nullptr, size_t(kMaxWords) * sizeof(TALWord), PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (base == MAP_FAILED)
            throw std::bad_alloc();
        AlWordBase = static_cast<TALWord*>(base);
    }
    // Returned chunks are reused before a fresh one is started, which keeps the touched part of
    // the range small. Throws std::bad_alloc when all chunks are out.
    quint32 Take()
    {
        const std::lock_guard<std::mutex> guard(Lock);
        if (!Free.empty()) {
            const quint32 chunk = Free.back();
            Free.pop_back();
            return chunk;
        }
        if (Next >= kChunks)
            throw std::bad_alloc();
        return Next++;
    }
    void Give(quint32 chunk)
    {
        ::madvise(AlWordBase + size_t(chunk) * kChunkWords, kChunkWords * sizeof(TALWord), MADV_DONTNEED);
        // The pages are dropped before the chunk is put on the list. The other way round, a new
        // owner could already be writing to records that madvise then wipes.
        const std::lock_guard<std::mutex> guard(Lock);
        Free.push_back(chunk);
    }
};

TRegion& Region()
{
    static TRegion region;
    return region;
}

// A free record holds the number of the next free one.
quint32& NextFree(quint32 id)
{
    return *reinterpret_cast<quint32*>(AlWordBase + id);
}

// Lowest byte first: number 70000 (0x011170) is stored as 70 11 01. Find compares the cells in the
// same order.
void PutCell(uchar* at, quint32 id)
{
    at[0] = uchar(id);
    at[1] = uchar(id >> 8);
    at[2] = uchar(id >> 16);
}

} // namespace

// ReleaseIfEmpty does nothing while words are counted, so the count is forced to zero first.
// Destructors of words still live are not run here.
TALWordPool::~TALWordPool()
{
    fLive = 0;
    ReleaseIfEmpty();
}

// Zero as list head means that no record is free, which works because number 0 is never a word. A
// fresh chunk is linked from its last record down, so its numbers are handed out in rising order.
TALWord* TALWordPool::New()
{
    if (fFreeList == 0) {
        const quint32 chunk = Region().Take();
        fChunks.push_back(chunk);
        const quint32 first = chunk * kChunkWords;
        // Number 0 is no word: the very first record is never handed out.
        for (quint32 id = first + kChunkWords - 1; id >= std::max<quint32>(first, 1); --id) {
            NextFree(id) = fFreeList;
            fFreeList = id;
            if (id == 0)
                break;
        }
    }
    const quint32 id = fFreeList;
    // The link lies in the record's own bytes, so it has to be read before the constructor writes
    // over them.
    fFreeList = NextFree(id);
    ++fLive;
    return new (AlWordBase + id) TALWord;
}

// Null is ignored. The destructor runs before the link overwrites the record's first four bytes.
// Freeing the last live word also returns every chunk and drops every slab, so no block from Slab
// may be used after that.
void TALWordPool::Free(TALWord* word)
{
    if (!word)
        return;
    const quint32 id = AlWordId(word);
    word->~TALWord();
    NextFree(id) = fFreeList;
    fFreeList = id;
    if (--fLive == 0)
        ReleaseIfEmpty();
}

// Memory for many blocks at once, to be passed as PLACE to Build or Assign. A word that leaves its
// slab block does not give the space back; slabs go only when the pool has no words left.
uchar* TALWordPool::Slab(size_t bytes)
{
    fSlabs.emplace_back();
    return reinterpret_cast<uchar*>(fSlabs.back().Resize(bytes));
}

// Words stay where they are, since their numbers belong to the shared range and not to a pool. All
// four members must move together: the free list runs through the chunks, and slabs hold the
// blocks of their words.
void TALWordPool::Swap(TALWordPool& other) noexcept
{
    fChunks.swap(other.fChunks);
    std::swap(fFreeList, other.fFreeList);
    std::swap(fLive, other.fLive);
    fSlabs.swap(other.fSlabs);
}

void TALWordPool::ReleaseIfEmpty()
{
    if (fLive != 0)
        return;
    for (const quint32 chunk : fChunks)
        Region().Give(chunk);
    fChunks.clear();
    // The old links went with the pages, and another pool may take the chunks at once, so the list
    // must not point into them any more.
    fFreeList = 0;
    fSlabs.clear();
}

// A common word's row is thousands of cells: one byte is compared before the rest.
size_t TALContextRow::Find(quint32 id, size_t from) const
{
    const uchar low = uchar(id), middle = uchar(id >> 8), high = uchar(id >> 16);
    for (size_t c = from; c < fSize; ++c) {
        const uchar* cell = fCells + 3 * c;
        if (cell[0] == low && cell[1] == middle && cell[2] == high)
            return c;
    }
    return fSize;
}

std::vector<TALWord*> TALContextRow::ToVector() const
{
    std::vector<TALWord*> v(fSize);
    for (size_t c = 0; c < fSize; ++c)
        v[c] = (*this)[c];
    return v;
}

// The block: a header of four counts (of one byte each, or two or four when
// a count needs them; most words have a few links, rows and columns), the links, the row ends, the text as UTF-16, the context
// cells, the sentence-end marks as bits.
struct TALWord::TLayout {
    // Counts from which all offsets follow; no offset is stored. Cells is not in the header
    // either: it equals the last row end. TextLength counts UTF-16 units, whatever form the text
    // takes.
    size_t TextLength = 0, Links = 0, Rows = 0, Ends = 0, Cells = 0;
    bool Narrow = false;  // the text takes one byte a character
    unsigned Width = 1;

    // The lowest bit carries the narrow flag: five one-byte characters are stored as 11, five
    // two-byte ones as 10.
    size_t TextCount() const { return TextLength * 2 + (Narrow ? 1 : 0); }
    size_t TextBytes() const { return TextLength * (Narrow ? 1 : 2); }
    // Call it after every change of a count or of the text form. Cells takes part because row ends
    // are stored in the same width. A narrow text of 127 characters gives 255 and still fits one
    // byte; 128 characters give 257 and widen all counts to two.
    void Fit()
    {
        const size_t most = std::max({TextCount(), Links, Rows, Ends, Cells});
        Width = most <= 0xFF ? 1 : most <= 0xFFFF ? 2 : 4;
    }
    // Kept in the two low bits of fBody, which are free because blocks start at multiples of 8.
    // The width cannot stand in the block, as it is needed to read the header.
    quintptr Tag() const { return Width == 1 ? 0 : Width == 2 ? 1 : 2; }
    size_t Header() const { return 4 * Width; }
    size_t LinksAt() const { return Header(); }
    size_t RowEndsAt() const { return LinksAt() + Links * sizeof(TALConnection); }
    size_t TextAt() const { return Narrow ? RowEndsAt() + Rows * Width : (RowEndsAt() + Rows * Width + 1) & ~size_t(1); }
    size_t CellsAt() const { return TextAt() + TextBytes(); }
    // Narrow text "cat", no links, two rows with three cells in all, two marks: the header takes
    // bytes 0 to 3, row ends start at 4, text at 6, cells at 9, marks at 18, and the size rounds
    // up to 24.
    size_t EndsAt() const { return CellsAt() + Cells * 3; }
    // Rounded up so that every block keeps the next one aligned in a slab.
    size_t Size() const { return (EndsAt() + (Ends + 7) / 8 + 7) & ~size_t(7); }
    bool Empty() const { return TextLength == 0 && Links == 0 && Rows == 0 && Ends == 0; }
    // Sets the text's length and form for TEXT; WriteText puts it in place.
    void FitText(QStringView text)
    {
        TextLength = size_t(text.size());
        // An empty text counts as narrow. UTF-16 input is narrowed too when no character lies
        // above 0xFF.
        Narrow = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
    }
    void FitText(const TALText& text)
    {
        if (text.Latin1()) {
            TextLength = size_t(text.size());
            Narrow = true;
        } else {
            FitText(QStringView(text.Utf16(), text.size()));
        }
    }
    void WriteText(uchar* body, QStringView text) const
    {
        if (!Narrow) {
            std::memcpy(body + TextAt(), text.data(), TextBytes());
            return;
        }
        uchar* to = body + TextAt();
        for (const QChar c : text)
            *to++ = uchar(c.unicode());
    }
    void WriteText(uchar* body, const TALText& text) const
    {
        if (text.Latin1())
            std::memcpy(body + TextAt(), text.Latin1(), TextBytes());
        else
            WriteText(body, QStringView(text.Utf16(), text.size()));
    }

    void WriteHeader(uchar* body) const
    {
        const size_t counts[4] = {TextCount(), Links, Rows, Ends};
        for (size_t i = 0; i < 4; ++i)
            Put(body, i, counts[i]);
    }
    void SetRowEnd(uchar* body, size_t row, size_t end) const { Put(body + RowEndsAt(), row, end); }
    size_t Get(const uchar* at, size_t i) const
    {
        return Width == 1 ? at[i] : Width == 2 ? reinterpret_cast<const quint16*>(at)[i]
                                               : reinterpret_cast<const quint32*>(at)[i];
    }
    // Cuts VALUE to the width without a check, so Fit must have seen every number that is written.
    void Put(uchar* at, size_t i, size_t value) const
    {
        if (Width == 1)
            at[i] = uchar(value);
        else if (Width == 2)
            reinterpret_cast<quint16*>(at)[i] = quint16(value);
        else
            reinterpret_cast<quint32*>(at)[i] = quint32(value);
    }
};

// Without cells, Cells stays 0 and saves a read. That is enough for links, row ends, text and the
// start of the cells, but EndsAt and Size are then wrong, so whoever touches the marks needs the
// full layout.
TALWord::TLayout TALWord::Layout(bool withCells) const
{
    TLayout l;
    const uchar* body = Body();
    if (!body)
        return l;
    const unsigned code = unsigned(fBody & 3);
    l.Width = code == 0 ? 1 : code == 1 ? 2 : 4;
    const size_t text = l.Get(body, 0);
    l.TextLength = text / 2;
    l.Narrow = text & 1;
    l.Links = l.Get(body, 1);
    l.Rows = l.Get(body, 2);
    l.Ends = l.Get(body, 3);
    if (withCells && l.Rows > 0)
        l.Cells = l.Get(body + l.RowEndsAt(), l.Rows - 1);
    return l;
}

// Bit 4 marks a block inside a slab, which the pool owns; only a block of the word's own goes back
// to the heap.
void TALWord::FreeBody()
{
    if (!(fBody & 4))
        std::free(Body());
    fBody = 0;
}

// The result points into the block and holds only until the word's content is next changed. The
// same goes for Connections and BackWords.
TALText TALWord::TextView() const
{
    const TLayout l = Layout(false);
    if (l.TextLength == 0)
        return {};
    if (l.Narrow)
        return {reinterpret_cast<const char*>(Body() + l.TextAt()), qsizetype(l.TextLength)};
    return {reinterpret_cast<const QChar*>(Body() + l.TextAt()), qsizetype(l.TextLength)};
}

// UTF-16 text is passed through without a copy; one-byte text is widened into this object's
// buffers, so the view lasts until the next call or the end of the object.
QStringView TALWideText::Of(const TALText& text)
{
    if (text.fUtf16)
        return {text.fUtf16, text.fSize};
    char16_t* to = fShort;
    if (text.fSize > qsizetype(std::size(fShort))) {
        fLong.resize(text.fSize);
        to = reinterpret_cast<char16_t*>(fLong.data());
    }
    // The cast to uchar keeps characters above 0x7F from being sign-extended: byte 0xE9 has to
    // become 0x00E9, not 0xFFE9.
    for (qsizetype i = 0; i < text.fSize; ++i)
        to[i] = uchar(text.fLatin1[i]);
    return {to, text.fSize};
}

std::span<TALConnection> TALWord::Connections()
{
    const TLayout l = Layout(false);
    return l.Links == 0 ? std::span<TALConnection>()
                        : std::span<TALConnection>(reinterpret_cast<TALConnection*>(Body() + l.LinksAt()), l.Links);
}

std::span<const TALConnection> TALWord::Connections() const
{
    return const_cast<TALWord*>(this)->Connections();
}

TALContexts TALWord::BackWords() const
{
    const TLayout l = Layout(false);
    if (l.Rows == 0)
        return {};
    return {Body() + l.CellsAt(), Body() + l.RowEndsAt(), l.Rows, l.Width};
}

size_t TALWord::SentenceEndCount() const
{
    return Layout(false).Ends;
}

// Column 10 is bit 2 of the second mark byte. A column past the count is simply no sentence end.
bool TALWord::IsSentenceEnd(size_t column) const
{
    const TLayout l = Layout();
    return column < l.Ends && (Body()[l.EndsAt() + column / 8] >> (column % 8)) & 1;
}

// Changes the bit in place and never grows the block; a column past the count is ignored, so
// GrowSentenceEnds or GrowBackWords has to come first.
void TALWord::SetSentenceEnd(size_t column, bool value)
{
    const TLayout l = Layout();
    if (column >= l.Ends)
        return;
    uchar& byte = Body()[l.EndsAt() + column / 8];
    byte = value ? byte | uchar(1u << (column % 8)) : byte & uchar(~(1u << (column % 8)));
}

std::vector<bool> TALWord::SentenceEnds() const
{
    std::vector<bool> v(SentenceEndCount());
    for (size_t c = 0; c < v.size(); ++c)
        v[c] = IsSentenceEnd(c);
    return v;
}

// A new block with WANT's counts and as much of the old content as fits;
// new links, cells and marks are empty. ROWWIDTHS gives each row's width
// when rows change, else rows keep theirs.
void TALWord::Rebuild(const TLayout& want, const std::vector<quint32>* rowWidths)
{
    if (GrowInPlace(want, rowWidths))
        return;
    const TLayout old = Layout();
    const uchar* from = Body();
    if (want.Empty()) {
        FreeBody();
        return;
    }
    const size_t size = want.Size();
    // Zeroed memory makes new cells number 0, which is no word, and leaves new marks clear.
    auto* to = static_cast<uchar*>(std::calloc(1, size));
    if (!to)
        throw std::bad_alloc();
    want.WriteHeader(to);
    if (from) {
        std::memcpy(to + want.LinksAt(), from + old.LinksAt(), std::min(old.Links, want.Links) * sizeof(TALConnection));
        std::memcpy(to + want.TextAt(), from + old.TextAt(), std::min(old.TextBytes(), want.TextBytes()));
        std::memcpy(to + want.EndsAt(), from + old.EndsAt(), (std::min(old.Ends, want.Ends) + 7) / 8);
        // Marks past the new count stay clear.
        if (want.Ends < old.Ends && want.Ends % 8)
            to[want.EndsAt() + want.Ends / 8] &= uchar((1u << (want.Ends % 8)) - 1);
    }
    const TALContexts rows = from && old.Rows ? TALContexts(from + old.CellsAt(), from + old.RowEndsAt(), old.Rows, old.Width)
                                              : TALContexts();
    size_t end = 0;
    for (size_t d = 0; d < want.Rows; ++d) {
        const size_t had = d < old.Rows ? rows.RowSize(d) : 0;
        // The widths must add up to want.Cells, because the marks are placed behind that many
        // cells. A narrower row loses its last cells.
        const size_t width = rowWidths ? (*rowWidths)[d] : had;
        if (had > 0)
            std::memcpy(to + want.CellsAt() + 3 * end, from + old.CellsAt() + 3 * rows.RowStart(d), 3 * std::min(had, width));
        end += width;
        want.SetRowEnd(to, d, end);
    }
    FreeBody();
    fBody = reinterpret_cast<quintptr>(to) | want.Tag();
}

// Growth of a block of its own: the heap extends it (for a large one, the
// system moves its pages), and the parts move up from the last one down, so
// that a word in thousands of contexts is not copied to a new block each time.
bool TALWord::GrowInPlace(const TLayout& want, const std::vector<quint32>* rowWidths)
{
    // Anything that shrinks, changes the text's length or form, or needs another count width goes
    // to a new block instead, as does a slab block, which the heap cannot extend. The row test
    // must precede the widths, which are indexed by old rows.
    const TLayout old = Layout();
    if (!Body() || (fBody & 4) || want.Width != old.Width || want.Narrow != old.Narrow
        || want.TextLength != old.TextLength || want.Links < old.Links || want.Rows < old.Rows || want.Ends < old.Ends)
        return false;
    // Row starts are saved now, because the stored row ends are overwritten while the parts move.
    std::vector<quint32> oldStarts(old.Rows + 1);
    {
        const TALContexts rows = BackWords();
        for (size_t d = 0; d < old.Rows; ++d) {
            oldStarts[d] = quint32(rows.RowStart(d));
            if (rowWidths && (*rowWidths)[d] < rows.RowSize(d))
                return false;
        }
        oldStarts[old.Rows] = quint32(old.Cells);
    }
    // On failure the old block is still valid and fBody still points to it, so the word is
    // unharmed by the exception.
    auto* b = static_cast<uchar*>(std::realloc(Body(), want.Size()));
    if (!b)
        throw std::bad_alloc();
    fBody = reinterpret_cast<quintptr>(b) | want.Tag();
    const size_t oldEnds = (old.Ends + 7) / 8;
    // Every part's new place is at or after its old one, so the last part must move first: marks,
    // cells, text, then the row ends. Each move then overwrites only bytes that are already saved.
    std::memmove(b + want.EndsAt(), b + old.EndsAt(), oldEnds);
    std::memset(b + want.EndsAt() + oldEnds, 0, want.Size() - want.EndsAt() - oldEnds);
    std::vector<quint32> newStarts(want.Rows + 1);
    for (size_t d = 0; d < want.Rows; ++d) {
        const size_t had = d < old.Rows ? oldStarts[d + 1] - oldStarts[d] : 0;
        newStarts[d + 1] = newStarts[d] + (rowWidths ? (*rowWidths)[d] : quint32(had));
    }
    // Last row first, for the same reason. Widths 2 and 1 growing to 3 and 3: row 1 moves from
    // cell 2 to cell 3 and cells 4 and 5 are cleared, then row 0 clears cell 2. The other order
    // would wipe row 1's cell before it moved.
    for (size_t d = want.Rows; d-- > 0;) {
        const size_t had = d < old.Rows ? oldStarts[d + 1] - oldStarts[d] : 0;
        const size_t width = newStarts[d + 1] - newStarts[d];
        uchar* to = b + want.CellsAt() + 3 * newStarts[d];
        if (had)
            std::memmove(to, b + old.CellsAt() + 3 * oldStarts[d], 3 * had);
        std::memset(to + 3 * had, 0, 3 * (width - had));
    }
    std::memmove(b + want.TextAt(), b + old.TextAt(), old.TextBytes());
    for (size_t d = 0; d < want.Rows; ++d)
        want.SetRowEnd(b, d, newStarts[d + 1]);
    std::memset(b + want.LinksAt() + old.Links * sizeof(TALConnection), 0,
                (want.Links - old.Links) * sizeof(TALConnection));
    want.WriteHeader(b);
    return true;
}

// TEXT must not be a view of this word's own block, which Rebuild may free or move before the text
// is written. Until WriteText runs, the text bytes are leftovers. An empty text writes nothing, as
// there may be no block at all.
void TALWord::SetText(QStringView text)
{
    TLayout want = Layout();
    want.FitText(text);
    want.Fit();
    Rebuild(want, nullptr);
    if (!text.isEmpty())
        want.WriteText(Body(), text);
}

// Rebuild leaves an empty link at the end, which is then filled in. LINK must not refer to one of
// this word's own links, since the block may have moved by then.
void TALWord::AddConnection(const TALConnection& link)
{
    TLayout want = Layout();
    ++want.Links;
    want.Fit();
    Rebuild(want, nullptr);
    Connections().back() = link;
}

// Keeps the first KEPT links and drops the rest. A word left with nothing loses its block.
void TALWord::ShrinkConnections(size_t kept)
{
    TLayout want = Layout();
    want.Links = kept;
    want.Fit();
    Rebuild(want, nullptr);
}

// Gives each of the first ROWS rows at least COLUMNS cells and never shrinks anything. Rows of 4
// and 1 cells after a call with 3 rows and 2 columns have 4, 2 and 2, eight cells in all. When
// nothing would change, the block is left alone.
void TALWord::GrowBackWords(size_t rows, size_t columns, size_t ends)
{
    const TLayout old = Layout();
    const TALContexts have = BackWords();
    TLayout want = old;
    want.Rows = std::max(old.Rows, rows);
    want.Ends = std::max(old.Ends, ends);
    bool changed = want.Rows != old.Rows || want.Ends != old.Ends;
    std::vector<quint32> widths(want.Rows);
    size_t cells = 0;
    for (size_t d = 0; d < want.Rows; ++d) {
        size_t w = d < old.Rows ? have.RowSize(d) : 0;
        if (d < rows && w < columns) {
            w = columns;
            changed = true;
        }
        widths[d] = quint32(w);
        cells += w;
    }
    if (!changed)
        return;
    want.Cells = cells;
    want.Fit();
    Rebuild(want, &widths);
}

// The cell must exist already, so GrowBackWords comes first; otherwise std::out_of_range is
// thrown. The column counts from the row's start: column 1 of a row starting at cell 3 lies 12
// bytes into the cells.
void TALWord::SetBackWord(size_t row, size_t column, const TALWord* word)
{
    const TLayout l = Layout();
    const TALContexts rows = BackWords();
    if (row >= l.Rows || column >= rows.RowSize(row))
        throw std::out_of_range("context cell");
    PutCell(Body() + l.CellsAt() + 3 * (rows.RowStart(row) + column), AlWordId(word));
}

void TALWord::GrowSentenceEnds(size_t n)
{
    TLayout want = Layout();
    if (n <= want.Ends)
        return;
    want.Ends = n;
    want.Fit();
    Rebuild(want, nullptr);
}

// The last of RowEnds must equal the number of Cells: Layout later reads the cell total from that
// row end, and the marks would be looked for in the wrong place if the two differed.
TALWord::TLayout TALWord::LayoutOf(const TContent& content)
{
    TLayout l;
    l.FitText(content.Text);
    l.Links = content.Links.size();
    l.Rows = content.RowEnds.size();
    l.Ends = content.Ends.size();
    l.Cells = content.Cells.size();
    l.Fit();
    return l;
}

TALWord::TLayout TALWord::LayoutOf(const TParts& parts)
{
    TLayout l;
    l.FitText(parts.Text);
    l.Links = parts.Links.size();
    l.Rows = parts.RowEnds.size();
    l.Ends = parts.Ends;
    l.Cells = parts.RowEnds.empty() ? 0 : parts.RowEnds.back();
    l.Fit();
    return l;
}

// The bytes Build needs at PLACE for the same parts, a multiple of 8, or 0 when no block would be
// made. Sizes can be summed to lay out a slab.
size_t TALWord::BlockSize(const TParts& parts)
{
    const TLayout l = LayoutOf(parts);
    return l.Empty() ? 0 : l.Size();
}

// PLACE, if given, must be aligned to 8, hold BlockSize bytes and outlive the word's use of it;
// without it the block comes from the heap. PARTS must not point into this word's old block, which
// is freed first.
void TALWord::Build(const TParts& parts, uchar* place)
{
    FreeBody();
    const TLayout l = LayoutOf(parts);
    if (l.Empty())
        return;
    const size_t size = l.Size();
    uchar* to = place ? place : static_cast<uchar*>(std::malloc(size));
    if (!to)
        throw std::bad_alloc();
    l.WriteHeader(to);
    if (l.Links)
        std::memcpy(to + l.LinksAt(), parts.Links.data(), l.Links * sizeof(TALConnection));
    for (size_t d = 0; d < l.Rows; ++d)
        l.SetRowEnd(to, d, parts.RowEnds[d]);
    // The byte that may align the text stays defined.
    std::memset(to + l.RowEndsAt() + l.Rows * l.Width, 0, l.TextAt() - l.RowEndsAt() - l.Rows * l.Width);
    if (l.TextLength)
        l.WriteText(to, parts.Text);
    if (l.Cells)
        std::memcpy(to + l.CellsAt(), parts.Cells, 3 * l.Cells);
    // Clears marks and padding together, since the marks below are only ever set, one bit per
    // listed column.
    std::memset(to + l.EndsAt(), 0, size - l.EndsAt());
    for (const quint32 c : parts.SentenceEnds)
        if (c < l.Ends)
            to[l.EndsAt() + c / 8] |= uchar(1u << (c % 8));
    // The low bits now hold width and owner: a slab block with two-byte counts ends in 1 + 4 = 5.
    fBody = reinterpret_cast<quintptr>(to) | l.Tag() | (place ? 4 : 0);
}

// Pointers for writing row ends and cells straight into the block, with the width in which the row
// ends are stored. They are void once the block is rebuilt; a word without a block gives an empty
// result.
TALWord::TFill TALWord::Filler()
{
    const TLayout l = Layout();
    if (!Body())
        return {};
    return {Body() + l.RowEndsAt(), Body() + l.CellsAt(), l.Width};
}

size_t TALWord::BlockSize(const TContent& content)
{
    const TLayout l = LayoutOf(content);
    return l.Empty() ? 0 : l.Size();
}

// Same rules for PLACE as in Build, but cells come as whole numbers and are packed one by one, and
// Ends holds a flag for each column instead of a list of marked columns.
void TALWord::Assign(const TContent& content, uchar* place)
{
    FreeBody();
    const TLayout l = LayoutOf(content);
    if (l.Empty())
        return;
    const size_t size = l.Size();
    uchar* to = place ? place : static_cast<uchar*>(std::malloc(size));
    if (!to)
        throw std::bad_alloc();
    std::memset(to + l.EndsAt(), 0, size - l.EndsAt());
    l.WriteHeader(to);
    if (l.Links)
        std::memcpy(to + l.LinksAt(), content.Links.data(), l.Links * sizeof(TALConnection));
    for (size_t d = 0; d < l.Rows; ++d)
        l.SetRowEnd(to, d, content.RowEnds[d]);
    if (l.TextLength)
        l.WriteText(to, content.Text);
    uchar* cell = to + l.CellsAt();
    for (const quint32 id : content.Cells) {
        PutCell(cell, id);
        cell += 3;
    }
    for (size_t c = 0; c < l.Ends; ++c)
        if (content.Ends[c])
            to[l.EndsAt() + c / 8] |= uchar(1u << (c % 8));
    fBody = reinterpret_cast<quintptr>(to) | l.Tag() | (place ? 4 : 0);
}

} // namespace vdk
