// The options' preview and the popup at the caret show the same key column,
// made from one value of the settings.
#include "options/PopupLook.h"
#include "options/PopupPages.h"

#include "controls/ExPopupMenu.h"
#include "core/ConfigKeys.h"

#include <gtest/gtest.h>

namespace {

TExMenuItem* Row(const QString& text)
{
    auto* item = new TExMenuItem;
    item->SetCaption(0, text);
    return item;
}

} // namespace

TEST(PopupLook, ThePreviewShowsTheKeysThePopupRowsShow)
{
    const struct {
        int type, modifier;
        const char* firstKey;
    } cases[] = {
        {0, 0, ""},        // no row keys: neither shows a key column
        {1, 0, "1"},       // digits of the main keyboard
        {2, 0, "Num1"},   // the keypad, the default
        {3, 3, "Ctrl-A"},  // letters with a modifier held
        {4, 0, "F1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " modifier " << c.modifier);
        const TPopupAppearance look = vdkopt::MakePopupAppearance([&c](TCfgId id) {
            return id == TCfgId::PopupShortcutType ? QVariant(c.type)
                : id == TCfgId::PopupModifier      ? QVariant(c.modifier)
                                                   : vdkcfg::Key(id).Default;
        });
        TExPopupMenu popup;
        popup.Items()->Add(Row(QStringLiteral("first")));
        popup.Items()->Add(Row(QStringLiteral("second")));
        look.ShowRowKeysOn(popup);
        // Rows count their place once shown.
        popup.Popup(10, 10);
        const int column = look.Columns[TPopupAppearance::QuickKey];
        ASSERT_GE(column, 0);
        for (int row = 0; row < 2; ++row) {
            TExMenuItem* item = row == 0 ? popup.Items()->FirstChildMenu() : popup.Items()->LastChildMenu();
            EXPECT_EQ(item->Caption(column), TPopupPreview::Caption(look, row, TPopupAppearance::QuickKey)) << row;
        }
        EXPECT_EQ(popup.Items()->FirstChildMenu()->Caption(column).toStdString(), c.firstKey);
        popup.Hide(0);
    }
}
