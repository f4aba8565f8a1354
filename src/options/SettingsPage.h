// One page of the options dialog: its controls as typed members, and one
// binding table (setting ↔ control) that loads, saves and resets them. What a
// page combines into one setting or applies at once lives in its own class.
#pragma once

#include "core/ConfigKeys.h"

#include <QList>
#include <QVariant>
#include <QWidget>

#include <initializer_list>

class IOptionsHost;
class QBoxLayout;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QRadioButton;
class QSlider;
class QVBoxLayout;
class TStdSpinEdit;

// What the pages of one dialog share while it is open.
struct TOptionsState {
    // The controls are being filled from the settings: handlers neither ask nor act.
    bool Loading = false;
    // A check box is being set to show a state, not clicked by the user.
    bool SkipCheck = false;
};

class TSettingsPage : public QWidget {
    Q_OBJECT
public:
    TSettingsPage(int page, IOptionsHost& host, TOptionsState& state, QWidget* parent = nullptr);

    int Page() const { return fPage; }

    // The dialog loads in two steps, because a page's own state may follow
    // controls of pages after it: first every page's bound controls, then
    // every page's own state.
    void LoadBindings();
    virtual void LoadPage() {}
    // Writes back the bound settings whose control changed since loading,
    // then what the page combines; the same two steps.
    void SaveBindings();
    virtual void SavePage() {}
    // The Defaults button for this page: the bound defaults, then the page's own.
    void Defaults();
    // After the interface language changed: texts the translator does not set.
    virtual void Translate() {}

    // The binding table: each bound setting and its control.
    struct TBoundControl {
        QString Property;
        QWidget* Control;
    };
    QList<TBoundControl> BoundControls() const;

    // A control's value as the binding table sees it, and back.
    static QVariant ControlValue(const QWidget* control);
    static void SetControlValue(QWidget* control, const QVariant& value);

protected:
    virtual void DefaultPage() {}

    // Binds a control to a config key; Defaults gives it the key's own default.
    template <typename W> W* Bind(W* control, TCfgId id)
    {
        fBindings.append({control, QLatin1String(vdkcfg::Key(id).Property), vdkcfg::Key(id).Default, {}});
        return control;
    }
    // A key Defaults leaves alone (the proxy, what the program measured or chose).
    template <typename W> W* BindKept(W* control, TCfgId id)
    {
        fBindings.append({control, QLatin1String(vdkcfg::Key(id).Property), QVariant(), {}});
        return control;
    }
    // Binds a control to one of the switches that are no config key (the special files).
    template <typename W> W* BindSwitch(W* control, const char* property, bool def)
    {
        fBindings.append({control, QLatin1String(property), def, {}});
        return control;
    }
    QVariant Setting(const char* property) const;
    bool Switch(const char* name) const;
    bool Ask(int caption, int text, quint32 flags);
    // Sets a check box without it counting as the user's click.
    void SetCheckQuietly(QCheckBox* box, bool checked);
    // The values of controls that combine into one setting, to tell on save
    // whether the user touched them.
    static QVariantList Snapshot(std::initializer_list<const QWidget*> controls);

    // Builders: a group box added to the page, and named controls with their text numbers.
    QGroupBox* Group(const char* name, int text);
    void EndPage();
    static QCheckBox* Check(QWidget* parent, const char* name, int text);
    static QRadioButton* Radio(QWidget* parent, const char* name, int text);
    static QLabel* Label(QWidget* parent, const char* name, int text);
    static TStdSpinEdit* Spin(QWidget* parent, const char* name, int min, int max);
    static QSlider* Bar(QWidget* parent, const char* name, int min, int max, int page = 1);
    static QComboBox* Combo(QWidget* parent, const char* name, int firstText, int count);
    static QHBoxLayout* Row(std::initializer_list<QWidget*> widgets);
    static QVBoxLayout* Column(QGroupBox* group);
    template <typename W> static W* Named(W* widget, const char* name, int text = -1)
    {
        widget->setObjectName(QLatin1String(name));
        if (text >= 0)
            widget->setProperty("vdkTag", text);
        return widget;
    }

    IOptionsHost& fHost;
    TOptionsState& fState;

private:
    struct TBinding {
        QWidget* Control;
        QString Property;
        QVariant Default;
        QVariant Loaded;
    };

    int fPage;
    QList<TBinding> fBindings;
};
