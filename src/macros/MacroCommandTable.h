// The macro command vocabulary: every "{#" keyword with its kind, handler, menu
// flag, caption and syntax line, the key and mouse-button names of the
// simulated-key commands, the directory-attribute entries, and the lookups over them.
#pragma once

#include <QString>
#include <array>
#include <cstdint>

namespace vdkmacro {

class TMacroEngine;

// Kind of a macro command.
enum TVdkMacroType : std::uint8_t {
    mtNone = 0,       // not a command
    mtValue = 1,      // value function: the result replaces the macro
    mtInsert = 2,     // phrase insertion or choice
    mtAction = 3,
    mtSimKey = 4,     // simulated key or mouse button
    mtLoop = 5,
    mtDirective = 6,
    mtFormElement = 7,
};

// Carries one command out on its argument text; the result and error go to the engine.
using TMacroHandler = bool (*)(TMacroEngine& engine, const QString& args);

struct TMacroCommand {
    int CaptionId;
    int HintId;
    const char16_t* Usage;
    const char16_t* Name;      // lower case; empty for the key and mouse-button rows
    TVdkMacroType Kind;
    TMacroHandler Handler;     // null: the expansion loop handles the command itself
    bool InMenu;
};

constexpr int kMacroCommandCount = 88;
constexpr int kUnusedCommandIndex = 62;
constexpr int kSimKeyCommandIndex = 40;
constexpr int kMouseButtonCommandIndex = 56;
constexpr int kMailCommandIndex = 6;
constexpr int kInsertCommandIndex = 10;

extern const std::array<TMacroCommand, kMacroCommandCount> MacroCommandTable;

constexpr int kMacroKeyCount = 59;
extern const std::array<const char16_t*, kMacroKeyCount> MacroKeyNames;
extern const std::array<std::uint16_t, kMacroKeyCount> MacroKeyScanCodes;
extern const std::array<std::uint16_t, kMacroKeyCount> MacroKeyVirtualCodes;

constexpr int kMacroMouseButtonCount = 3;
extern const std::array<const char16_t*, kMacroMouseButtonCount> MacroMouseButtonNames;
extern const std::array<int, kMacroMouseButtonCount> MacroMouseButtonCodes;

struct TLdapAttributeEntry {
    int CaptionId;
    const char16_t* Attribute; // empty: the entry opens the command's dialog
};
constexpr int kLdapAttributeCount = 8;
extern const std::array<TLdapAttributeEntry, kLdapAttributeCount> LdapAttributeTable;

// The row of a command index, or null for an index that holds no command.
const TMacroCommand* MacroCommandAt(int index);

// The command index of a keyword ("email" is the mail command, a key name gives 40); -1 for none.
int FindMacroCommand(const QString& name);
// The kind of the command a macro text names (keyword before the first blank).
TVdkMacroType GetMacroKind(const QString& macroText);
// Index into MacroKeyNames / MacroMouseButtonNames of a name (compared upper-cased), -1 for none.
int FindMacroKeyName(const QString& name);
int FindMacroMouseButton(const QString& name);

// The keyword of a macro text: the part before the first blank, lower-cased.
QString GetMacroName(const QString& macroText);
// The argument text: everything after the first blank, untrimmed; empty without a blank.
QString GetMacroParams(const QString& macroText);

int GetMacroCaptionId(int index);
// The row's in-menu flag; every command when the program runs with "-hidden".
bool IsMacroInMenu(int index, bool hiddenSwitch = false);
// Whether a macro submenu (by caption number) belongs in a menu offering the kinds in `allowedKinds`
// (bit n set for kind n).
bool IsMacroSubmenuAllowed(int submenuCaptionId, unsigned allowedKinds);
int GetMacroImageIndex(int index);
int GetMacroSubmenuImageIndex(int submenuCaptionId);
int GetLdapAttributeCount();
int GetLdapCaptionId(int index);
QString GetLdapAttribute(int index);
// The file-type filter of a file command's dialog, as text numbers joined with "|"; `translate`
// turns a number into its text. `current` is returned for commands without a filter.
QString GetMacroFileFilter(int index, const QString& current, QString (*translate)(int));

// Value and action commands that open a window of their own ("input", "calendar").
bool IsInteractiveMacro(const QString& name);

} // namespace vdkmacro
