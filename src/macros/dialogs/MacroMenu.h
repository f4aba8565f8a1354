// The macro menu: one layout string says which commands appear in which
// submenus; it is read into a tree for the kinds a caller offers and built into
// a Qt menu, wherever the program lets the user pick a macro command.
#pragma once

#include <QList>
#include <QString>
#include <functional>

class QIcon;
class QMenu;

namespace vdkmacro {

// "#n" a command (index into the command table), ">n[ ... ]" a submenu captioned
// with text n, "-" a separator.
extern const QString MacroMenuLayout;

constexpr int kMacroMenuSeparatorTag = 1800;
constexpr int kLdapCommandIndex = 5;

// Every kind of command.
constexpr unsigned kAllMacroKinds = 0xFFu;
// What a parameter field of a macro dialog offers: value functions, phrase
// insertion or choice, directives and form elements.
constexpr unsigned kFieldMacroKinds = (1u << 0) | (1u << 1) | (1u << 2) | (1u << 6) | (1u << 7);

struct TMacroMenuEntry {
    enum TType { Command, Submenu, Separator, LdapAttribute };
    TType Type = Command;
    int Id = -1;            // command index, caption text number, 1800, or the attribute entry
    QList<TMacroMenuEntry> Children;
};

// The menu the layout gives for the kinds in `allowedKinds` (bit n for kind n);
// `showHidden` offers every command (the "-hidden" switch). The directory-query
// command becomes a submenu of its attribute entries.
QList<TMacroMenuEntry> MacroMenuTree(unsigned allowedKinds, bool showHidden, const QString& layout = MacroMenuLayout);

// What a pick in a built menu does.
struct TMacroMenuHandlers {
    std::function<void(int commandIndex)> OnCommandClick;
    // position: the entry's place among its siblings, separators counted.
    std::function<void(int position)> OnLdapClick;
};

// The picture of a macro menu entry by its picture number; a null icon for none.
QIcon MacroMenuIcon(int picture);

// Empties `menu` and fills it with the macro menu. Each action's data is its
// tag (command index, caption number, 1800), as the menu's users look it up.
void BuildMacroMenu(QMenu* menu, unsigned allowedKinds, const TMacroMenuHandlers& handlers, bool showHidden);

} // namespace vdkmacro
