/*
 * Builds the dialogs for waiting, mouse position, mouse button and DDE macros, each translating
 * between its fields and a parameter text. SetParameters reads a text into the fields and
 * GetParameters writes one from them, so both sides of a pair have to agree on keywords, escaping
 * and order of steps. The mouse button dialog also puts its text inside a modifier with
 * WrapModifier and takes it out again with UnwrapModifier; both work from the ModifierRows table.
 * The wait dialog shows one of three pages and writes only the options of the chosen type.
 */
#include "macros/dialogs/MacroDlgWaits.h"

#include "controls/DialogParts.h"
#include "controls/StdSpinEdit.h"
#include "controls/VisualHotkeyEdit.h"
#include "core/Translator.h"
#include "macros/MacroCommandTable.h"
#include "macros/dialogs/MacroDialogHost.h"
#include "macros/dialogs/MacroDlgText.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vdkmacro {

// Braces equals the number of "{#" that the prefix opens, so that WrapModifier can close them. A
// longer combination has to stand below every row whose prefix it begins with, because
// UnwrapModifier searches from the end. Row numbers are also combo box positions less one, so the
// order shows in the dialog.
const TModifierRow ModifierRows[13] = {
    {"Ctrl", "CTRL ", 0},
    {"Shift", "SHIFT ", 0},
    {"Alt", "ALT ", 0},
    {"Win", "LWIN ", 0},
    {"Ctrl+Alt", "CTRL {#ALT ", 1},
    {"Ctrl+Shift", "CTRL {#SHIFT ", 1},
    {"Ctrl+Win", "CTRL {#LWIN ", 1},
    {"Alt+Shift", "ALT {#SHIFT ", 1},
    {"Alt+Win", "ALT {#LWIN ", 1},
    {"Win+Shift", "LWIN {#SHIFT ", 1},
    {"Ctrl+Alt+Shift", "CTRL {#ALT {#SHIFT ", 2},
    {"Ctrl+Alt+Win", "CTRL {#ALT {#LWIN ", 2},
    {"Ctrl+Shift+Win", "CTRL {#SHIFT {#LWIN ", 2},
};

// Row 4 around "{#left}" gives "CTRL {#ALT " + "{#left}" + "}", that is "CTRL {#ALT {#left}}". A
// row outside 0 to 12 returns the inner text unchanged.
QString WrapModifier(int row, const QString& inner)
{
    if (row < 0 || row >= 13)
        return inner;
    QString prefix = QString::fromLatin1(ModifierRows[row].Prefix);
    // With nothing inside, the space that ends the prefix is dropped: row 4 then gives "CTRL
    // {#ALT}".
    if (inner.isEmpty())
        prefix.chop(1);
    return prefix + inner + QString(ModifierRows[row].Braces, QLatin1Char('}'));
}

// Changes the text in place, and only when a row matches. "CTRL {#ALT {#left}}" loses "CTRL
// {#ALT", one closing brace and the leading space, which leaves "{#left}" and returns 4.
int UnwrapModifier(QString& text)
{
    // Going down finds the longest prefix first. A text starting with "CTRL {#ALT {#LWIN" also
    // matches rows 0 and 4, but row 11 is reached before them.
    for (int row = 12; row >= 0; --row) {
        // Trimmed, so that a modifier with nothing after it, written without the final space, is
        // found as well.
        const QString prefix = QString::fromLatin1(ModifierRows[row].Prefix).trimmed();
        if (!text.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        text.remove(0, prefix.size());
        // Only the braces opened by the prefix are removed; those of the inner macro stay.
        text.chop(ModifierRows[row].Braces);
        while (text.startsWith(QLatin1Char(' ')))
            text.remove(0, 1);
        return row;
    }
    return -1;
}

namespace {

// The title written for the wait's match mode, and read back.
QString TitlePattern(const QString& title, int mode)
{
    // The modes are the positions in TitleCombo. No selection (-1) falls to the default and writes
    // the title as an exact one.
    switch (mode) {
    case 1: return QLatin1Char('*') + title + QLatin1Char('*');
    case 2: return title + QLatin1Char('*');
    case 3: return QLatin1Char('*') + title;
    default: return title;
    }
}

// Strips the stars from the title and returns the matching TitleCombo position: "*abc*" becomes
// "abc" with 1, "abc*" gives 2 and "*abc" gives 3.
int ReadTitlePattern(QString& title)
{
    const QChar star = QLatin1Char('*');
    // A single star would count as both the first and the last character, so a title this short is
    // kept as it stands.
    if (title.size() <= 1)
        return 0;
    // Has to be tested before the one-sided cases, which would also match and leave one star in
    // the title.
    if (title.startsWith(star) && title.endsWith(star)) {
        title = title.mid(1, title.size() - 2);
        return 1;
    }
    if (title.endsWith(star)) {
        title.chop(1);
        return 2;
    }
    if (title.startsWith(star)) {
        title.remove(0, 1);
        return 3;
    }
    return 0;
}

} // namespace

TMacroDlgWaitFor::TMacroDlgWaitFor(QWidget* parent) : TMacroInsertDialog(parent)
{
    setObjectName(QStringLiteral("MacroDlgWaitFor"));
    SetCaption(1857);
    SetHelp("waitfor");
    AddTip(1871);
    TypeGroup = vdkctl::MakePart<QGroupBox>(this, "TypeGroup", 1858);
    TypeGroup->setTitle(QStringLiteral("Wait for:"));
    auto* typeLayout = new QHBoxLayout(TypeGroup);
    TypeButtons = new QButtonGroup(this);
    const char* typeNames[] = {"Key press", "Characters", "Window"};
    // The button id is also the page number in PageControl, so the pages below have to be added in
    // the same order: key, characters, window.
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(QString::fromLatin1(typeNames[i]), TypeGroup);
        radio->setObjectName(QStringLiteral("TypeRadio%1").arg(i));
        radio->setProperty("vdkTag", 1859 + i);
        TypeButtons->addButton(radio, i);
        typeLayout->addWidget(radio);
    }
    AddField(TypeGroup);
    AddLabel("toLbl1", 1872);
    TimeoutEdit = NewSpin(this, "TimeoutEdit", 0, 2147483647, 60000);
    AddField(Row({TimeoutEdit, vdkctl::MakeLabel(this, "toLbl2", 1271)}));
    PageControl = vdkctl::MakePart<QStackedWidget>(this, "PageControl");
    // Adds an empty page to the stack and returns its layout for the caller to fill. Pages are
    // numbered in the order of these calls.
    auto page = [this](const char* name) {
        auto* w = new QWidget(PageControl);
        w->setObjectName(QString::fromLatin1(name));
        auto* l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        PageControl->addWidget(w);
        return l;
    };
    QVBoxLayout* keyPage = page("KeyPage");
    keyPage->addWidget(vdkctl::MakeLabel(this, "Label3", 1868));
    KeyEdit = vdkctl::MakePart<TVisualHotkeyEdit>(this, "KeyEdit");
    KeyEdit->SetKeyViewMode(TKeyViewMode::kvmOneKey);
    KeyEdit->SetShowMouse(true);
    keyPage->addWidget(KeyEdit);
    keyPage->addStretch(1);
    QVBoxLayout* charPage = page("CharPage");
    charPage->addWidget(vdkctl::MakeLabel(this, "Label4", 1869));
    CharMemo = MemoField("CharMemo", 2);
    charPage->addWidget(CharMemo);
    QVBoxLayout* windowPage = page("WindowPage");
    TitleEdit = ComboField("TitleEdit", true);
    TitleEdit->addItems(MacroDialogHost().WindowTitles());
    // The list of open titles is only an offer; the field itself starts empty.
    TitleEdit->setEditText(QString());
    TitleCombo = ComboField("TitleCombo", false, 2886);
    TitleCombo->addItems({QStringLiteral("exact window title"), QStringLiteral("window title contains"),
                          QStringLiteral("window title begins with"), QStringLiteral("window title ends with")});
    TitleCombo->setCurrentIndex(-1);
    windowPage->addWidget(TitleEdit);
    windowPage->addWidget(TitleCombo);
    windowPage->addStretch(1);
    AddField(PageControl);
    connect(TypeButtons, &QButtonGroup::idClicked, this, &TMacroDlgWaitFor::SelectType);
    SelectType(0);
}

// Checks the button and shows its page together, for user clicks as well as for calls from code.
// setChecked does not emit idClicked, so the call does not come back here. The type has to be 0 to
// 2, since the button is used without a null check.
void TMacroDlgWaitFor::SelectType(int type)
{
    TypeButtons->button(type)->setChecked(true);
    PageControl->setCurrentIndex(type);
}

// Writes the option of the checked type only; what was entered on the other pages is left out.
QString TMacroDlgWaitFor::GetParameters()
{
    QString text;
    switch (TypeButtons->checkedId()) {
    // Only the low 16 bits of the hotkey are written.
    case 0: text = QStringLiteral("-input ") + QString::number(KeyEdit->Hotkey() & 0xFFFF); break;
    case 1: text = QStringLiteral("-chars ") + EscapeMacroValue(FieldText(CharMemo)); break;
    default:
        // A kept web page wait is written back as long as no window title is entered; a title
        // typed by the user replaces it.
        if (!fWebPage.isEmpty() && FieldText(TitleEdit).isEmpty())
            text = QStringLiteral("-webpageloaded ") + fWebPage;
        else
            text = QStringLiteral("-window ")
                + EscapeMacroValue(TitlePattern(FieldText(TitleEdit), TitleCombo->currentIndex()));
        break;
    }
    // A timeout of 0 is expressed by leaving the option out.
    if (!text.isEmpty() && TimeoutEdit->Position() > 0)
        text += QStringLiteral(" -timeout ") + QString::number(TimeoutEdit->Position());
    return text;
}

void TMacroDlgWaitFor::SetParameters(const QString& value)
{
    const TDialogOptionsRead read = ReadDialogOptions(
        value, {{QStringLiteral("-input")}, {QStringLiteral("-chars")}, {QStringLiteral("-window")},
                {QStringLiteral("-webpageloaded")}, {QStringLiteral("-timeout")}},
        true);
    // The leftmost of the type options decides, as each selects its type when read.
    int type = -1;
    // One past the end is larger than any position, so the first option found is taken. In
    // "-timeout 5 -window a -chars b", -chars is found at 21 and then -window at 11, so the window
    // type wins although it is checked later.
    qsizetype leftmost = value.size() + 1;
    for (int k = 0; k < 4; ++k) {
        if (!read.Has(k))
            continue;
        const qsizetype at = value.toLower().indexOf(QStringList{"-input", "-chars", "-window", "-webpageloaded"}[k]);
        if (at >= 0 && at < leftmost) {
            leftmost = at;
            // The web page option is number 3 but has no page of its own, so it is shown on the
            // window page, number 2.
            type = std::min(k, 2);
        }
    }
    if (read.Has(0))
        KeyEdit->SetHotkey(TExShortcut(OptionNumber(read.Value(0), 0)));
    if (read.Has(1))
        SetFieldText(CharMemo, read.Value(1));
    if (read.Has(2)) {
        // Unescaping comes before the stars are read, the reverse of GetParameters, which adds the
        // stars and then escapes.
        QString title = UnescapeMacroValue(read.Value(2));
        TitleCombo->setCurrentIndex(ReadTitlePattern(title));
        TitleEdit->setEditText(title);
    }
    // A web page wait has no page here; its value is kept, so editing does not break it.
    if (read.Has(3))
        fWebPage = read.Value(3).isEmpty() ? QStringLiteral("1") : read.Value(3);
    if (read.Has(4))
        TimeoutEdit->SetPosition(OptionNumber(read.Value(4), 0));
    // Without any type option the type already selected stays.
    if (type >= 0)
        SelectType(type);
}

TMousePosForm::TMousePosForm(QWidget* parent) : TMacroInsertDialog(parent)
{
    setObjectName(QStringLiteral("MousePosForm"));
    SetCaption(1680);
    SetHelp("mousepos");
    XEdit = NewSpin(this, "XEdit", -65534, 65535, 0);
    YEdit = NewSpin(this, "YEdit", -65534, 65535, 0);
    AddRow(Row({vdkctl::MakeLabel(this, "XLbl", 1681), vdkctl::MakeLabel(this, "YLbl", 1682)}, {1, 1}),
           TStackRow::Label);
    AddField(Row({XEdit, YEdit}, {1, 1}));
    RelCheck = AddField(NewCheck("RelCheck", 1683, "Relative"));
}

// Both coordinates are written even when they are 0; only the relative flag is optional. 10 and -5
// with the box checked give "-x 10 -y -5 -rel".
QString TMousePosForm::GetParameters()
{
    QString text = QStringLiteral("-x ") + QString::number(XEdit->Position()) + QStringLiteral(" -y ")
        + QString::number(YEdit->Position());
    if (RelCheck->isChecked())
        text += QStringLiteral(" -rel");
    return text;
}

void TMousePosForm::SetParameters(const QString& value)
{
    const TDialogOptionsRead read = ReadDialogOptions(
        value, {{QStringLiteral("-x")}, {QStringLiteral("-y")}, {QStringLiteral("-rel"), TOptionValue::Flag}});
    // Unlike in dialogs that test Has first, both coordinates are set whether or not the option is
    // present.
    XEdit->SetPosition(OptionNumber(read.Value(0), 0));
    YEdit->SetPosition(OptionNumber(read.Value(1), 0));
    RelCheck->setChecked(read.Has(2));
}

namespace {
QComboBox* ModifierCombo(TMacroInsertDialog* dialog, QComboBox* combo)
{
    // The blank first item stands for no modifier and shifts the table by one: combo position n
    // means row n - 1.
    combo->addItem(QString());
    for (const TModifierRow& row : ModifierRows)
        combo->addItem(QString::fromLatin1(row.Caption));
    // The blank item and the 13 rows fit without scrolling.
    combo->setMaxVisibleItems(14);
    Q_UNUSED(dialog);
    return combo;
}
} // namespace

TSimMouseForm::TSimMouseForm(QWidget* parent) : TMacroInsertDialog(parent)
{
    setObjectName(QStringLiteral("SimMouseForm"));
    SetCaption(1202);
    SetHelp("mouse");
    ModCombo = Labeled("ModLbl", 1261, ModifierCombo(this, ComboField("ModCombo", false)));
    KeysCombo = Labeled("KeysLbl", 1203, ComboField("KeysCombo", false, 1835));
    // The position chosen here indexes MacroMouseButtonNames, so the items have to keep the order
    // of that table.
    KeysCombo->addItems({QStringLiteral("Left Mouse Button"), QStringLiteral("Middle Mouse Button"),
                         QStringLiteral("Right Mouse Button")});
    KeysCombo->setCurrentIndex(0);
    CountEdit = Labeled("CountLbl", 1264, NewSpin(this, "CountEdit", 1, 2147483647, 1));
}

// Without a modifier the button name stands bare. With one it becomes a macro of its own inside
// the modifier: Ctrl+Alt is position 5, so row 4 wraps "{#" + button + "}" and adds one more
// brace.
QString TSimMouseForm::GetParameters()
{
    // With nothing selected the index is -1; it is raised to 0 so that the table is not read
    // before its start.
    QString button = QString::fromUtf16(MacroMouseButtonNames[size_t(std::max(KeysCombo->currentIndex(), 0))]);
    // A single click is the plain form, so the count is written from 2 upwards.
    if (CountEdit->Position() >= 2)
        button += QStringLiteral(" -count ") + QString::number(CountEdit->Position());
    const int modifier = ModCombo->currentIndex() - 1;
    return modifier < 0 ? button : WrapModifier(modifier, QStringLiteral("{#") + button + QLatin1Char('}'));
}

void TSimMouseForm::SetParameters(const QString& value)
{
    if (value.isEmpty())
        return;
    QString text = value;
    // Has to come first, since it cuts the modifier off the text that the button search below
    // works on. A result of -1 becomes position 0, the blank item.
    ModCombo->setCurrentIndex(UnwrapModifier(text) + 1);
    for (int b = kMacroMouseButtonCount - 1; b >= 0; --b) {
        const QString name = QString::fromUtf16(MacroMouseButtonNames[size_t(b)]);
        // After a modifier the name follows "{#". For a button named left, "{#left -count 2}" is
        // cut to " -count 2}", and dropping the last brace leaves " -count 2" for the option
        // reader.
        if (text.mid(2).startsWith(name, Qt::CaseInsensitive)) {
            KeysCombo->setCurrentIndex(b);
            text = text.mid(2 + name.size());
            text.chop(1);
            break;
        }
        if (text.startsWith(name, Qt::CaseInsensitive)) {
            // Without a modifier the name stands alone.
            KeysCombo->setCurrentIndex(b);
            text = text.mid(name.size());
            break;
        }
    }
    const TDialogOptionsRead read = ReadDialogOptions(text, {{QStringLiteral("-count")}});
    // A text without a count means one click, so a number left from earlier is reset to 1.
    CountEdit->SetPosition(read.Has(0) ? OptionNumber(read.Value(0), 1) : 1);
}

TDDEForm::TDDEForm(QWidget* parent) : TMacroInsertDialog(parent)
{
    setObjectName(QStringLiteral("DDEForm"));
    SetCaption(1875);
    SetHelp("dde");
    SetResizable(true);
    AppEdit = Labeled("AppLbl", 1876, EditField("AppEdit"));
    TopicEdit = Labeled("TopicLbl", 1877, EditField("TopicEdit"));
    ItemLbl = AddLabel("ItemLbl", 1878);
    ItemMemo = AddField(MemoField("ItemMemo", 3), true);
    setMinimumWidth(270);
}

// All three options are written, empty or not. The keyword of the last one comes from the public
// ItemKeyword, which is -item unless it has been changed.
QString TDDEForm::GetParameters()
{
    return QStringLiteral("-app ") + EscapeMacroValue(FieldText(AppEdit)) + QStringLiteral(" -topic ")
        + EscapeMacroValue(FieldText(TopicEdit)) + QLatin1Char(' ') + ItemKeyword + QLatin1Char(' ')
        + EscapeMacroValue(FieldText(ItemMemo));
}

void TDDEForm::SetParameters(const QString& value)
{
    const TDialogOptionsRead read = ReadDialogOptions(
        value, {{QStringLiteral("-app")}, {QStringLiteral("-topic")}, {QStringLiteral("-item")}, {QStringLiteral("-macro")}});
    SetFieldText(AppEdit, read.Value(0));
    SetFieldText(TopicEdit, read.Value(1));
    // Either keyword fills the same memo. If a text has both, the value of -macro is set last and
    // stays.
    if (read.Has(2))
        SetFieldText(ItemMemo, read.Value(2));
    if (read.Has(3))
        SetFieldText(ItemMemo, read.Value(3));
}

TDDESetForm::TDDESetForm(QWidget* parent) : TMacroInsertDialog(parent)
{
    setObjectName(QStringLiteral("DDESetForm"));
    // The title is translated and set at once here, where the other dialogs of this group store a
    // tag through SetCaption.
    setWindowTitle(Translator().TranslateStr(1875));
    SetHelp("ddeset");
    SetResizable(true);
    AppEdit = Labeled("AppLbl", 1876, EditField("AppEdit"));
    TopicEdit = Labeled("TopicLbl", 1877, EditField("TopicEdit"));
    ItemEdit = Labeled("ItemLbl", 1878, EditField("ItemEdit"));
    DataMemo = Labeled("DataLbl", 1885, MemoField("DataMemo", 3), true);
    setMinimumWidth(270);
}

QString TDDESetForm::GetParameters()
{
    QString text = QStringLiteral("-app ") + EscapeMacroValue(FieldText(AppEdit)) + QStringLiteral(" -topic ")
        + EscapeMacroValue(FieldText(TopicEdit)) + QStringLiteral(" -item ") + EscapeMacroValue(FieldText(ItemEdit));
    // The data option is left out when the memo is empty, while the three options before it are
    // written in any case.
    if (!FieldText(DataMemo).isEmpty())
        text += QStringLiteral(" -data ") + EscapeMacroValue(FieldText(DataMemo));
    return text;
}

void TDDESetForm::SetParameters(const QString& value)
{
    const TDialogOptionsRead read = ReadDialogOptions(
        value, {{QStringLiteral("-app")}, {QStringLiteral("-topic")}, {QStringLiteral("-item")}, {QStringLiteral("-data")}});
    SetFieldText(AppEdit, read.Value(0));
    SetFieldText(TopicEdit, read.Value(1));
    SetFieldText(ItemEdit, read.Value(2));
    SetFieldText(DataMemo, read.Value(3));
}

} // namespace vdkmacro
