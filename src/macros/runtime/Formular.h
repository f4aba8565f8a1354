// The run-time form: one window that asks for every form command of a phrase
// at once. It is built from the commands' definition, stacks one control per
// field in a scroll box, and hands back what the user left in each field.
#pragma once

#include "macros/FormDefinition.h"

#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QList>
#include <QPushButton>
#include <QScrollArea>

class TFormular : public QDialog {
    Q_OBJECT
public:
    // maxClientHeight: the tallest the client area may grow (the screen less the
    // title bar); the scroll box scrolls beyond it.
    TFormular(const vdkmacro::TFormDefinition& definition, int maxClientHeight, QWidget* parent = nullptr);

    QFrame* Panel1;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;
    QCheckBox* OnTopCheck;
    QCheckBox* SavePosCheck;
    QScrollArea* ScrollBox;

    // The widget of field i, in the definition's order; its caption label apart.
    QWidget* Control(int i) const { return fControls.value(i); }
    QList<vdkmacro::TFormControlState> States() const;
    // Per entry its answer.
    QStringList Values() const;
    // OK is enabled only while every required field is filled.
    void CheckRequired();
    bool StayOnTop() const { return fStayOnTop; }
    void SetStayOnTop(bool value);
    // Where the next control would go, in pixels of the scroll box.
    int Bottom() const { return fBottom; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AddControl(int index);
    void Place(QWidget* w, const vdkmacro::TFormControl& c, int index);
    int S(int px) const;

    const vdkmacro::TFormDefinition& fDefinition;
    QWidget* fBox;
    QList<QWidget*> fControls;
    int fBottom = 0;
    int fMargin = 12;
    int fMaxClientHeight;
    int fClientWidth;
    bool fStayOnTop = true;
};
