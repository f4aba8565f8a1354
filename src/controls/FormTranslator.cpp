/*
 * Walks a widget tree and replaces each numbered object's texts with those of the current
 * language. Translate takes one snapshot of the language state and hands it to every step, so a
 * single pass draws on one state throughout. TranslateObject finds the object's number, applies a
 * hint if the text names one, then picks the setter by widget class. IsExcluded is asked before a
 * text is changed, and an empty caption leaves the old text standing.
 */
#include "controls/FormTranslator.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVariant>

#include <exception>
#include <functional>

void TranslateForm(QWidget* Target, TFTLanguage& language)
{
    TFormTranslator::Translate(language, Target);
}

bool TFormTranslator::IsExcluded(const TFTLanguage& language, const QObject* object)
{
    const auto listed = [&language](const QObject* o) { return language.IsListedExclusion(o); };
    if (listed(object))
        return true;
    // Excluding a menu excludes everything in it, submenus included.
    if (qobject_cast<const QAction*>(object) || qobject_cast<const QMenu*>(object)) {
        for (const QObject* p = object->parent(); p; p = p->parent()) {
            // The climb goes on only through menus and menu bars. An action owned directly by a
            // window is therefore judged by its own entry alone, even if the window is listed.
            if (!qobject_cast<const QMenu*>(p) && !qobject_cast<const QMenuBar*>(p))
                break;
            if (listed(p))
                return true;
        }
    }
    return false;
}

void TFormTranslator::Translate(TFTLanguage& language, QWidget* Target)
{
    const auto state = language.Snapshot();
    // Without a source or a selected language the tree keeps the texts it has.
    if (!Target || !state->source || state->current < 0)
        return;
    try {
        // The walk below starts at Target's children, so Target's own title has to be set here. A
        // Target that is not a window gets no text itself; only its descendants do.
        if (Target->isWindow() && !IsExcluded(language, Target)) {
            bool tagged = false;
            // A missing property or one that is not a number leaves tagged false, which keeps it
            // apart from a real text number 0.
            const int tag = Target->property(TFTLanguage::TagProperty).toInt(&tagged);
            if (tagged && tag != language.fNoTransTag && tag >= 0) {
                const QString caption = language.CaptionOf(*state, tag);
                if (!caption.isEmpty())
                    Target->setWindowTitle(TFTLanguage::DisplayText(caption));
            }
        }
        // Depth first in child order, as the widgets were made.
        std::function<void(QObject*)> walk = [&](QObject* parent) {
            for (QObject* child : parent->children()) {
                TranslateObject(language, *state, child);
                // Runs whatever TranslateObject decided, so children of an untagged or excluded
                // widget are still visited and judged on their own.
                walk(child);
            }
        };
        walk(Target);
    } catch (const std::exception&) {
        language.ReportReadError(); // what was translated so far stays
    }
}

void TFormTranslator::TranslateObject(TFTLanguage& language, const TFTLanguage::State& state, QObject* object)
{
    // A composite supplies its own number, and that takes precedence over a tag property on the
    // same object.
    auto* composite = dynamic_cast<TTranslatableComposite*>(object);
    int number = 0;
    if (composite) {
        number = composite->TranslationNumber();
    } else {
        const QVariant tag = object->property(TFTLanguage::TagProperty);
        if (!tag.isValid())
            return;
        bool ok = false;
        number = tag.toInt(&ok);
        if (!ok)
            return;
    }
    if (number == language.fNoTransTag || number < 0 || IsExcluded(language, object))
        return;

    // Falls back to the present text when the language has none for n, so a gap in the translation
    // does not blank a control.
    const auto caption = [&](int n, const QString& old) {
        const QString text = language.CaptionOf(state, n);
        return text.isEmpty() ? old : TFTLanguage::DisplayText(text);
    };

    // A "{HINT}h" part names the text shown as the hint.
    QString hint;
    const QString raw = TFTLanguage::ReadText(state, number);
    const auto mark = raw.indexOf(TFTLanguage::HintMark);
    if (mark >= 0) {
        bool ok = false;
        // What follows the mark must be a number and nothing else, apart from surrounding spaces.
        // "Save{HINT}512" makes text 512 the hint; "{HINT}abc" fails the conversion and leaves the
        // hint empty.
        const int h = raw.mid(mark + TFTLanguage::HintMark.size()).trimmed().toInt(&ok);
        if (ok && h >= 0)
            hint = TFTLanguage::DisplayText(language.Resolve(TFTLanguage::ReadText(state, h)));
    }

    auto* widget = qobject_cast<QWidget*>(object);
    // A slider has no caption, so without a hint its numbered text becomes the tooltip. A slider
    // with a hint takes the widget branch, and no class test further down matches it.
    if (composite && !hint.isEmpty()) {
        composite->SetTranslatedHint(hint);
    } else if (widget && !hint.isEmpty()) {
        widget->setToolTip(hint);
    } else if (auto* slider = qobject_cast<QAbstractSlider*>(object)) {
        slider->setToolTip(caption(number, slider->toolTip()));
        return;
    }

    // Tested before the widget classes, so a composite that is also one of them still translates
    // its parts itself.
    if (composite) {
        composite->TranslateParts(language);
    } else if (auto* action = qobject_cast<QAction*>(object)) {
        action->setText(caption(number, action->text()));
    } else if (auto* menu = qobject_cast<QMenu*>(object)) {
        menu->setTitle(caption(number, menu->title()));
    } else if (auto* line = qobject_cast<QLineEdit*>(object)) {
        line->setText(caption(number, line->text()));
    } else if (auto* button = qobject_cast<QAbstractButton*>(object)) {
        button->setText(caption(number, button->text()));
    } else if (auto* label = qobject_cast<QLabel*>(object)) {
        label->setText(caption(number, label->text()));
    } else if (auto* group = qobject_cast<QGroupBox*>(object)) {
        group->setTitle(caption(number, group->title()));
        // The title uses the number itself and the radios start one higher, because i is raised
        // before use: group 100 gives its buttons 101, 102 and so on. Only direct children count,
        // so radios in a nested box do not shift the numbering.
        if (group->property(TFTLanguage::RadioGroupProperty).toBool()) {
            int i = 0;
            for (auto* radio : group->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
                radio->setText(caption(number + ++i, radio->text()));
        }
    } else if (auto* tabs = qobject_cast<QTabWidget*>(object)) {
        // Unlike radio groups, the first entry uses the number itself, as nothing else in the
        // widget needs a text. The lists, combos and columns below count the same way.
        for (int i = 0; i < tabs->count(); ++i)
            tabs->setTabText(i, caption(number + i, tabs->tabText(i)));
    } else if (auto* bar = qobject_cast<QTabBar*>(object)) {
        for (int i = 0; i < bar->count(); ++i)
            bar->setTabText(i, caption(number + i, bar->tabText(i)));
    } else if (auto* list = qobject_cast<QListWidget*>(object)) {
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setText(caption(number + i, list->item(i)->text()));
    } else if (auto* combo = qobject_cast<QComboBox*>(object)) {
        for (int i = 0; i < combo->count(); ++i)
            combo->setItemText(i, caption(number + i, combo->itemText(i)));
    } else if (auto* table = qobject_cast<QTableWidget*>(object)) {
        // A list view: its column captions.
        for (int i = 0; i < table->columnCount(); ++i) {
            auto* item = table->horizontalHeaderItem(i);
            // A column without a header item returns null, so one is created and handed to the
            // table, which then owns it.
            if (!item)
                table->setHorizontalHeaderItem(i, item = new QTableWidgetItem);
            item->setText(caption(number + i, item->text()));
        }
    } else if (auto* tree = qobject_cast<QTreeWidget*>(object)) {
        // A tree view: every node by its position in the whole tree, top to bottom.
        int index = 0;
        std::function<void(QTreeWidgetItem*)> visit = [&](QTreeWidgetItem* item) {
            // A node takes its number before its children do, and index runs on across the
            // top-level items. With number 50, a first root with two children gets 50, 51 and 52,
            // and the second root gets 53.
            item->setText(0, caption(number + index++, item->text(0)));
            for (int c = 0; c < item->childCount(); ++c)
                visit(item->child(c));
        };
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            visit(tree->topLevelItem(i));
    } else if (auto* dialog = qobject_cast<QFileDialog*>(object)) {
        dialog->setWindowTitle(caption(number, dialog->windowTitle()));
    } else if (auto* header = qobject_cast<QHeaderView*>(object)) {
        // A header that has no model yet has nowhere to store captions and is skipped.
        if (auto* model = header->model()) {
            for (int i = 0; i < header->count(); ++i) {
                const QString old = model->headerData(i, header->orientation()).toString();
                model->setHeaderData(i, header->orientation(), caption(number + i, old));
            }
        }
    }
}
