/*
 * Splits each line of the document into macro tokens, colours them from a table of attributes
 * built once in the constructor, and underlines the macro mistakes on top. Lines depend on each
 * other: the tokenizer state at the end of a line is kept on its block and starts the next one, so
 * TokenAt relies on highlighting having reached the line above. Mistakes are found over the whole
 * text, not line by line, and are shared through fMistakes; a change to the document searches
 * again and queues a repaint of the lines concerned.
 */
#include "editors/SynVdkMacrosSyn.h"

#include <QMetaObject>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextBlockUserData>

#include <utility>

namespace {

// Background by group and shade, as stored colours ($BBGGRR).
const quint32 kColours[MacroGroupCount][5] = {
    {0xE1E1E1, 0xE1E1E1, 0xE1E1E1, 0xE1E1E1, 0xE1E1E1}, {0xE0D3DF, 0xE0D3DF, 0xE0D3DF, 0xE0D3DF, 0xE0D3DF},
    {0x49DAD1, 0x49DAD1, 0x49DAD1, 0x49DAD1, 0x49DAD1}, {0xF0DFD2, 0xF0DFD2, 0xF0DFD2, 0xF0DFD2, 0xF0DFD2},
    {0xEADAD6, 0xEADAD6, 0xEADAD6, 0xEADAD6, 0xEADAD6}, {0xCAFAE0, 0xCAFAE0, 0xCAFAE0, 0xCAFAE0, 0xCAFAE0},
    {0x9AFFFA, 0x9AFFFA, 0x9AFFFA, 0x9AFFFA, 0x9AFFFA}, {0xF1F5DF, 0xF1F5DF, 0xF1F5DF, 0xF1F5DF, 0xF1F5DF},
    {0x2FB9D2, 0x9AE1F0, 0x6BD2E0, 0x48C7D9, 0x2FB9D2}, {0xC0E6EB, 0xC0E6EB, 0xC0E6EB, 0xC0E6EB, 0xC0E6EB},
};

// The lowest byte is red: 0x800000 gives a blue of 128, and 0x2FB9D2 gives red 210, green 185,
// blue 47.
QColor FromBgr(quint32 bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

// These two follow the four families of 50 (ten groups of five shades), which fill 0 to 199.
constexpr int kText = 200, kComment = 201;

// The tokenizer's state at the end of a line. The block owns it and deletes it when another
// replaces it.
class TStateData : public QTextBlockUserData {
public:
    explicit TStateData(const TTokenState& state) : State(state) {}
    TTokenState State;
};

} // namespace

TSynVdkMacrosSyn::~TSynVdkMacrosSyn()
{
    // Otherwise the lambda would stay connected until QObject's own destructor, when fMistakes is
    // already destroyed.
    disconnect(fContentsChange);
}

TSynVdkMacrosSyn::TSynVdkMacrosSyn(QTextDocument* document) : QSyntaxHighlighter(document)
{
    // The base connected its own slot first, so on each change it colours the edited lines before
    // UpdateMistakes runs.
    if (document)
        fContentsChange = connect(document, &QTextDocument::contentsChange, this, [this] { UpdateMistakes(); });
    fAttributes.resize(202);
    struct Family {
        int base;
        const char* storage;
        const char* friendly;
    };
    const Family families[] = {{0, "Vondraskellin Macro %1x%2", "Macro"},
                               {50, "ReservedWord %1x%2", "Reserved Word"},
                               {100, "Vondraskellin Macro Params %1x%2", "Attribute Name"},
                               {150, "Vondraskellin Macro Vals %1x%2", "Attribute Value"}};
    for (const Family& f : families) {
        for (int shade = 0; shade < 5; ++shade) {
            for (int group = 0; group < MacroGroupCount; ++group) {
                // Group 3, shade 2 of the parameters is 100 + 3 * 5 + 2 = 117; its storage name
                // ends in "2x3", shade first.
                TMacroAttribute& a = fAttributes[f.base + group * 5 + shade];
                a.StorageName = QString::fromLatin1(f.storage).arg(shade).arg(group);
                a.FriendlyName = QString::fromLatin1(f.friendly);
                a.Format.setBackground(FromBgr(kColours[group][shade]));
                if (f.base == 50)
                    a.Format.setFontWeight(QFont::Bold);
                else if (f.base == 100)
                    a.Format.setFontItalic(true);
                else if (f.base == 150)
                    a.Format.setForeground(FromBgr(0x800000));
            }
        }
    }
    fAttributes.resize(202);
    fAttributes[kText] = {QStringLiteral("Identifier"), QStringLiteral("Identifier"), QTextCharFormat()};
    QTextCharFormat comment;
    comment.setForeground(FromBgr(0x008000));
    fAttributes[kComment] = {QStringLiteral("Comment"), QStringLiteral("Comment"), comment};
}

QString TSynVdkMacrosSyn::GetSampleSource()
{
    return QStringLiteral("{#length {#insertclipboard {#test \r\ntest}}} Test {#insert {#input -head Test}} test "
                          "{#calc 1+1} {#input -def Test -single}");
}

const TMacroAttribute* TSynVdkMacrosSyn::GetDefaultAttribute(int Index) const
{
    switch (Index) {
    case 0: return &fAttributes[kComment];
    case 1:
    case 4: return &fAttributes[kText];
    // Keywords and strings are represented by group 0, shade 0 of their families.
    case 2: return &fAttributes[50];
    case 3: return &fAttributes[150];
    default: return nullptr;
    }
}

// For the four families index is group * 5 + shade and must stay within 0 to 49, or it lands in
// the next family. Comments and plain text ignore it.
const TMacroAttribute& TSynVdkMacrosSyn::TokenAttribute(TtkTokenKind kind, int index) const
{
    switch (kind) {
    case tkMacro: return fAttributes[index];
    case tkKey: return fAttributes[50 + index];
    case tkParam: return fAttributes[100 + index];
    case tkVal: return fAttributes[150 + index];
    case tkComment:
    case tkMultiComment: return fAttributes[kComment];
    default: return fAttributes[kText];
    }
}

// The first line, and a line whose predecessor was not highlighted yet, start from the default
// state.
TTokenState TSynVdkMacrosSyn::StateBefore(const QTextBlock& block) const
{
    const QTextBlock previous = block.previous();
    if (previous.isValid())
        if (auto* data = dynamic_cast<TStateData*>(previous.userData()))
            return data->State;
    return TTokenState();
}

int TSynVdkMacrosSyn::StateId(const TTokenState& state)
{
    // Equal end states get equal numbers, so the next line is coloured
    // again exactly when the state it starts with changed.
    const auto it = fStateIds.find(state);
    if (it != fStateIds.end())
        return it->second;
    // Numbers count up from 0, so none equals -1, which Qt uses for a block without a state.
    const int id = int(fStateIds.size());
    fStateIds.emplace(state, id);
    return id;
}

void TSynVdkMacrosSyn::highlightBlock(const QString& text)
{
    TMacroTokenizer tokenizer;
    tokenizer.SetLine(text, StateBefore(currentBlock()));
    while (!tokenizer.GetEol()) {
        tokenizer.Next();
        const qsizetype start = tokenizer.TokenStart();
        const qsizetype length = std::min(tokenizer.TokenLength(), text.size() - start);
        if (length > 0 && fColoring)
            setFormat(int(start), int(length), TokenAttribute(tokenizer.TokenKind(), tokenizer.AttributeIndex()).Format);
    }
    // The first highlighting can come before any reported change, so the search is made here once
    // for all lines.
    if (!fMistakesKnown) {
        fMistakesKnown = true;
        if (document())
            fMistakes = vdkmacro::FindMacroMistakes(document()->toPlainText());
    }
    const int blockStart = currentBlock().position();
    // Clips each mistake to this line. With the line at 20, 10 characters long, a mistake at 15 of
    // length 8 gives 0 to 3; one that lies wholly elsewhere gives an empty range. Changing the
    // format already there keeps its background.
    for (const vdkmacro::TMacroMistake& m : std::as_const(fMistakes)) {
        const int from = std::max(m.Start, blockStart) - blockStart;
        const int to = std::min<int>(m.Start + m.Length, blockStart + int(text.size())) - blockStart;
        for (int i = from; i < to; ++i) {
            QTextCharFormat f = format(i);
            f.setUnderlineStyle(QTextCharFormat::WaveUnderline);
            f.setUnderlineColor(Qt::red);
            setFormat(i, 1, f);
        }
    }
    // Stored with colouring off as well, because StateBefore needs it for the next line and for
    // TokenAt.
    setCurrentBlockUserData(new TStateData(tokenizer.State()));
    setCurrentBlockState(StateId(tokenizer.State()));
}

void TSynVdkMacrosSyn::UpdateMistakes()
{
    QTextDocument* doc = document();
    if (!doc)
        return;
    QList<vdkmacro::TMacroMistake> found = vdkmacro::FindMacroMistakes(doc->toPlainText());
    const bool known = std::exchange(fMistakesKnown, true);
    if (found == fMistakes && known)
        return;
    // Old and new mistakes both count: the old lines may have to lose their mark, the new ones to
    // gain it. Each line is listed once.
    QList<int> blocks;
    for (const QList<vdkmacro::TMacroMistake>* list : {&fMistakes, &found})
        for (const vdkmacro::TMacroMistake& m : *list)
            if (const QTextBlock block = doc->findBlock(m.Start); block.isValid() && !blocks.contains(block.blockNumber()))
                blocks.append(block.blockNumber());
    fMistakes = std::move(found);
    // The change's own colouring has run; marks elsewhere are redone after it.
    QMetaObject::invokeMethod(
        this,
        [this, blocks] {
            if (QTextDocument* d = document())
                for (const int number : blocks)
                    if (const QTextBlock b = d->findBlockByNumber(number); b.isValid())
                        rehighlightBlock(b);
        },
        Qt::QueuedConnection);
}

int TSynVdkMacrosSyn::MistakeAt(int position)
{
    if (!fMistakesKnown)
        UpdateMistakes();
    // The end is exclusive: start 5 and length 3 cover 5, 6 and 7. Where mistakes overlap, the
    // first in the list wins.
    for (const vdkmacro::TMacroMistake& m : std::as_const(fMistakes))
        if (position >= m.Start && position < m.Start + m.Length)
            return m.TextId;
    return 0;
}

void TSynVdkMacrosSyn::SetColoring(bool on)
{
    if (on == fColoring)
        return;
    fColoring = on;
    // The underlines come back too, since highlightBlock sets them whatever fColoring says.
    rehighlight();
}

// Tokenizes the line afresh instead of reading its formats, so it works with colouring off.
// Returns null for an empty line, and kind is written only when a token is found. The pointer
// leads into fAttributes and lives as long as the highlighter.
const TMacroAttribute* TSynVdkMacrosSyn::TokenAt(const QTextBlock& block, int column, TtkTokenKind* kind) const
{
    const QString text = block.text();
    if (text.isEmpty())
        return nullptr;
    column = std::clamp(column, 0, int(text.size()) - 1);
    TMacroTokenizer tokenizer;
    tokenizer.SetLine(text, StateBefore(block));
    while (!tokenizer.GetEol()) {
        tokenizer.Next();
        if (column >= tokenizer.TokenStart() && column < tokenizer.TokenStart() + tokenizer.TokenLength()) {
            if (kind)
                *kind = tokenizer.TokenKind();
            return &TokenAttribute(tokenizer.TokenKind(), tokenizer.AttributeIndex());
        }
    }
    return nullptr;
}
