// Gives a widget tree its interface texts through each widget's text number
// ("vdkTag"), from the translator's current language.
#pragma once

#include "core/Translator.h"

class QObject;
class QWidget;

// Gives Target (its window title when it is a window) and every descendant
// with a text number N its texts. Main thread only. Buttons, labels, line
// edits, group boxes, menus, actions, file-dialog titles: text N. Radio
// groups: items N+1.. . Tabs, combo and list items, QTableWidget columns,
// QHeaderView sections: N+i. QTreeWidget: node i (whole tree, top to
// bottom) N+i. Sliders: the tooltip. A "{HINT}h" part sets the tooltip.
// Widgets the translator excludes, and everything in an excluded menu, keep
// their texts; a text that cannot be read ends the walk with one error report.
void TranslateForm(QWidget* Target, TFTLanguage& language = Translator());

class TFormTranslator {
    friend void TranslateForm(QWidget* Target, TFTLanguage& language);

    static void Translate(TFTLanguage& language, QWidget* Target);
    static bool IsExcluded(const TFTLanguage& language, const QObject* object);
    static void TranslateObject(TFTLanguage& language, const TFTLanguage::State& state, QObject* object);
};
