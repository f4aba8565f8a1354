// Small makers for the controls of dialogs built in code: each gets its object
// name and, when it has one, its text number for the translator.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

namespace vdkctl {

template <class T>
T* MakePart(QWidget* parent, const char* name, int tag = 0)
{
    auto* w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    if (tag > 0)
        w->setProperty("vdkTag", tag);
    return w;
}

// A plain-text label: texts from files or the user never become markup.
inline QLabel* MakeLabel(QWidget* parent, const char* name, int tag = 0, bool wrap = false)
{
    auto* label = MakePart<QLabel>(parent, name, tag);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    return label;
}

} // namespace vdkctl
