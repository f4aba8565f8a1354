// The decisions of the phrase editor frame that need no widget: which page a
// phrase opens in, what its content label says, which link to a file its text
// is, how plain text becomes RTF or HTML, which menus of the editor window
// belong to a page, and the text rules of macro editing.
#pragma once

#include <QString>

namespace vdkphrase {

// Pages of the frame; the page index is the view mode, and the HTML source
// page is stored as the HTML mode.
enum TPhrasePage : int { pgPlain = 0, pgRich = 1, pgPicture = 2, pgHTML = 3, pgDocument = 4, pgHTMLSource = 5 };

struct TContentFacts {
    int StoredMode = -1;   // -1 (255 in files): chosen from the content
    bool HasDocument = false;
    bool HasHTML = false;
    bool HasRich = false;
    bool HasPicture = false;
};

// The page a phrase is shown in.
int ShownPage(const TContentFacts& facts, bool showHTMLSource);
// The content label's text number of a page.
int PageCaptionId(int page, const TContentFacts& facts);
// The mode a page is stored as.
inline int StoredModeOfPage(int page) { return page == pgHTMLSource ? pgHTML : page; }

// The file a phrase's whole text links to through "{#imgfile name}",
// "{#textfile name}" or "{#wordfile name}"; empty when the text is no such
// link or the file does not exist.
QString GetLinkedImageFile(const QString& text);
QString GetLinkedTextFile(const QString& text);
QString GetLinkedWordFile(const QString& text);
// A word-processor document as the embedded-document content keeps it: the
// binary format (a compound file), Office Open XML, OpenDocument text or RTF.
// False for anything else.
bool IsWordDocument(const QByteArray& bytes);

// The content label: the page caption, followed by the word and character
// count (count mode 1 all characters, 2 those that are not blanks) when there
// is something to count.
QString CountLabelText(const QString& caption, int countMode, const QString& text);

// Plain text as a real RTF document and as escaped HTML (line breaks kept),
// both in their stored forms.
QString PlainTextToStoredRtf(const QString& plain);
QString PlainTextToStoredHtml(const QString& plain);
// The stored HTML (its UTF-8 bytes one per character) as text; text that is
// not in that form is taken as it stands.
QString StoredHtmlToText(const QString& stored);
// Text lines each ended by CR LF, as the conversions store a memo's lines.
QString LinesWithCRLF(const QString& text);
// The memo text less one trailing line break.
QString CleanPlainText(const QString& text);

// The editor window's Format, View, Macro and Insert menus for a page.
struct TPhraseMenuState {
    bool Format = false, FormatPlain = false, FormatRTF = false, FormatHTML = false, FormatWord = false;
    bool Gutter = false, Syntax = false, Chars = false, Wrap = false, ViewFont = false, ViewSource = false;
    bool ViewWord = false;
    // 0 no macro menu, 1 every command kind, 2 value functions and form elements only.
    int MacroKinds = 0;
    bool Macro = false, InsImg = false, InsLink = false, InsLine = false;
};
// mode: the page shown, or -1 without a phrase. Word documents have no host
// here, so nothing offers to make one.
TPhraseMenuState PhraseMenuState(int mode, bool editable, bool configurable, bool snippet);

// Macro text rules; positions are 1-based where the name says Q, else 0-based.
// "{#" adds one, "}" takes one off while the count is above 0, or always with countUnmatched.
int CountMacroNesting(const QString& text, bool countUnmatched);
// Typing "#" right after "{" at caret: whether a closing "}" goes in behind the caret.
bool NeedsClosingBrace(const QString& text, int caret);
// Whether the value at 1-based Q belongs to an option that names a phrase or a path.
bool IsInsertOptionAt(const QString& text, int q);
bool IsPathOptionAt(const QString& text, int q);
// The path a path option's value names: quotes and a "/select," prefix removed, trimmed.
QString PathOfOptionValue(const QString& value);

// 8.106's font commands on the plain-text memos: the next size, unchanged at the limits.
enum class TFontStep { Bigger, Smaller, Default };
int StepFontSize(int size, TFontStep step);
constexpr int DefaultPlainFontSize = 10;

} // namespace vdkphrase
