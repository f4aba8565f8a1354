// The control in which the user enters a hotkey: four toggle buttons for Shift,
// Ctrl, Alt and Win beside a list of keys, or a combination pressed while the
// list has the focus, checked against the rules for usable hotkeys.
#pragma once

#include "core/HotkeyCode.h"

#include <QComboBox>
#include <QList>
#include <QWidget>
#include <array>

class QToolButton;

// kvmFull buttons and a key, kvmOneKey one key of the list (modifiers too),
// kvmModifiers only a modifier.
enum class TKeyViewMode { kvmFull, kvmOneKey, kvmModifiers };

struct TKeyItem {
    QString Name;
    quint16 Key = 0; // 0: "None"
};

namespace vdkhotkey {
// The keys offered, in the list's order.
const QList<quint16>& HotkeyKeyTable();
bool IsModifierKey(quint16 key);
// Whether a code may be used: no plain letters, digits, punctuation, Space or
// editing keys, no Shift with a printing key, no Ctrl+C/V/X/Y/Z, no Alt+Tab.
bool IsValidHotkey(TExShortcut code, TKeyViewMode mode, bool restrict);
} // namespace vdkhotkey

// The key list: nothing can be typed into it, and it asks for Tab when told to.
class TKeyComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TKeyComboBox(QWidget* parent = nullptr);
    bool fWantTab = false;

signals:
    void KeyPressed(int vk, Qt::KeyboardModifiers mods, bool win);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class TVisualHotkeyEdit : public QWidget {
    Q_OBJECT
public:
    explicit TVisualHotkeyEdit(QWidget* parent = nullptr);

    TExShortcut Hotkey() const { return fHotkey; }
    void SetHotkey(TExShortcut value);
    bool RestrictHotkeys() const { return fRestrict; }
    void SetRestrictHotkeys(bool value);
    TKeyViewMode KeyViewMode() const { return fViewMode; }
    void SetKeyViewMode(TKeyViewMode value);
    bool ShowMouse() const { return fShowMouse; }
    void SetShowMouse(bool value);
    bool WantTab() const { return fWantTab; }
    void SetWantTab(bool value);
    bool ShowNoneKey() const { return fShowNoneKey; }
    void SetShowNoneKey(bool value);
    bool IsBadHotkey() const { return fIsBadHotkey; }
    int HotkeyTag() const;
    void SetHotkeyTag(int value);
    QString HotkeyHint() const;
    void SetHotkeyHint(const QString& value);
    void Translate();
    bool Focused() const;

    // A key pressed in the list, as the list reports it (also for tests).
    void ComboKeyDown(quint16 key, Qt::KeyboardModifiers mods, bool win);
    QToolButton* ModButton(int i) const { return fModButtons[size_t(i - 1)]; }
    TKeyComboBox* KeyCombo() const { return fKeyCombo; }
    const QList<TKeyItem>& KeyList() const { return fKeyList; }

signals:
    void HotkeyChanged(TExShortcut hotkey);

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void FillKeyList();
    void ShowHotkey(TExShortcut code);
    void ClearHotkey();
    void UpdateFromControls();
    Qt::KeyboardModifiers ReadModifiers(bool& win) const;
    quint16 SelectedKey() const;
    void ModButtonClick();
    void LayoutParts();

    std::array<QToolButton*, 4> fModButtons{};
    TKeyComboBox* fKeyCombo = nullptr;
    QList<TKeyItem> fKeyList;
    TExShortcut fHotkey = 0;
    bool fRestrict = true;
    bool fWantTab = false;
    bool fIsBadHotkey = false;
    TKeyViewMode fViewMode = TKeyViewMode::kvmFull;
    bool fShowMouse = true;
    bool fShowNoneKey = true;
    bool fUpdating = false;
};
