/*
 * Turns a tree of TExMenuItem rows into a QMenu and pops it up. Fill adds one level and calls
 * itself for rows that have rows below them, RowText joins a row's columns into one label, and
 * each leaf action calls the OnClick of its row.
 */
#include "shell/PhraseMenuAdapter.h"

#include "controls/ExMenuItem.h"

#include <QMenu>

namespace {

// The main caption, or else the first column with text, becomes the label, and other differing
// captions follow a tab, which QMenu shows as a right-hand column. "Copy" with a second column
// "Text" gives "Copy", a tab and "Text".
QString RowText(const TExMenuItem* item)
{
    QString main = item->MainCaption();
    QStringList extra;
    for (int c = 0; c < TExMenuItem::ColumnCount; ++c) {
        const QString caption = item->Caption(c);
        if (caption.isEmpty() || caption == main)
            continue;
        if (main.isEmpty())
            main = caption;
        else
            extra << caption;
    }
    // "&" in a caption is a literal character, not a mnemonic.
    main.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return extra.isEmpty() ? main : main + QLatin1Char('\t') + extra.join(QLatin1Char(' '));
}

void Fill(QMenu* menu, TExMenuItem* level)
{
    const auto add = [menu](TExMenuItem* item) {
        if (!item->ItemVisible())
            return;
        if (IsSeparatorItem(item)) {
            menu->addSeparator();
            return;
        }
        // A row with rows below it becomes a submenu, and its own OnClick is not connected.
        if (item->ChildCount() > 0 || item->StaticCount() > 0) {
            QMenu* sub = menu->addMenu(RowText(item));
            Fill(sub, item);
            return;
        }
        QAction* action = menu->addAction(RowText(item));
        action->setEnabled(item->MenuEnabled());
        action->setCheckable(item->Checkable());
        action->setChecked(item->Checked());
        QObject::connect(action, &QAction::triggered, menu, [item] {
            if (item->OnClick)
                item->OnClick(item);
        });
    };
    for (TExMenuItem* child = level->FirstChildMenu(); child; child = child->NextMenu())
        add(child);
    if (level->StaticCount() > 0 && level->ChildCount() > 0)
        menu->addSeparator();
    for (int i = 0; i < level->StaticCount(); ++i)
        add(level->StaticItem(i));
}

} // namespace

QMenu* ShowExMenuAsStandardMenu(TExMenuItem* root, const QPoint& at)
{
    auto* menu = new QMenu;
    menu->setObjectName(QStringLiteral("TrayPopup"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    Fill(menu, root);
    // This menu was not shown, so no close will delete it; it is freed here and the caller gets
    // null.
    if (menu->isEmpty()) {
        delete menu;
        return nullptr;
    }
    // popup returns at once, so clicks reach the rows after this function has ended.
    menu->popup(at);
    return menu;
}
