// Widget trees get their texts by number: captions, hints, items, exclusions.
#include "controls/FormTranslator.h"

#include "FakeLanguageLibrary.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <vector>

namespace {

using vdktest::Library;
using vdktest::Recorder;

// A stand-in for a composite control such as the hotkey edit.
class TFakeComposite : public QWidget, public TTranslatableComposite {
public:
    using QWidget::QWidget;
    // Stands in for the tag property: a composite reports its text number through
    // TranslationNumber.
    int number = 0;
    QString hint;
    // Counts the calls, so a test can tell one visit from none or several.
    int translated = 0;
    int TranslationNumber() const override { return number; }
    void SetTranslatedHint(const QString& h) override { hint = h; }
    void TranslateParts(TFTLanguage&) override { ++translated; }
};

// Most texts carry their own number, so T51 in a widget proves that text 51 was used. {HINT} names
// the entry that holds the hint, so 10 leads to 17 and 60 to 61. In a hint #13 becomes a line
// break and %appname% the application title.
std::shared_ptr<const TLanguageLibrary> FormTexts()
{
    std::map<qint64, QString> s{{0, QStringLiteral("English|0:9;")}};
    for (int i = 1; i < 120; ++i)
        s[i] = QStringLiteral("T%1").arg(i);
    s[10] = QStringLiteral("&Label{HINT}17");
    s[17] = QStringLiteral("Hint#13for %appname%");
    s[30] = QString(); // empty: keeps the design caption
    s[60] = QStringLiteral("Keys{HINT}61");
    s[61] = QStringLiteral("Key hint");
    return Library(s);
}

TEST(FormTranslator, TranslatesAWidgetTree)
{
    TFTLanguage t(FormTexts());
    const auto tag = [](QObject* o, int n) { o->setProperty(TFTLanguage::TagProperty, n); };

    QWidget form;
    form.setWindowTitle(QStringLiteral("design"));
    tag(&form, 1);
    auto* label = new QLabel(QStringLiteral("design"), &form);
    tag(label, 10);
    auto* keep = new QPushButton(QStringLiteral("Keep"), &form);
    tag(keep, 30);
    auto* untagged = new QCheckBox(QStringLiteral("untagged"), &form);
    auto* zero = new QCheckBox(QStringLiteral("zero"), &form);
    tag(zero, 0);
    auto* negative = new QLabel(QStringLiteral("negative"), &form);
    tag(negative, -1);
    auto* excluded = new QLabel(QStringLiteral("excluded"), &form);
    tag(excluded, 2);
    // Exclusions have to be known before the walk starts. This label has a valid number, so the
    // exclusion alone keeps its text.
    t.AddExclusion(excluded);
    auto* edit = new QLineEdit(QStringLiteral("typed"), &form);
    tag(edit, 3);

    auto* frame = new QWidget(&form); // a frame: its parts are reached too
    auto* radios = new QGroupBox(QStringLiteral("design"), frame);
    // With this property the title uses the tag itself and the buttons the numbers after it: 40,
    // then 41 to 43. The tab widget has no caption of its own, so its pages start at the tag, 40
    // to 42.
    radios->setProperty(TFTLanguage::RadioGroupProperty, true);
    tag(radios, 40);
    std::vector<QRadioButton*> items;
    for (int i = 0; i < 3; ++i)
        items.push_back(new QRadioButton(QStringLiteral("r"), radios));
    auto* pages = new QTabWidget(frame);
    tag(pages, 40);
    for (int i = 0; i < 3; ++i)
        pages->addTab(new QWidget, QStringLiteral("p"));
    auto* combo = new QComboBox(frame);
    combo->addItems({QStringLiteral("a"), QStringLiteral("b")});
    tag(combo, 50);
    auto* list = new QListWidget(frame);
    list->addItems({QStringLiteral("a"), QStringLiteral("b")});
    tag(list, 52);
    // Tree items are numbered depth first: root 70, its child 71, and then the second top item 72.
    auto* tree = new QTreeWidget(frame);
    auto* root = new QTreeWidgetItem(tree, {QStringLiteral("root")});
    new QTreeWidgetItem(root, {QStringLiteral("child")});
    new QTreeWidgetItem(tree, {QStringLiteral("second")});
    tag(tree, 70);
    // Given only a column count, the table has no header items yet. The check on column 1
    // therefore also needs the translation to have created them.
    auto* table = new QTableWidget(0, 2, frame);
    tag(table, 80);
    // A slider has no caption, so its text becomes the tooltip.
    auto* slider = new QSlider(frame);
    slider->setToolTip(QStringLiteral("design"));
    tag(slider, 90);
    auto* composite = new TFakeComposite(frame);
    composite->number = 60;
    auto* excludedComposite = new TFakeComposite(frame);
    excludedComposite->number = 60;
    t.AddExclusion(excludedComposite);

    auto* bar = new QMenuBar(&form);
    auto* menu = bar->addMenu(QStringLiteral("menu"));
    tag(menu, 100);
    auto* item = menu->addAction(QStringLiteral("item"));
    tag(item, 101);
    auto* other = bar->addMenu(QStringLiteral("other"));
    auto* sub = other->addMenu(QStringLiteral("sub"));
    tag(sub, 102);
    auto* subItem = sub->addAction(QStringLiteral("subitem"));
    tag(subItem, 103);
    // Excluding a menu covers all that hangs below it: the submenu and its action have numbers but
    // keep their texts.
    t.AddExclusion(other);

    // The title is shared by the whole program and is read while translating, so it is set just
    // for this call and changed back right after.
    SetAppTitle(QStringLiteral("TestApp"));
    TranslateForm(&form, t);
    SetAppTitle(QStringLiteral("Vondraskellin"));

    EXPECT_EQ(form.windowTitle(), QStringLiteral("T1"));
    EXPECT_EQ(label->text(), QStringLiteral("&Label"));
    EXPECT_EQ(label->toolTip(), QStringLiteral("Hint\nfor TestApp"));
    EXPECT_EQ(keep->text(), QStringLiteral("Keep"));
    EXPECT_EQ(untagged->text(), QStringLiteral("untagged"));
    EXPECT_EQ(zero->text(), QStringLiteral("zero"));
    EXPECT_EQ(negative->text(), QStringLiteral("negative"));
    EXPECT_EQ(excluded->text(), QStringLiteral("excluded"));
    EXPECT_EQ(edit->text(), QStringLiteral("T3"));
    EXPECT_EQ(radios->title(), QStringLiteral("T40"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(items[size_t(i)]->text(), QStringLiteral("T%1").arg(41 + i));
        EXPECT_EQ(pages->tabText(i), QStringLiteral("T%1").arg(40 + i));
    }
    EXPECT_EQ(combo->itemText(1), QStringLiteral("T51"));
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("T53"));
    EXPECT_EQ(root->text(0), QStringLiteral("T70"));
    EXPECT_EQ(root->child(0)->text(0), QStringLiteral("T71"));
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("T72"));
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), QStringLiteral("T81"));
    EXPECT_EQ(slider->toolTip(), QStringLiteral("T90"));
    EXPECT_EQ(composite->hint, QStringLiteral("Key hint"));
    EXPECT_EQ(composite->translated, 1);
    EXPECT_EQ(excludedComposite->translated, 0);
    EXPECT_EQ(menu->title(), QStringLiteral("T100"));
    EXPECT_EQ(item->text(), QStringLiteral("T101"));
    EXPECT_EQ(sub->title(), QStringLiteral("sub"));
    EXPECT_EQ(subItem->text(), QStringLiteral("subitem"));

    // Another no-translation tag: the old one becomes an ordinary number.
    t.SetNoTransTag(3);
    // The first pass left T3 in the field, so it needs a fresh text to show that number 3 is now
    // skipped.
    edit->setText(QStringLiteral("typed"));
    zero->setProperty(TFTLanguage::TagProperty, 4);
    TranslateForm(&form, t);
    EXPECT_EQ(edit->text(), QStringLiteral("typed"));
    EXPECT_EQ(zero->text(), QStringLiteral("T4"));
}

TEST(FormTranslator, TranslateDoesNothingWithoutALanguage)
{
    // Text 1 exists and the label asks for it, but entry 0 names no language, so the walk changes
    // nothing. A null form is accepted as well.
    TFTLanguage t(Library({{0, QString()}, {1, QStringLiteral("one")}}));
    QWidget form;
    auto* label = new QLabel(QStringLiteral("design"), &form);
    label->setProperty(TFTLanguage::TagProperty, 1);
    TranslateForm(&form, t);
    TranslateForm(nullptr, t);
    EXPECT_EQ(label->text(), QStringLiteral("design"));
}

TEST(FormTranslator, ReadFailureEndsTheWalkAndKeepsWhatWasDone)
{
    // The second argument lists the numbers whose reading fails, here 2.
    TFTLanguage t(Library({{0, QStringLiteral("English|0:9;")}, {1, QStringLiteral("one")}}, {2}));
    Recorder rec;
    rec.attach(t);
    QWidget form;
    std::vector<QLabel*> labels;
    // The third label wants text 1, which can be read. That it keeps its design text shows that
    // the walk stopped at the failure and did not just skip one label.
    for (int n : {1, 2, 1}) {
        labels.push_back(new QLabel(QStringLiteral("design"), &form));
        labels.back()->setProperty(TFTLanguage::TagProperty, n);
    }
    TranslateForm(&form, t);
    EXPECT_EQ(labels[0]->text(), QStringLiteral("one"));
    EXPECT_EQ(labels[1]->text(), QStringLiteral("design"));
    EXPECT_EQ(labels[2]->text(), QStringLiteral("design"));
    // The failure does not reach the caller as an exception; it is reported once through the
    // recorder.
    EXPECT_EQ(rec.errors, std::vector<QString>{QStringLiteral("Error reading from language DLL.")});
}

} // namespace
