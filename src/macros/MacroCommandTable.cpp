/*
 * Holds the fixed tables of the macro language, and the lookups that turn a name, an index or a
 * macro's text into a row, a kind, a caption or a file filter. A macro's text is cut at its first
 * blank into name and parameters; the name is then matched with the command names, the key names
 * and a few aliases. The position of a row is the command's index throughout, and callers pass it
 * back for captions, menu state and filters. The tables are constant, so lookups keep no state and
 * need no order of calls.
 */
#include "macros/MacroCommandTable.h"

#include "macros/MacroHandlers.h"

#include <QStringList>
#include <vector>

namespace vdkmacro {

namespace {
// Marks a row that has no function to call, so code that runs a handler must test for null first.
// It has nothing to do with the loop command: row 25 has a real handler, MacroLoop, while the
// insert, message box, directive, key and form rows carry this mark.
constexpr TMacroHandler kLoop = nullptr;                 // handled by the expansion loop
} // namespace

// A row's position is its index, and the code below refers to rows by number: GetMacroFileFilter
// means textfile by 27 and insertfile by 76, and GetMacroImageIndex means input by 0. Inserting,
// removing or moving a row would silently point those at other commands, so row 62 keeps its place
// though it holds no command. Caption numbers are not unique (1104 serves time, mousex, vdkversion
// and os), so a command cannot be found from its caption.
const std::array<TMacroCommand, kMacroCommandCount> MacroCommandTable = {{
    /*  0 */ {1120, 1120, u"{#input [-head description][-def default value][-single]}", u"input", mtValue, &MacroInput, true},
    /*  1 */ {1170, 1170, u"{#cursor}", u"cursor", mtAction, &MacroCursor, true},
    /*  2 */ {1122, 1122, u"{#asc [ascii code]}", u"asc", mtValue, &MacroAsc, true},
    /*  3 */ {1118, 1118, u"{#rnd [range]}", u"rnd", mtValue, &MacroRnd, true},
    /*  4 */ {1184, 1184, u"{#calc [expression][-round decimals|auto][-digits n][-decimalmark c][-thousands c]}", u"calc", mtValue, &MacroCalc, true},
    /*  5 */ {1148, 1148, u"{#adldap [variable name]}", u"adldap", mtValue, &MacroAdLdap, true},
    /*  6 */ {1112, 1112, u"{#mail [-to email] [-cc email] [-bcc email] [-subject subject] [-body emailtext]}", u"mail", mtAction, &MacroMail, true},
    /*  7 */ {1134, 1134, u"{#clipboard [-copy/-paste]}", u"clipboard", mtValue, &MacroClipboard, true},
    /*  8 */ {1142, 1142, u"{#insertclipboard}", u"insertclipboard", mtValue, &MacroInsertClipboard, true},
    /*  9 */ {1144, 1144, u"{#setclipboard text}", u"setclipboard", mtAction, &MacroSetClipboard, true},
    /* 10 */ {1128, 1128, u"{#insert [phrase autotext]}", u"insert", mtInsert, kLoop, true},
    /* 11 */ {1100, 1100, u"{#datetime [-f format]/[-d]/[-w] [-s shift]}", u"datetime", mtValue, &MacroDateTime, true},
    /* 12 */ {1102, 1102, u"{#date}", u"date", mtValue, &MacroDate, true},
    /* 13 */ {1104, 1104, u"{#time}", u"time", mtValue, &MacroTime, true},
    /* 14 */ {1180, 1180, u"{#calendar [-def default value]}", u"calendar", mtValue, &MacroCalendar, true},
    /* 15 */ {1181, 1181, u"{#msgbox [-head title][-text message][-yes phrase][-no phrase][-ok phrase][-cancel phrase]}", u"msgbox", mtInsert, kLoop, true},
    /* 16 */ {1182, 1182, u"{#setvar [-value new value -inc new increment -var autotext]}", u"setvar", mtDirective, kLoop, true},
    /* 17 */ {1183, 1183, u"{#setphrase [-folder autotext -description description -content content -autotext autotext]}", u"setphrase", mtDirective, kLoop, true},
    /* 18 */ {1108, 1108, u"{#run [path] [parameters] [working directory]}", u"run", mtAction, &MacroRun, true},
    /* 19 */ {1114, 1114, u"{#open [path]}", u"open", mtAction, &MacroOpen, true},
    /* 20 */ {1146, 1146, u"{#openfolder [path]}", u"openfolder", mtAction, &MacroOpenFolder, true},
    /* 21 */ {1110, 1110, u"{#url [hyperlink]}", u"url", mtAction, &MacroUrl, true},
    /* 22 */ {1106, 1106, u"{#env [variable name]}", u"env", mtValue, &MacroEnv, true},
    /* 23 */ {1116, 1116, u"{#focus [window name]}", u"focus", mtAction, &MacroFocus, true},
    /* 24 */ {1124, 1124, u"{#sleep [ms]}", u"sleep", mtAction, &MacroSleep, true},
    /* 25 */ {1130, 1130, u"{#loop [body][-count]}", u"loop", mtLoop, &MacroLoop, true},
    /* 26 */ {1138, 1138, u"{#pasteoptions [-pastespeed x -method kbk/cb]}", u"pasteoptions", mtDirective, kLoop, true},
    /* 27 */ {1136, 1136, u"{#textfile [filename]}", u"textfile", mtValue, &MacroTextFile, false},
    /* 28 */ {1140, 1140, u"{#imgfile [filename]}", u"imgfile", mtValue, &MacroImgFile, false},
    /* 29 */ {1185, 1185, u"{#length [text]}", u"length", mtValue, &MacroLength, true},
    /* 30 */ {1186, 1186, u"{#substr [text -from -count/-to/-tod]}", u"substr", mtValue, &MacroSubstr, true},
    /* 31 */ {1187, 1187, u"{#trim [text]}", u"trim", mtValue, &MacroTrim, true},
    /* 32 */ {1188, 1188, u"{#trimleft [text]}", u"trimleft", mtValue, &MacroTrimLeft, true},
    /* 33 */ {1189, 1189, u"{#trimright [text]}", u"trimright", mtValue, &MacroTrimRight, true},
    /* 34 */ {1190, 1190, u"{#replace [text -oldtext -newtext]}", u"replace", mtValue, &MacroReplace, true},
    /* 35 */ {1191, 1191, u"{#pos [text -substr]}", u"pos", mtValue, &MacroPos, true},
    /* 36 */ {1192, 1192, u"{#lowercase [text]}", u"lowercase", mtValue, &MacroLowerCase, true},
    /* 37 */ {1193, 1193, u"{#uppercase [text]}", u"uppercase", mtValue, &MacroUpperCase, true},
    /* 38 */ {1195, 1195, u"{#lowercasefirst [text]}", u"lowercasefirst", mtValue, &MacroLowerCaseFirst, true},
    /* 39 */ {1196, 1196, u"{#uppercasefirst [text]}", u"uppercasefirst", mtValue, &MacroUpperCaseFirst, true},
    /* 40 */ {1132, 1132, u"{#[simkey] [-chars text][-count]}", u"", mtSimKey, kLoop, true},
    /* 41 */ {1601, 1601, u"{#form [-text][-width]}", u"form", mtFormElement, kLoop, true},
    /* 42 */ {1602, 1602, u"{#formtext [-text]}", u"formtext", mtFormElement, kLoop, true},
    /* 43 */ {1603, 1603, u"{#formseparator}", u"formseparator", mtFormElement, kLoop, true},
    /* 44 */ {1604, 1604, u"{#formeditbox [-text][-def][-single]}", u"formeditbox", mtFormElement, kLoop, true},
    /* 45 */ {1605, 1605, u"{#formcheckbox [-text][-vals][-def]}", u"formcheckbox", mtFormElement, kLoop, true},
    /* 46 */ {1606, 1606, u"{#formradiogroup [-text][-items][-vals][-def]}", u"formradiogroup", mtFormElement, kLoop, true},
    /* 47 */ {1607, 1607, u"{#formcombobox [-text][-items][-vals][-def]}", u"formcombobox", mtFormElement, kLoop, true},
    /* 48 */ {1172, 1172, u"{#setlayout [language identifier]}", u"setlayout", mtAction, &MacroSetLayout, true},
    /* 49 */ {1173, 1173, u"{#getlayout}", u"getlayout", mtValue, &MacroGetLayout, true},
    /* 50 */ {1173, 1173, u"{#convertlayout [text][layout]}", u"convertlayout", mtAction, &MacroConvertLayout, false},
    /* 51 */ {1174, 1174, u"{#cond [-if][text][==][text][-then][text][-else][text]}", u"cond", mtValue, &MacroCond, true},
    /* 52 */ {1175, 1175, u"{#explode [text][-delim][text][-folder][text]}", u"explode", mtDirective, kLoop, false},
    /* 53 */ {1176, 1176, u"{#autotext}", u"autotext", mtDirective, kLoop, false},
    /* 54 */ {1177, 1177, u"{#prefix}", u"prefix", mtDirective, kLoop, false},
    /* 55 */ {1178, 1178, u"{#postfix}", u"postfix", mtDirective, kLoop, false},
    /* 56 */ {1179, 1179, u"{#mousebutton}", u"", mtSimKey, kLoop, true},
    /* 57 */ {1103, 1103, u"{#mouseposition [-x][-y]}", u"mouseposition", mtAction, &MacroMousePosition, true},
    /* 58 */ {1104, 1104, u"{#mousex}", u"mousex", mtValue, &MacroMouseX, false},
    /* 59 */ {1105, 1105, u"{#mousey}", u"mousey", mtValue, &MacroMouseY, false},
    /* 60 */ {1104, 1104, u"{#vdkversion}", u"vdkversion", mtValue, &MacroVdkVersion, false},
    /* 61 */ {1104, 1104, u"{#os}", u"os", mtValue, &MacroOs, false},
    /* 62 */ {-1, -1, u"", u"", mtNone, nullptr, false},
    /* 63 */ {1625, 1625, u"{#balloon [-text][text][-title][text][-onclick][text]}", u"balloon", mtDirective, kLoop, true},
    /* 64 */ {1625, 1625, u"{#outputall [-text]}", u"outputall", mtValue, &MacroOutputAll, false},
    /* 65 */ {1176, 1176, u"{#decstr text}", u"decstr", mtValue, &MacroDecStr, false},
    /* 66 */ {1176, 1176, u"{#lastchars [-text][-count]}", u"lastchars", mtValue, &MacroLastChars, false},
    /* 67 */ {1176, 1176, u"{#regexget [-expr][-text]}", u"regexget", mtValue, &MacroRegexGet, false},
    /* 68 */ {1176, 1176, u"{#regexpos [-expr][-text]}", u"regexpos", mtValue, &MacroRegexPos, false},
    /* 69 */ {1176, 1176, u"{#regexrep [-expr][-repexpr][-text]}", u"regexrep", mtValue, &MacroRegexRep, false},
    /* 70 */ {1790, 1790, u"{#bitly [-text]}", u"bitly", mtValue, &MacroBitly, false},
    /* 71 */ {1527, 1527, u"{#parse [-text]}", u"parse", mtDirective, kLoop, false},
    /* 72 */ {1256, 1256, u"{#twitter [-usr][-pass][-text]}", u"twitter", mtAction, &MacroTwitter, false},
    /* 73 */ {1688, 1689, u"{#wordfile [filename]}", u"wordfile", mtValue, &MacroWordFile, false},
    /* 74 */ {1780, 1781, u"{#rtffile [filename]}", u"rtffile", mtValue, &MacroRtfFile, false},
    /* 75 */ {1782, 1783, u"{#htmlfile [filename]}", u"htmlfile", mtValue, &MacroHtmlFile, false},
    /* 76 */ {1784, 1785, u"{#insertfile [filename]}", u"insertfile", mtValue, &MacroInsertFile, true},
    /* 77 */ {1786, 1787, u"{#dictionary [filename][-readonly]}", u"dictionary", mtDirective, kLoop, false},
    /* 78 */ {1850, 1850, u"{#opendlg [-title][-defext][-filter]}", u"opendlg", mtValue, &MacroOpenDlg, false},
    /* 79 */ {1795, 1795, u"{#translate [-text][-fromlang][-tolang]}", u"translate", mtValue, &MacroTranslate, true},
    /* 80 */ {1795, 1795, u"{#langdetect [-text][-reliable][-minconfidence]}", u"langdetect", mtValue, &MacroLangDetect, true},
    /* 81 */ {1856, 1856, u"{#waitfor [-time][-datetime][-input][-chars][-window]}", u"waitfor", mtAction, &MacroWaitFor, false},
    /* 82 */ {1875, 1875, u"{#dde [-app][-topic][-item]}", u"dde", mtValue, &MacroDde, false},
    /* 83 */ {1880, 1880, u"{#ddemacro [-app][-topic][-macro]}", u"ddemacro", mtAction, &MacroDdeMacro, false},
    /* 84 */ {1884, 1884, u"{#ddeset [-app][-topic][-item][-data]}", u"ddeset", mtAction, &MacroDdeSet, false},
    /* 85 */ {1886, 1886, u"{#lowercaseword [text]}", u"lowercaseword", mtValue, &MacroLowerCaseWord, true},
    /* 86 */ {1887, 1887, u"{#uppercaseword [text]}", u"uppercaseword", mtValue, &MacroUpperCaseWord, true},
    /* 87 */ {1887, 1887, u"{#olmaildata [param]}", u"olmaildata", mtValue, &MacroOlMailData, false},
}};

// Key names in upper case, as FindUpperName needs them. The index of a name is also its index in
// MacroKeyScanCodes and MacroKeyVirtualCodes: NUMPAD0 is number 14 and has scan code 0x52 and
// virtual code 0x60. A new key needs an entry at the same place in all three; a list left too
// short still compiles and is filled with zeros at its end.
const std::array<const char16_t*, kMacroKeyCount> MacroKeyNames = {{
    u"CTRL", u"ALT", u"SHIFT", u"BKSP", u"TAB", u"BREAK", u"DEL", u"LEFT", u"RIGHT", u"UP",
    u"DOWN", u"ENTER", u"ESC", u"STANDBY", u"NUMPAD0", u"NUMPAD1", u"NUMPAD2", u"NUMPAD3",
    u"NUMPAD4", u"NUMPAD5", u"NUMPAD6", u"NUMPAD7", u"NUMPAD8", u"NUMPAD9", u"MULTIPLY", u"ADD",
    u"SEPARATOR", u"SUBTRACT", u"DECIMAL", u"DIVIDE", u"F1", u"F2", u"F3", u"F4", u"F5", u"F6",
    u"F7", u"F8", u"F9", u"F10", u"F11", u"F12", u"F13", u"F14", u"F15", u"F16", u"INS", u"HOME",
    u"END", u"PGDN", u"PGUP", u"PRTSC", u"SCROLLLOCK", u"NUMLOCK", u"CAPSLOCK", u"LWIN", u"RWIN",
    u"SPACE", u"NONE",
}};

// A scan code does not identify a key by itself: LEFT and NUMPAD4 both have 0x4B, INS and NUMPAD0
// both 0x52. The keypad digits are told apart by their entries in MacroKeyVirtualCodes. BREAK,
// SEPARATOR and NONE have 0 here.
const std::array<std::uint16_t, kMacroKeyCount> MacroKeyScanCodes = {{
    0x1D, 0x38, 0x36, 0x0E, 0x0F, 0x00, 0x53, 0x4B, 0x4D, 0x48,
    0x50, 0x1C, 0x01, 0x5F, 0x52, 0x4F, 0x50, 0x51,
    0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49, 0x37, 0x4E,
    0x00, 0x4A, 0x53, 0x35, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40,
    0x41, 0x42, 0x43, 0x44, 0x57, 0x58, 0x64, 0x65, 0x66, 0x67, 0x52, 0x47,
    0x4F, 0x51, 0x49, 0x54, 0x46, 0x45, 0x3A, 0x5B, 0x5C,
    0x39, 0x00,
}};

// DECIMAL shares its scan code with DEL; without its own virtual key (0x6E, the
// keypad decimal key) a key builder that derives the key from the scan code would press Delete.
const std::array<std::uint16_t, kMacroKeyCount> MacroKeyVirtualCodes = {{
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0x60, 0x61, 0x62, 0x63,
    0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0, 0,
    0, 0, 0x6E, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0,
}};

// Upper case for the same reason as the key names; the order is shared with MacroMouseButtonCodes.
const std::array<const char16_t*, kMacroMouseButtonCount> MacroMouseButtonNames = {{
    u"LEFTMOUSEBUTTON", u"MIDDLEMOUSEBUTTON", u"RIGHTMOUSEBUTTON",
}};
// The code is not the position: the middle button is second in the list but has 4, and the right
// button is third and has 2.
const std::array<int, kMacroMouseButtonCount> MacroMouseButtonCodes = {{1, 4, 2}};

// One index serves both columns: GetLdapCaptionId(1) gives 2001 and GetLdapAttribute(1) gives
// "mail". Adding a row means raising kLdapAttributeCount as well, since it bounds both getters.
const std::array<TLdapAttributeEntry, kLdapAttributeCount> LdapAttributeTable = {{
    {2000, u"name"}, {2001, u"mail"}, {2002, u"mailNickname"}, {2003, u"telephoneNumber"},
    {2004, u"streetAddress"}, {2005, u"postalCode"}, {2006, u"l"}, {2007, u""},
}};

// Null for an index outside the table and for the unused row, so a caller that tests the pointer
// needs no range check of its own.
const TMacroCommand* MacroCommandAt(int index)
{
    if (index < 0 || index >= kMacroCommandCount || index == kUnusedCommandIndex)
        return nullptr;
    return &MacroCommandTable[static_cast<size_t>(index)];
}

namespace {

// The first row (index order, row 62 skipped) whose name equals `lowerName`.
int FindRow(const QString& lowerName)
{
    for (int i = 0; i < kMacroCommandCount; ++i) {
        if (i == kUnusedCommandIndex)
            continue;
        // Where two rows carried the same name, the lower index would win, and the later row could
        // be reached only by its index.
        if (QString::compare(QString::fromUtf16(MacroCommandTable[static_cast<size_t>(i)].Name),
                             lowerName, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Returns the position in `names`, or -1. Only the searched name is put in upper case, so a table
// entry with a lower-case letter could never match. "enter" becomes "ENTER" and gives 11 in
// MacroKeyNames. The template takes the array size, so one function serves both the keys and the
// mouse buttons.
template <std::size_t N>
int FindUpperName(const std::array<const char16_t*, N>& names, const QString& name)
{
    const QString upper = name.toUpper();
    for (std::size_t i = 0; i < N; ++i)
        if (upper == QString::fromUtf16(names[i]))
            return int(i);
    return -1;
}

} // namespace

int FindMacroKeyName(const QString& name)
{
    return FindUpperName(MacroKeyNames, name);
}

int FindMacroMouseButton(const QString& name)
{
    return FindUpperName(MacroMouseButtonNames, name);
}

// Finds the row for a bare name without parameters. The order matters: the "email" alias comes
// first, then the command rows, and key names last, so a command would win over a key of the same
// name. "F5" has no row of its own and gives the common key row. Mouse button names and the
// aliases "phrase" and "var" are not looked up here and give -1; GetMacroKind does know them.
int FindMacroCommand(const QString& name)
{
    const QString lower = name.toLower();
    if (lower == u"email")
        return kMailCommandIndex;
    const int row = FindRow(lower);
    if (row >= 0)
        return row;
    if (FindMacroKeyName(name) >= 0)
        return kSimKeyCommandIndex;
    return -1;
}

// Works on the whole macro text and cuts the name out itself. "LEFT 3" gives the name "left",
// which is no command but a key, so the result is mtSimKey. A name that no table or alias knows
// gives mtNone.
TVdkMacroType GetMacroKind(const QString& macroText)
{
    const QString name = GetMacroName(macroText);
    const int row = FindRow(name);
    if (row >= 0)
        return MacroCommandTable[static_cast<size_t>(row)].Kind;
    // Keys and mouse buttons share one kind, so a caller that must tell them apart has to ask
    // FindMacroKeyName or FindMacroMouseButton.
    if (FindMacroKeyName(name) >= 0 || FindMacroMouseButton(name) >= 0)
        return mtSimKey;
    if (name == u"email")
        return MacroCommandTable[kMailCommandIndex].Kind;
    // These two names have no row; they take the kind of the insert row and so follow it if that
    // kind changes.
    if (name == u"phrase" || name == u"var")
        return MacroCommandTable[kInsertCommandIndex].Kind;
    return mtNone;
}

// Only a blank ends the name; a tab or line break would stay part of it. "Input -head Name" gives
// "input", and a text without a blank is a name as a whole.
QString GetMacroName(const QString& macroText)
{
    const qsizetype blank = macroText.indexOf(QLatin1Char(' '));
    return (blank < 0 ? macroText : macroText.left(blank)).toLower();
}

// Only the first blank is taken away, so further blanks stay: "loop  x" with two blanks gives "
// x". Case is kept, unlike in GetMacroName, and a text without a blank has empty parameters.
QString GetMacroParams(const QString& macroText)
{
    const qsizetype blank = macroText.indexOf(QLatin1Char(' '));
    return blank < 0 ? QString() : macroText.mid(blank + 1);
}

// -1 for an index without a command, as for the LDAP captions.
int GetMacroCaptionId(int index)
{
    const TMacroCommand* row = MacroCommandAt(index);
    return row ? row->CaptionId : -1;
}

// The switch brings in the rows that are marked as not in the menu, but not the unused row or an
// index outside the table: those stay out either way.
bool IsMacroInMenu(int index, bool hiddenSwitch)
{
    const TMacroCommand* row = MacroCommandAt(index);
    if (!row)
        return false;
    return hiddenSwitch || row->InMenu;
}

// allowedKinds is a set of bits, with bit n standing for the kind of value n. A mask of only 1u <<
// mtInsert lets submenu 1622 through and holds back 1199, 1624 and 1600. Submenus not listed here
// are allowed whatever the mask says.
bool IsMacroSubmenuAllowed(int submenuCaptionId, unsigned allowedKinds)
{
    switch (submenuCaptionId) {
    case 1199:
    case 1624:
        return (allowedKinds & (1u << mtAction)) != 0;
    case 1600:
        return (allowedKinds & (1u << mtFormElement)) != 0;
    case 1622:
        return (allowedKinds & (1u << mtInsert)) != 0;
    default:
        return true;
    }
}

// Only the input command has a picture number of its own; the other indexes, valid or not, give
// -1.
int GetMacroImageIndex(int index)
{
    return index == 0 ? 4 : -1;
}

// 1600 is the submenu that IsMacroSubmenuAllowed ties to form elements, so a change of that number
// must be made in both places.
int GetMacroSubmenuImageIndex(int submenuCaptionId)
{
    if (submenuCaptionId == 1198)
        return 6;
    if (submenuCaptionId == 1600)
        return 5;
    return -1;
}

int GetLdapAttributeCount()
{
    return kLdapAttributeCount;
}

// The range check comes before the cast to size_t, which would turn a negative index into a huge
// one.
int GetLdapCaptionId(int index)
{
    if (index < 0 || index >= kLdapAttributeCount)
        return -1;
    return LdapAttributeTable[static_cast<size_t>(index)].CaptionId;
}

QString GetLdapAttribute(int index)
{
    if (index < 0 || index >= kLdapAttributeCount)
        return {};
    return QString::fromUtf16(LdapAttributeTable[static_cast<size_t>(index)].Attribute);
}

// Builds the filter of a command's file dialog from translated pieces joined with "|". Index 27,
// textfile, gives the texts of 2070 and 2077 in that order. `translate` is called without a null
// check, so it must be a real function for the commands listed here.
QString GetMacroFileFilter(int index, const QString& current, QString (*translate)(int))
{
    std::vector<int> numbers;
    switch (index) {
    case 18: numbers = {2075, 2077}; break;
    // Open and insertfile take files of several types, so 2077 leads their list; in the others it
    // comes last, after the command's own types.
    case 19:
    case 76: numbers = {2077, 2070, 2071, 2072, 2079, 2073, 2074}; break;
    case 27: numbers = {2070, 2077}; break;
    case 28: numbers = {2071, 2077}; break;
    case 73: numbers = {2072, 2077}; break;
    case 74: numbers = {2073, 2077}; break;
    case 75: numbers = {2074, 2077}; break;
    case 77: numbers = {2076, 2077}; break;
    // Other commands keep the filter the caller already has, and `translate` is not called for
    // them.
    default: return current;
    }
    QStringList parts;
    for (int n : numbers)
        parts << translate(n);
    return parts.join(QLatin1Char('|'));
}

// Expects the bare name, in either case, as GetMacroName gives it; parameters after it would make
// the comparison fail. Only input and calendar count here: msgbox, opendlg and the form commands
// give false.
bool IsInteractiveMacro(const QString& name)
{
    return name.compare(u"input", Qt::CaseInsensitive) == 0
        || name.compare(u"calendar", Qt::CaseInsensitive) == 0;
}

} // namespace vdkmacro
