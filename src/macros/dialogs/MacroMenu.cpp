/*
 * Turns a layout string into a menu in two passes. TMenuReader first reads the string recursively
 * into a tree of entries, leaving out what the caller's kinds or the hidden setting exclude, and
 * BuildLevel then walks that tree and creates the Qt actions and submenus. Since filtering happens
 * only in the first pass, the second builds what it is given. A click does no work here beyond
 * calling the caller's handlers, with a command index or with a position among the directory
 * attributes.
 */
#include "macros/dialogs/MacroMenu.h"

#include "controls/ControlTexts.h"
#include "macros/MacroCommandTable.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStyle>

namespace vdkmacro {

// The menu keeps the order of this string. Nothing merges duplicates: commands 10 and 11 stand at
// the top and again in submenus 1622 and 1623.
const QString MacroMenuLayout = QStringLiteral(
    "#0#11#10->1600[#41#42#43-#44#45#46#47]>1623[#12#13#11-#14]>1622[#10#16#17]>1198[#7-#8#9]"
    ">1626[#76#22-#82#84#83-#5]>1199[#6#21-#18#19#20#77-#23#71-#72#70]>1620[>1621[#1#2#40-#48#49]"
    ">1624[#57#56]>1194[#29#30-#31#32#33-#34#35-#37#36#39#38#86#85]#51#3#4#15#63#24#81#25#26]");

namespace {

// Holds the layout by reference, so the string must outlive the reader. Level finds the entries
// and Add decides whether each one is kept.
struct TMenuReader {
    const QString& Layout;
    unsigned Allowed;
    bool ShowHidden;

    void Add(QList<TMacroMenuEntry>& parent, TMacroMenuEntry::TType type, int id)
    {
        // Level passes -1 when a mark is not followed by a readable number, and such an entry is
        // dropped.
        if (id < 0)
            return;
        TMacroMenuEntry entry{type, id, {}};
        switch (type) {
        case TMacroMenuEntry::Command: {
            const TMacroCommand* row = MacroCommandAt(id);
            // The kind is tested as a bit. With kFieldMacroKinds (0xC7) a command of kind 3 gives
            // 8, which shares no bit with 0xC7, so it is left out. ShowHidden does not lift this
            // test.
            if (!row || !IsMacroInMenu(id, ShowHidden) || !(Allowed & (1u << row->Kind)))
                return;
            if (id == kLdapCommandIndex) {
                for (int i = 0; i < GetLdapAttributeCount(); ++i) {
                    // With three attributes the children become 0, 1, separator, 2. With a single
                    // one the comparison is with -1, so no separator is added.
                    entry.Children.append({TMacroMenuEntry::LdapAttribute, i, {}});
                    // The last entry opens the dialog, so it stands apart.
                    if (i == GetLdapAttributeCount() - 2)
                        entry.Children.append({TMacroMenuEntry::Separator, kMacroMenuSeparatorTag, {}});
                }
            }
            break;
        }
        case TMacroMenuEntry::Submenu:
            if (!IsMacroSubmenuAllowed(id, Allowed))
                return;
            break;
        case TMacroMenuEntry::Separator:
            // A separator needs something above it, so one that would open a level is dropped,
            // even when that is because the entries before it were filtered out.
            if (parent.isEmpty())
                return;
            break;
        case TMacroMenuEntry::LdapAttribute:
            break;
        }
        parent.append(entry);
    }

    // Reads entries from `pos` up to the "]" that closes this level; returns the position reached.
    qsizetype Level(QList<TMacroMenuEntry>& parent, qsizetype pos)
    {
        // An entry is known to be complete only when the next mark arrives. `pending` remembers
        // which mark opened it, `number` collects its digits, and flush() hands both to Add. In
        // "#10->1600[" the "-" adds command 10 and the "[" adds submenu 1600.
        enum { None, Cmd, Sub, Sep } pending = None;
        QString number;
        auto flush = [&] {
            bool ok = false;
            const int id = number.toInt(&ok);
            if (pending == Cmd)
                Add(parent, TMacroMenuEntry::Command, ok ? id : -1);
            else if (pending == Sub)
                Add(parent, TMacroMenuEntry::Submenu, ok ? id : -1);
            number.clear();
        };
        while (pos < Layout.size()) {
            const QChar c = Layout.at(pos);
            if (c == QLatin1Char('#')) {
                flush();
                pending = Cmd;
            } else if (c == QLatin1Char('>')) {
                flush();
                pending = Sub;
            } else if (c == QLatin1Char('[')) {
                // Add may refuse the submenu, and growth of the parent list is the only sign that
                // it was accepted. Without this check the entries of a refused submenu would land
                // in whichever entry came last.
                const qsizetype before = parent.size();
                flush();
                pending = None;
                // A submenu that is not offered still has its entries read past.
                QList<TMacroMenuEntry> scratch;
                QList<TMacroMenuEntry>& children = parent.size() > before ? parent.last().Children : scratch;
                // The nested call stops on the closing "]", and the ++pos below steps over it. It
                // appends only to `children`, so the reference into the parent list stays valid
                // meanwhile.
                pos = Level(children, pos + 1);
            } else if (c == QLatin1Char(']')) {
                break;
            } else if (c == QLatin1Char('-')) {
                flush();
                Add(parent, TMacroMenuEntry::Separator, kMacroMenuSeparatorTag);
                // Makes the next flush() add nothing, as a separator has already been added and
                // takes no number.
                pending = Sep;
            } else {
                number.append(c);
            }
            ++pos;
        }
        // The last entry of a level has no mark after it, so it is added here.
        flush();
        return pos;
    }
};

// Calls itself for each submenu, so `position` starts again at 0 on every level.
void BuildLevel(QMenu* menu, const QList<TMacroMenuEntry>& entries, const TMacroMenuHandlers& handlers)
{
    int position = 0;
    for (const TMacroMenuEntry& entry : entries) {
        QAction* action = nullptr;
        switch (entry.Type) {
        case TMacroMenuEntry::Separator:
            action = menu->addSeparator();
            break;
        case TMacroMenuEntry::Submenu: {
            QMenu* sub = menu->addMenu(MacroMenuIcon(GetMacroSubmenuImageIndex(entry.Id)), vdkctl::GetCaption(entry.Id));
            BuildLevel(sub, entry.Children, handlers);
            action = sub->menuAction();
            break;
        }
        case TMacroMenuEntry::Command:
            // The command itself gets no click handler here, only its children do. Its submenu
            // action still carries the command index as data.
            if (entry.Id == kLdapCommandIndex) {
                QMenu* sub = menu->addMenu(vdkctl::GetCaption(GetMacroCaptionId(entry.Id)));
                BuildLevel(sub, entry.Children, handlers);
                action = sub->menuAction();
            } else {
                action = menu->addAction(MacroMenuIcon(GetMacroImageIndex(entry.Id)),
                                         vdkctl::GetCaption(GetMacroCaptionId(entry.Id)));
                const int index = entry.Id;
                if (handlers.OnCommandClick)
                    QObject::connect(action, &QAction::triggered, menu,
                                     [f = handlers.OnCommandClick, index] { f(index); });
            }
            break;
        case TMacroMenuEntry::LdapAttribute: {
            action = menu->addAction(vdkctl::GetCaption(GetLdapCaptionId(entry.Id)));
            // Differs from entry.Id once a separator has been passed: in the list 0, 1, separator,
            // 2 the last attribute has Id 2 but reports position 3.
            const int at = position;
            if (handlers.OnLdapClick)
                QObject::connect(action, &QAction::triggered, menu, [f = handlers.OnLdapClick, at] { f(at); });
            break;
        }
        }
        action->setData(entry.Id);
        ++position;
    }
}

} // namespace

QIcon MacroMenuIcon(int picture)
{
    // The desktop's icon theme where it has the picture, the style's own otherwise.
    QStyle* style = QApplication::style();
    switch (picture) {
    case 4: return QIcon::fromTheme(QStringLiteral("insert-text"), style->standardIcon(QStyle::SP_FileDialogDetailedView));
    case 5: return QIcon::fromTheme(QStringLiteral("document-properties"), style->standardIcon(QStyle::SP_FileDialogListView));
    case 6: return QIcon::fromTheme(QStringLiteral("edit-paste"), style->standardIcon(QStyle::SP_FileDialogContentsView));
    default: return {};
    }
}

QList<TMacroMenuEntry> MacroMenuTree(unsigned allowedKinds, bool showHidden, const QString& layout)
{
    QList<TMacroMenuEntry> top;
    TMenuReader reader{layout, allowedKinds, showHidden};
    reader.Level(top, 0);
    return top;
}

void BuildMacroMenu(QMenu* menu, unsigned allowedKinds, const TMacroMenuHandlers& handlers, bool showHidden)
{
    // Submenus of an earlier build are children of the menu; clear() leaves them behind.
    for (QMenu* old : menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        old->deleteLater();
    menu->clear();
    BuildLevel(menu, MacroMenuTree(allowedKinds, showHidden), handlers);
}

} // namespace vdkmacro
