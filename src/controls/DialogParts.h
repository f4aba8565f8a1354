// Small makers for the controls of dialogs built in code: each gets its object
// name and, when it has one, its text number for the translator.
#pragma once

#include "core/Translator.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

namespace vdkctl {

// The text with that number for a part that keeps it: the part remembers the
// number, so a change of language reaches it too. Not for texts the program
// replaces later (a window title, a status text).
template <class W>
QString TaggedText(W* part, int number)
{
    part->setProperty("vdkTag", number);
    return Translator().TranslateStr(number);
}

// Names a widget made elsewhere and, with a tag above 0, gives it its text number.
template <class W>
W* Named(W* widget, const char* name, int tag = 0)
{
    widget->setObjectName(QString::fromLatin1(name));
    if (tag > 0)
        widget->setProperty("vdkTag", tag);
    return widget;
}

template <class T>
T* MakePart(QWidget* parent, const char* name, int tag = 0)
{
    return Named(new T(parent), name, tag);
}

// A plain-text label: texts from files or the user never become markup.
inline QLabel* MakeLabel(QWidget* parent, const char* name, int tag = 0, bool wrap = false)
{
    auto* label = MakePart<QLabel>(parent, name, tag);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    return label;
}

// A check box with its text number and the English text it shows until translated.
inline QCheckBox* MakeCheck(QWidget* parent, const char* name, int tag, const char* english)
{
    auto* check = MakePart<QCheckBox>(parent, name, tag);
    check->setText(QString::fromUtf8(english));
    return check;
}

} // namespace vdkctl
