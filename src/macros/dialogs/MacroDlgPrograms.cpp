/*
 * Translates between dialog controls and the parameter texts of commands that deal with programs,
 * addresses, files, windows and phrases. SetParameters takes known options out of the text, and in
 * several dialogs what remains in Rest is the main argument, such as the address or the window
 * title; GetParameters writes that argument first and the options behind it. Controls that depend
 * on others are switched by small update functions, which are also called once by hand because a
 * signal comes only with a change. Writing and reading must agree on quotes and blanks, or a text
 * would change each time its dialog is opened and confirmed.
 */
#include "macros/dialogs/MacroDlgPrograms.h"

#include "controls/ControlTexts.h"
#include "controls/DialogLayout.h"
#include "controls/DialogParts.h"
#include "controls/DialogService.h"
#include "controls/StdSpinEdit.h"
#include "core/TextHelpers.h"
#include "macros/dialogs/MacroDialogHost.h"
#include "macros/dialogs/MacroDlgText.h"
#include "macros/dialogs/MacroDlgVariables.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QRegularExpression>

namespace vdkmacro {

namespace {

// Escapes first and adds the pair afterwards, so the enclosing quotes stay plain. SetParameters
// takes the pair off again with TrimQuotes.
QString Quoted(const QString& value)
{
    return QLatin1Char('"') + EscapeMacroValue(value) + QLatin1Char('"');
}

} // namespace

// The path and directory fields can be typed in or filled by their buttons; the handlers do
// nothing but set the text of a field.
TRunForm::TRunForm(QWidget* parent) : TMacroInsertDialog(parent)
{
    setObjectName(QStringLiteral("RunForm"));
    SetCaption(1250);
    SetHelp("run");
    AddLabel("Label1", 1251);
    PathEdit = EditField("PathEdit");
    BrowsePathBtn = vdkctl::MakePart<QPushButton>(this, "BrowsePathBtn", 1252);
    BrowsePathBtn->setText(QStringLiteral("..."));
    AddField(Row({PathEdit, BrowsePathBtn}, {1, 0}));
    ParamEdit = Labeled("Label2", 1253, EditField("ParamEdit"));
    AddLabel("Label3", 1254);
    DirEdit = EditField("DirEdit");
    BrowseDirBtn = vdkctl::MakePart<QPushButton>(this, "BrowseDirBtn", 1255);
    BrowseDirBtn->setText(QStringLiteral("..."));
    AddField(Row({DirEdit, BrowseDirBtn}, {1, 0}));
    // Programs carry no extension here, and a document opens with its program, so any file will do.
    connect(BrowsePathBtn, &QPushButton::clicked, this, [this] {
        const std::optional<QString> chosen = DialogService().OpenFileName(
            QStringLiteral("Select application to execute"), QString(), QStringLiteral("All files|*"));
        // No result and an empty result are treated alike: the path already in the field stays.
        if (chosen && !chosen->isEmpty())
            PathEdit->setText(*chosen);
    });
    connect(BrowseDirBtn, &QPushButton::clicked, this, [this] {
        const std::optional<QString> chosen =
            DialogService().SelectFolder(QStringLiteral("Select working directory"), DirEdit->text());
        // A chosen directory ends in exactly the slash it has or one that is added: "/home/docs"
        // becomes "/home/docs/", while "/" stays as it is. A directory typed by hand is not
        // changed.
        if (chosen && !chosen->isEmpty())
            DirEdit->setText(chosen->endsWith(QLatin1Char('/')) ? *chosen : *chosen + QLatin1Char('/'));
    });
}

QString TRunForm::GetParameters()
{
    const QString path = FieldText(PathEdit);
    // Without a program the result is empty, even when parameters or a directory are filled in.
    if (path.isEmpty())
        return {};
    QString text = QStringLiteral("-file ") + Quoted(path);
    if (const QString params = FieldText(ParamEdit); !params.isEmpty()) {
        // Parameters that quote words of their own go as they stand: a pair around
        // them would put quotes in quotes. Reading takes off one pair that encloses
        // the whole text, so such a text keeps its pair.
        const bool ownQuotes = params.contains(QLatin1Char('"'))
            && !(params.startsWith(QLatin1Char('"')) && params.endsWith(QLatin1Char('"')));
        // For example, -x "a b" has quotes inside and goes bare. The text "a" "b" starts and ends
        // with a quote, so it gets an outer pair; without it, reading would strip the first and
        // last quote of the text itself.
        text += QStringLiteral(" -params ") + (ownQuotes ? EscapeMacroValue(params) : Quoted(params));
    }
    if (const QString dir = FieldText(DirEdit); !dir.isEmpty())
        text += QStringLiteral(" -workdir ") + Quoted(dir);
    return text;
}

void TRunForm::SetParameters(const QString& value)
{
    const TDialogOptionsRead read =
        ReadDialogOptions(value, {{QStringLiteral("-file")}, {QStringLiteral("-params")}, {QStringLiteral("-workdir")}});
    // The older form of the command names the program alone.
    const bool anyOption = read.Found.contains(true);
    // With no option found, the whole trimmed value is the program. Quotes come off in both forms,
    // so the field shows the bare path.
    SetFieldText(PathEdit, vdk::TrimQuotes(anyOption ? read.Value(0) : value.trimmed()));
    SetFieldText(ParamEdit, vdk::TrimQuotes(read.Value(1)));
    SetFieldText(DirEdit, vdk::TrimQuotes(read.Value(2)));
}

TUrlForm::TUrlForm(QWidget* parent) : TMacroInsertDialog(parent)
{
    setObjectName(QStringLiteral("UrlForm"));
    SetCaption(1275);
    SetHelp("url");
    UrlEdit = Labeled("Label2", 1276, EditField("UrlEdit"));
    WaitCheck = AddField(NewCheck("WaitCheck", 1277, "Wait until loaded"));
    // Zero is allowed and means no time-out: GetParameters then leaves -timeout out, and
    // SetParameters shows a wait without a time-out as 0.
    TimeoutEdit = NewSpin(this, "TimeoutEdit", 0, 2147483647, 60000);
    TimeoutEdit->setMinimumWidth(vdkctl::Scaled(this, 90));
    AddField(Row({vdkctl::MakeLabel(this, "toLbl1", 1872), TimeoutEdit, vdkctl::MakeLabel(this, "toLbl2", 1271)}));
    // The number counts just when waiting is on, so its field follows the check box.
    auto follow = [this] { TimeoutEdit->setEnabled(WaitCheck->isChecked()); };
    connect(WaitCheck, &QCheckBox::toggled, this, follow);
    // The signal comes only when the box changes, so the starting state has to be set by hand.
    follow();
}

QString TUrlForm::GetParameters()
{
    QString url = FieldText(UrlEdit).trimmed();
    // A bare host name gets the web scheme; an address that names its own scheme
    // (mailto:, ftp://...) or comes from a macro keeps what it is.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:(//|[^0-9])"));
    // The pattern wants something other than a digit behind the colon, since digits there are a
    // port: "host:8080" is no scheme and gets the prefix, "mailto:someone" matches and stays. The
    // match ignores whether the scheme is a known one.
    if (!url.startsWith(QLatin1String("http://")) && !url.startsWith(QLatin1String("https://"))
        && !scheme.match(url).hasMatch() && !url.startsWith(QLatin1String("{#")))
        url.prepend(QStringLiteral("http://"));
    TParamWriter writer;
    // The empty keyword writes the address without an option name; SetParameters finds it again in
    // Rest.
    writer.Part(QString(), url).Flag(QStringLiteral("-wait"), WaitCheck->isChecked());
    // A time-out is written only together with -wait, so a number left in the disabled field has
    // no effect.
    if (WaitCheck->isChecked() && TimeoutEdit->Position() > 0)
        writer.Plain(QStringLiteral("-timeout"), QString::number(TimeoutEdit->Position()));
    return writer.Text();
}

void TUrlForm::SetParameters(const QString& value)
{
    const TDialogOptionsRead read = ReadDialogOptions(
        value, {{QStringLiteral("-wait"), TOptionValue::Flag}, {QStringLiteral("-timeout")}}, true);
    // When the text has neither option, the number is not touched and a new dialog keeps its
    // 60000, ready for the moment the box is ticked.
    WaitCheck->setChecked(read.Has(0));
    // A wait without a time-out waits as long as it takes; writing the default would end it.
    if (read.Has(1))
        TimeoutEdit->SetPosition(OptionNumber(read.Value(1), 0));
    else if (read.Has(0))
        TimeoutEdit->SetPosition(0);
    SetFieldText(UrlEdit, read.Rest.trimmed());
}

TOpenForm::TOpenForm(QWidget* parent) : TMacroInsertDialog(parent)
{
    setObjectName(QStringLiteral("OpenForm"));
    SetCaption(1240);
    SetHelp("open");
    AddTip(1243);
    AddLabel("PathLbl", 1241);
    PathEdit = EditField("PathEdit");
    BrowsePathBtn = AddBrowseButton(this, PathEdit, "BrowsePathBtn", 1242, QString(), &FileFilter);
    AddField(Row({PathEdit, BrowsePathBtn}, {1, 0}));
}

// The entire parameter text is the path, without keyword or quotes, so SetParameters can put it
// back without parsing.
QString TOpenForm::GetParameters()
{
    return EscapeMacroValue(FieldText(PathEdit));
}

void TOpenForm::SetParameters(const QString& value)
{
    // An empty value leaves the field as it is instead of clearing it.
    if (!value.isEmpty())
        SetFieldText(PathEdit, value);
}

TFolderDlg::TFolderDlg(QWidget* parent) : TMacroInsertDialog(parent)
{
    setObjectName(QStringLiteral("FolderDlg"));
    SetCaption(1330);
    SetHelp("openfolder");
    AddLabel("Label1", 1331);
    PathEdit = EditField("PathEdit");
    BrowsePathBtn = vdkctl::MakePart<QPushButton>(this, "BrowsePathBtn", 1332);
    BrowsePathBtn->setText(QStringLiteral("..."));
    AddField(Row({PathEdit, BrowsePathBtn}, {1, 0}));
    SelCheck = AddField(NewCheck("SelCheck", 1333, "Select"));
    connect(BrowsePathBtn, &QPushButton::clicked, this, [this] {
        // The path now in the field is handed over with the request for a folder.
        const std::optional<QString> chosen = DialogService().SelectFolder(QString(), PathEdit->text());
        if (chosen && !chosen->isEmpty())
            PathEdit->setText(*chosen);
    });
}

QString TFolderDlg::GetParameters()
{
    const QString path = FieldText(PathEdit);
    // The two forms differ in quoting: with the box ticked the path stands in quotes behind
    // "/select, ", otherwise it stands bare. SetParameters removes quotes in the first form alone.
    return SelCheck->isChecked() ? QStringLiteral("/select, ") + Quoted(path) : EscapeMacroValue(path);
}

void TFolderDlg::SetParameters(const QString& value)
{
    QString path = value;
    // Compares the first eight characters without regard to case and without the blank, so
    // "/SELECT,/tmp" also counts and leaves "/tmp". A shorter text cannot match.
    const bool select = path.left(8).compare(QLatin1String("/select,"), Qt::CaseInsensitive) == 0;
    if (select) {
        // Only the blank behind the comma goes: a path written right behind it keeps its first character.
        path = path.mid(8);
        if (path.startsWith(QLatin1Char(' ')))
            path.remove(0, 1);
        path = vdk::TrimQuotes(path);
    }
    SelCheck->setChecked(select);
    SetFieldText(PathEdit, path);
}

namespace {
// Parallel to the items of StateCombo: item n writes word n. The empty word at 0 belongs to "Do
// nothing".
const char* const kWindowStates[] = {"", "maximize", "minimize", "restore", "show", "hide"};
} // namespace

TFocusForm::TFocusForm(QWidget* parent) : TMacroInsertDialog(parent)
{
    setObjectName(QStringLiteral("FocusForm"));
    SetCaption(1215);
    SetHelp("focus");
    WndEdit = Labeled("Label2", 1216, ComboField("WndEdit", true));
    StateCombo = Labeled("Label1", 1630, ComboField("StateCombo", false, 1631));
    // Must keep the order of kWindowStates, because the words are chosen by item index.
    StateCombo->addItems({"Do nothing", "Maximize", "Minimize", "Restore", "Show", "Hide"});
    StateCombo->setCurrentIndex(0);
}

void TFocusForm::showEvent(QShowEvent* event)
{
    // The titles are fetched at the first showing and not in the constructor. The flag keeps a
    // later showing from adding them a second time.
    if (!fListed) {
        fListed = true;
        // Listing the windows must not replace the title already in the field.
        const QString text = WndEdit->currentText();
        WndEdit->addItems(MacroDialogHost().WindowTitles());
        // Filling an empty combo makes Qt select the first item and put its title in the edit
        // field, so the selection is dropped and the saved text set again.
        WndEdit->setCurrentIndex(-1);
        WndEdit->setEditText(text);
    }
    TMacroInsertDialog::showEvent(event);
}

QString TFocusForm::GetParameters()
{
    // A combo without a selection reports -1; that counts as "Do nothing" and keeps the table
    // index valid.
    const int state = std::max(StateCombo->currentIndex(), 0);
    return TParamWriter()
        .Part(QString(), FieldText(WndEdit))
        .Plain(QStringLiteral("-windowstate"), QString::fromLatin1(kWindowStates[state]))
        .Text();
}

void TFocusForm::SetParameters(const QString& value)
{
    // The loop below sets an item only on a match, so this reset makes a missing or unknown word
    // end as "Do nothing".
    StateCombo->setCurrentIndex(0);
    const TDialogOptionsRead read = ReadDialogOptions(value, {{QStringLiteral("-windowstate")}}, true);
    const QString state = read.Value(0).toLower();
    // Starts at 1 to pass over the empty word. The state was lowered before, so "Maximize" finds
    // item 1.
    for (int i = 1; i < int(std::size(kWindowStates)); ++i)
        if (state == QLatin1String(kWindowStates[i]))
            StateCombo->setCurrentIndex(i);
    SetFieldText(WndEdit, read.Rest.trimmed());
}

// Builds the controls and sets the starting choice before the signals are connected, so
// UpdateMultiple does not run on a half-built dialog; the call at the end brings the enabled
// states up to date.
TInsertForm::TInsertForm(QWidget* parent) : TMacroInsertDialog(parent)
{
    setObjectName(QStringLiteral("InsertForm"));
    SetCaption(1225);
    SetHelp("phrase");
    AddTip(1227);
    AbbrevCombo = Labeled("ATextLbl", 1228, ComboField("AbbrevCombo", true));
    AbbrevCombo->setMaxVisibleItems(20);
    AbbrevCombo->addItems(MacroDialogHost().AutotextListFiltered());
    // The first autotext is preset; with an empty list there is nothing to select.
    AbbrevCombo->setCurrentIndex(AbbrevCombo->count() > 0 ? 0 : -1);
    HTMLCheck = AddField(NewCheck("HTMLCheck", 1229, "Output HTML"));

    MultLbl = AddLabel("MultLbl", 1212);
    MultiPanel = vdkctl::MakePart<QWidget>(this, "MultiPanel");
    auto* grid = new QGridLayout(MultiPanel);
    grid->setContentsMargins(0, 0, 0, 0);
    ManualRd = vdkctl::MakePart<QRadioButton>(MultiPanel, "ManualRd", 1208);
    ManualRd->setText(QStringLiteral("Manual"));
    ItemRd = vdkctl::MakePart<QRadioButton>(MultiPanel, "ItemRd");
    ItemLbl = vdkctl::MakeLabel(MultiPanel, "ItemLbl", 1204);
    ItemEdit = NewSpin(MultiPanel, "ItemEdit", 1, 999, 1);
    ItemLbl2 = vdkctl::MakeLabel(MultiPanel, "ItemLbl2", 1213);
    RandomRd = vdkctl::MakePart<QRadioButton>(MultiPanel, "RandomRd", 1226);
    RandomRd->setText(QStringLiteral("Random item"));
    // The group makes the three radio buttons exclude one another and is deleted with the panel
    // that owns it.
    auto* group = new QButtonGroup(MultiPanel);
    for (QRadioButton* radio : {ManualRd, ItemRd, RandomRd})
        group->addButton(radio);
    grid->addWidget(ManualRd, 0, 0, 1, 5);
    grid->addWidget(ItemRd, 1, 0);
    grid->addWidget(ItemLbl, 1, 1);
    grid->addWidget(ItemEdit, 1, 2);
    grid->addWidget(ItemLbl2, 1, 3);
    // Column 4 holds no control of the item row and takes the spare width, so radio, number and
    // labels stay close together.
    grid->setColumnStretch(4, 1);
    grid->addWidget(RandomRd, 2, 0, 1, 5);
    AddField(MultiPanel);
    InheritCheck = vdkctl::MakePart<QCheckBox>(this, "InheritCheck");
    InheritLbl = vdkctl::MakeLabel(this, "InheritLbl", 1201);
    InheritLbl->setText(QStringLiteral("Inherit"));
    AddField(Row({InheritCheck, InheritLbl}));
    ManualRd->setChecked(true);
    // The labels beside the item radio and the inherit box answer a click as their own captions would.
    ItemLbl->installEventFilter(this);
    InheritLbl->installEventFilter(this);

    connect(AbbrevCombo, &QComboBox::currentTextChanged, this, [this] { UpdateMultiple(); });
    connect(ItemRd, &QRadioButton::toggled, this, [this] { UpdateMultiple(); });
    connect(InheritCheck, &QCheckBox::toggled, this, [this] { UpdateMultiple(); });
    // Changing the number chooses the item option for the user. While SetParameters fills the
    // fields this must not happen, hence fReading.
    connect(ItemEdit, &TStdSpinEdit::Changed, this, [this] {
        if (!fReading && ItemEdit->Position() > 0)
            ItemRd->setChecked(true);
    });
    UpdateMultiple();
}

bool TInsertForm::eventFilter(QObject* watched, QEvent* event)
{
    // The type test comes first because the cast is valid only for a mouse event.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // A disabled radio leaves the click to the base class. Returning true ends the handling of
        // the event here.
        if (watched == ItemLbl && ItemRd->isEnabled()) {
            ItemRd->setChecked(true);
            return true;
        }
        if (watched == InheritLbl && InheritCheck->isEnabled()) {
            // Toggles, because a box can be switched off by a second click; the radio above can
            // only be switched on.
            InheritCheck->toggle();
            return true;
        }
    }
    return TMacroInsertDialog::eventFilter(watched, event);
}

void TInsertForm::UpdateMultiple()
{
    // The choices themselves are not cleared when their controls are disabled, so they return when
    // another autotext enables them. GetParameters therefore tests isEnabled beside isChecked.
    const QString autotext = FieldText(AbbrevCombo);
    // An autotext the library does not list may be a folder or several phrases: everything stays open.
    const bool listed = AbbrevCombo->findText(autotext) >= 0;
    // The host is asked only about a listed autotext. findText compares with case here, so a name
    // typed in other case counts as not listed.
    const bool multiple = !listed || MacroDialogHost().IsRandomInsertAutotext(autotext);
    for (QWidget* w : std::initializer_list<QWidget*>{MultiPanel, ManualRd, ItemRd, RandomRd, InheritCheck, MultLbl})
        w->setEnabled(multiple);
    // Follows whether the item radio is enabled, not whether it is chosen: the number can be
    // edited while "Manual" is set, and the edit then selects the radio.
    const bool item = ItemRd->isEnabled();
    ItemLbl->setEnabled(item);
    ItemEdit->setEnabled(item);
    ItemLbl2->setEnabled(item);
    InheritLbl->setEnabled(InheritCheck->isEnabled());
}

QString TInsertForm::GetParameters()
{
    TParamWriter writer;
    writer.Part(QString(), FieldText(AbbrevCombo))
        .Flag(QStringLiteral("-html"), HTMLCheck->isChecked() && HTMLCheck->isEnabled())
        .Flag(QStringLiteral("-inherit"), InheritCheck->isChecked() && InheritCheck->isEnabled());
    // Item and random exclude each other, and "Manual" writes neither option.
    if (ItemRd->isEnabled() && ItemRd->isChecked())
        writer.Plain(QStringLiteral("-item"), QString::number(ItemEdit->Position()));
    else
        writer.Flag(QStringLiteral("-random"), RandomRd->isEnabled() && RandomRd->isChecked());
    // SetParameters looks for its keywords with a blank in front. With no autotext and just HTML
    // ticked, "-html" becomes " -html" and is found again.
    QString text = writer.Text();
    // An empty autotext leaves the options their separating blank.
    if (FieldText(AbbrevCombo).isEmpty() && !text.isEmpty())
        text.prepend(QLatin1Char(' '));
    return text;
}

void TInsertForm::SetParameters(const QString& value)
{
    // Raised for the whole filling, so the number set below does not select the item radio by
    // itself.
    fReading = true;
    // The text has no option for "Manual", so it is set first and stays when neither -item nor
    // -random follows.
    ManualRd->setChecked(true);
    // The leading blank in the keywords keeps a name such as "my-html" whole and is cut out with
    // the option, so Rest is the bare autotext.
    const TDialogOptionsRead read = ReadDialogOptions(
        value, {{QStringLiteral(" -html"), TOptionValue::Flag}, {QStringLiteral(" -item")},
                {QStringLiteral(" -random"), TOptionValue::Flag}, {QStringLiteral(" -inherit"), TOptionValue::Flag}});
    HTMLCheck->setChecked(read.Has(0));
    if (read.Has(1)) {
        ItemRd->setChecked(true);
        ItemEdit->SetPosition(OptionNumber(read.Value(1), 0));
    }
    // Comes after the item branch, so a text with both options ends with the random choice.
    if (read.Has(2))
        RandomRd->setChecked(true);
    InheritCheck->setChecked(read.Has(3));
    SetFieldText(AbbrevCombo, read.Rest);
    fReading = false;
    // Needed even though setting the combo can trigger it: the signal does not come when the text
    // is the same as before.
    UpdateMultiple();
}

} // namespace vdkmacro
