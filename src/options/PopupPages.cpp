/*
 * Builds four settings pages for the popups and a preview that paints their current look. Controls
 * tied to a setting with Bind go through the page's bindings; the load, save and default overrides
 * handle those where one setting feeds two controls or a value needs converting. The colours page
 * works differently: it writes each choice into the host at once, and the preview reads the look
 * back from the host whenever it paints. A click in the preview returns as a slot number that
 * selects the colour to edit. The layout page also drives the quick-search page, which therefore
 * has to exist before it.
 */
#include "options/PopupPages.h"

#include "controls/ControlTexts.h"
#include "controls/DialogService.h"
#include "controls/ExHotkeyEdit.h"
#include "controls/ExPopupPaint.h"
#include "controls/StdSpinEdit.h"
#include "controls/VdkDialogs.h"
#include "options/OptionsHost.h"
#include "options/OptionsRules.h"
#include "options/PopupLook.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

using vdkctl::TranslateStr;
using vdkpopup::ToQColor;
using namespace vdkopt;
using namespace vdkdlg;

// Preview -------------------------------------------------------------------

TPopupPreview::TPopupPreview(IOptionsHost& host, QWidget* parent) : QWidget(parent), fHost(host)
{
    setObjectName(QStringLiteral("MenuBox"));
    // Three rows, each with 8 pixels more than the font's height, plus one pixel of frame at
    // either end. SetMenuFont replaces this first guess once the popup font is known.
    setMinimumSize(320, 3 * (fontMetrics().height() + 8) + 2);
}

TPopupAppearance TPopupPreview::Look() const
{
    // Nothing is cached: each call reads the settings again through the host, so a plain update()
    // is enough to show a changed colour or style.
    return MakePopupAppearance([this](TCfgId id) { return fHost.Value(QLatin1String(vdkcfg::Key(id).Property)); });
}

QString TPopupPreview::Caption(const TPopupAppearance& look, int row, int column)
{
    // A suggested sentence has text in the first column alone; the empty captions still give the
    // second and third columns their padding width.
    if (row == 2)
        return column == 0 ? TranslateStr(2599) : QString();
    // The quick-key column shows what the popup's rows show there: their keys, or nothing.
    if (column == TPopupAppearance::QuickKey)
        return look.RowKeyText(row);
    // The columns' texts have consecutive numbers, and the placeholder takes the row counted from
    // 1: row 1, column 2 gives text 2576 with "%d" replaced by "2".
    return TranslateStr(2574 + column).replace(QStringLiteral("%d"), QString::number(row + 1));
}

// Measures with the captions of row 0 alone and adds the 2 pixels of the frame. With a font 16
// pixels high the height is 3 * (16 + 8) + 2 = 74.
QSize TPopupPreview::NeededSize(const QFont& font) const
{
    const QFontMetrics fm(font);
    const TPopupAppearance look = Look();
    int width = 2;
    for (int column = 0; column < 4; ++column)
        width += ColumnWidth(look, fm, 0, column);
    return {width, 3 * (fm.height() + 8) + 2};
}

// The limits are half the width and a third of the height of the usable screen: on 1024 x 768 a
// preview wider than 512 or higher than 256 pixels takes the fallback. The fallback itself is not
// tested again. Only the preview changes font here; the stored popup font is untouched.
void TPopupPreview::SetMenuFont(const QFont& font, const QFont& fallback)
{
    QSize need = NeededSize(font);
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect room = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
    MenuFont = font;
    if (need.width() > room.width() / 2 || need.height() > room.height() / 3) {
        MenuFont = fallback;
        need = NeededSize(fallback);
    }
    setMinimumSize(qMax(320, need.width()), need.height());
    updateGeometry();
    update();
}

// The text gets 8 pixels of padding on each side, and the last column 15 more at the right, where
// the sub-menu arrow is drawn. Painting and hit testing both use this width, so a change here
// moves the two together.
int TPopupPreview::ColumnWidth(const TPopupAppearance& look, const QFontMetrics& fm, int row, int column)
{
    return fm.horizontalAdvance(Caption(look, row, column)) + 16 + (column == 3 ? 15 : 0);
}

// Paints each row in layers: the cell backgrounds, then the Vista selection frame, then the texts.
// Row 0 stands for the selected row, row 1 carries the sub-menu arrow and row 2 is the suggestion.
void TPopupPreview::paintEvent(QPaintEvent*)
{
    const TPopupAppearance look = Look();
    QPainter p(this);
    p.setFont(MenuFont);
    const QFontMetrics fm(MenuFont);
    const int h = (height() - 2) / 3;
    // Column n of the preview shows the n-th kind of text (description, abbreviation, hotkey, quick key).
    for (int row = 0; row < 3; ++row) {
        const bool selected = row == 0;
        // The last row takes what the integer division left over. At a height of 100, h is 32, and
        // row 2 gets 98 - 64 = 34 pixels, so no strip stays unpainted above the bottom frame.
        const QRect rect(1, 1 + row * h, width() - 2, row == 2 ? height() - 2 - 2 * h : h);
        int left = rect.left();
        for (int column = 0; column < 4; ++column) {
            // The last cell runs to the right edge whatever its text needs. QRect::right() is the
            // last pixel inside the rectangle, hence the + 1.
            const int w = column == 3 ? rect.right() - left + 1 : ColumnWidth(look, fm, row, column);
            const QRect cell(left, rect.top(), w, rect.height());
            const TPopupAppearance::TKindColours& kind = look.Kinds[size_t(column)];
            // In the Vista style one flat colour lies under all cells, the suggestion row
            // included, and the selection shows through the rounded frame below. Otherwise each
            // kind of text has its own pair of colours, and row 2 replaces them with the
            // suggestion colour.
            TColor bg = selected ? kind.Highlight : kind.Background;
            if (look.VistaStyle)
                bg = look.VistaSelBackColor;
            else if (row == 2)
                bg = look.SuggestionColour;
            p.fillRect(cell, ToQColor(bg));
            left += w;
        }
        if (look.VistaStyle && selected) {
            p.setPen(ToQColor(look.VistaSelRectColor));
            p.setBrush(ToQColor(look.VistaSelRectBackColor));
            p.drawRoundedRect(rect.adjusted(1, 1, -2, -2), 3, 2);
        }
        // A second pass over the columns, because the selection frame is filled and would cover
        // texts drawn together with the backgrounds.
        left = rect.left();
        for (int column = 0; column < 4; ++column) {
            const QString text = Caption(look, row, column);
            const TPopupAppearance::TKindColours& kind = look.Kinds[size_t(column)];
            const TColor colour = row == 2 ? look.SuggestionTextColour : selected ? kind.SelectedText : kind.Text;
            p.setPen(ToQColor(colour));
            p.drawText(QRect(left + 8, rect.top(), ColumnWidth(look, fm, row, column), rect.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, text);
            left += ColumnWidth(look, fm, row, column);
        }
        if (row == 1) {
            // The sub-menu arrow.
            const int x = rect.right() - 8, y = rect.center().y();
            p.setPen(Qt::NoPen);
            p.setBrush(ToQColor(look.Kinds[TPopupAppearance::Description].Text));
            p.drawPolygon(QPolygon({QPoint(x, y - 4), QPoint(x + 4, y), QPoint(x, y + 4)}));
        }
    }
    p.setPen(Qt::black);
    // The arrow left a solid brush set; with it drawRect would fill the whole box and hide the
    // rows.
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// Repeats the geometry of paintEvent to find the cell under the mouse, then decides whether the
// click meant the text or its background. A click outside the columns emits nothing.
void TPopupPreview::mouseReleaseEvent(QMouseEvent* event)
{
    const QFontMetrics fm(MenuFont);
    const TPopupAppearance look = Look();
    // The lower bound of 1 keeps the division below valid in a very low widget, and the clamp
    // assigns clicks on the frame or on leftover pixels to the first or last row.
    const int h = std::max(1, (height() - 2) / 3);
    const QPoint at = event->position().toPoint();
    const int row = std::clamp((at.y() - 1) / h, 0, 2);
    int left = 1;
    for (int column = 0; column < 4; ++column) {
        const int w = column == 3 ? width() - 1 - left : ColumnWidth(look, fm, row, column);
        if (at.x() > left && at.x() <= left + w) {
            // The text band is the font's height centred in the row. With h = 24 and a font 16
            // high, row 1 has text from y = 29 to y = 45; above and below that is background.
            const int textTop = (h - fm.height()) / 2 + h * row + 1;
            const int textBottom = h * (row + 1) + 1 - (h - fm.height()) / 2;
            // The padding beside the text counts as background too: about 8 pixels on each side,
            // and 15 more at the right of the last column for the arrow, which makes 24 instead of
            // 9.
            const bool background = at.x() - left < 9 || left + w - at.x() < (column == 3 ? 24 : 9)
                                    || at.y() < textTop || at.y() > textBottom;
            emit SlotClicked(PreviewSlot(row, column, !background), event->button() == Qt::RightButton);
            return;
        }
        left += w;
    }
}

// Popup ---------------------------------------------------------------------

TPopupTab::TPopupTab(IOptionsHost& host, TOptionsState& state, TQuickSearchTab& quickSearch)
    : TSettingsPage(pgPopup, host, state), fQuickSearch(quickSearch)
{
    auto* design = Group("PopupDesignGroup", 470);
    auto* dl = Column(design);
    PopupModeCombo = Bind(Combo(design, "PopupModeCombo", 2560, 12), TCfgId::PopupDisplayMode);
    dl->addLayout(Row({Label(design, "PopupModeLbl", 372), PopupModeCombo}));
    // SortCheck and SortTypeCombo are not bound, unlike their neighbours: both show the single
    // setting SortPopupMode, which LoadPage splits and SavePage puts together again.
    SortCheck = Check(design, "SortCheck", 2600);
    SortTypeCombo = Combo(design, "SortTypeCombo", 2601, 2);
    SortColCombo = Bind(Combo(design, "SortColCombo", 2605, 2), TCfgId::SortPopupCol);
    SortDirCombo = Bind(Combo(design, "SortDirCombo", 2610, 2), TCfgId::SortPopupDir);
    dl->addLayout(Row({SortCheck, SortTypeCombo, SortColCombo, SortDirCombo}));
    RefineEdit = Bind(Spin(design, "RefineEdit", 2, 64), TCfgId::MinRefineLength);
    dl->addLayout(Row({Label(design, "RefineLbl", 486), RefineEdit, Label(design, "RefineLbl2", 538)}));
    MaxCharsEdit = Bind(Spin(design, "MaxCharsEdit", 0, 32), TCfgId::maxCharsAfterPopup);
    auto* maxCharsLbl = Label(design, "MaxCharsLbl", 434);
    maxCharsLbl->setBuddy(MaxCharsEdit);
    dl->addLayout(Row({maxCharsLbl, MaxCharsEdit, Label(design, "MaxCharsLbl2", 452)}));
    // This box has no setting of its own. It shows whether the hint length is above 0, and the two
    // connections below keep box and length in step.
    PopupHintCheck = Check(design, "PopupHintCheck", 454);
    PopupHintEdit = Bind(Spin(design, "PopupHintEdit", 0, 2048), TCfgId::PopupHintLength);
    dl->addLayout(Row({PopupHintCheck, PopupHintEdit, Label(design, "PopupHintLbl2", 455)}));

    auto* pos = Group("PopupPosGroup", 405);
    auto* pl = Column(pos);
    PopupPosCombo = Bind(Combo(pos, "PopupPosCombo", 2755, 5), TCfgId::PopupPositionMode);
    pl->addLayout(Row({Label(pos, "PopupPosLbl", 371), PopupPosCombo}));
    PosLbl = Label(pos, "PosLbl", 531);
    PosCombo = Bind(Combo(pos, "PosCombo", 532, 6), TCfgId::CaretPositionMode);
    pl->addLayout(Row({PosLbl, PosCombo}));
    AccCheck = Bind(Check(pos, "AccCheck", 488), TCfgId::DoACC);
    pl->addWidget(AccCheck);
    EndPage();

    connect(SortCheck, &QCheckBox::toggled, this, &TPopupTab::SortCheckClick);
    // Ticking the box fills in 256 and unticking it 0. The flags keep this from overwriting the
    // length while the page loads or the code itself moves the box.
    connect(PopupHintCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (!fState.SkipCheck && !fState.Loading)
            PopupHintEdit->SetPosition(on ? 256 : 0);
    });
    // A plain setChecked would run the handler above: typing 40 into an empty hint length would
    // tick the box and turn the 40 into 256.
    connect(PopupHintEdit, &TStdSpinEdit::Changed, this,
            [this] { SetCheckQuietly(PopupHintCheck, PopupHintEdit->Position() > 0); });
    connect(MaxCharsEdit, &TStdSpinEdit::Changed, this, &TPopupTab::MaxCharsEditChange);
    connect(PopupPosCombo, &QComboBox::currentIndexChanged, this, &TPopupTab::PopupPosComboChange);
    connect(AccCheck, &QCheckBox::toggled, this, &TPopupTab::AccCheckClick);
}

// Splits SortPopupMode: 0 leaves the box unticked, 1 and 2 choose the first and second sort type,
// and a larger value shows as the second. The snapshot comes last, so that SavePage can tell the
// user's changes from such rounding.
void TPopupTab::LoadPage()
{
    fZeroCharsMsgShown = false;
    const int sortMode = Setting("SortPopupMode").toInt();
    SortCheck->setChecked(sortMode != 0);
    SortTypeCombo->setCurrentIndex(sortMode > 0 ? std::min(sortMode - 1, 1) : 0);
    // Called directly because Qt sends no toggled signal when the tick already had the loaded
    // state; the same holds for the other handlers called below.
    SortCheckClick();
    SetCheckQuietly(PopupHintCheck, Setting("PopupHintLength").toInt() > 0);
    MaxCharsEditChange();
    PopupPosComboChange();
    fQuickSearch.qsCheckClick();
    fLoadedSort = Snapshot({SortCheck, SortTypeCombo});
}

// Leaves the setting alone while both controls are as loaded. A stored 5, shown as the second
// type, thus stays 5 instead of becoming 2. After a change, a ticked box with index 1 stores 2,
// and an unticked box stores 0.
void TPopupTab::SavePage()
{
    if (Snapshot({SortCheck, SortTypeCombo}) == fLoadedSort)
        return;
    const int sortMode = SortCheck->isChecked() ? SortTypeCombo->currentIndex() + 1 : 0;
    if (Setting("SortPopupMode") != QVariant(sortMode))
        fHost.SetValue(QStringLiteral("SortPopupMode"), sortMode);
}

// Touches the two unbound controls alone. SortPopupMode itself is written later, when SavePage
// finds them different from the snapshot.
void TPopupTab::DefaultPage()
{
    SortCheck->setChecked(false);
    SortTypeCombo->setCurrentIndex(0);
}

void TPopupTab::SortCheckClick()
{
    const bool on = SortCheck->isChecked();
    // The disabled boxes keep their choices, so ticking the box again brings them back.
    for (QComboBox* c : {SortTypeCombo, SortColCombo, SortDirCombo})
        c->setEnabled(on);
}

// Asks for confirmation when the user sets the number to 0 while the settings still hold a higher
// one and the quick search looks at texts. The question comes at most once per load, since
// LoadPage resets the flag.
void TPopupTab::MaxCharsEditChange()
{
    // Without characters after a popup its search has nothing to look for.
    if (!fState.Loading && !fState.SkipCheck && MaxCharsEdit->Position() == 0 && !fZeroCharsMsgShown
        && fQuickSearch.SearchesText() && Setting("maxCharsAfterPopup").toInt() > 0) {
        // Set before the question opens, so that another change of the number cannot bring up a
        // second one.
        fZeroCharsMsgShown = true;
        if (!Ask(823, 2235, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2)) {
            // The answer No puts the stored number back, which is above 0 as tested above.
            MaxCharsEdit->SetPosition(Setting("maxCharsAfterPopup").toInt());
            return;
        }
    }
    // The group must be switched first: qsCheckClick reads its enabled state to decide about the
    // single boxes.
    fQuickSearch.qsGroup->setEnabled(MaxCharsEdit->Position() > 0);
    fQuickSearch.qsCheckClick();
}

void TPopupTab::PopupPosComboChange()
{
    const int item = PopupPosCombo->currentIndex();
    // The caret options apply to the first three positions. An index of -1, when nothing is
    // selected, disables them as well.
    const bool followsCaret = item >= 0 && item <= 2;
    for (QWidget* w : std::initializer_list<QWidget*>{PosLbl, PosCombo, AccCheck})
        w->setEnabled(followsCaret);
}

// Ticking needs a confirmation, with No as the default button; unticking passes without one. After
// No the tick is removed quietly, so the page's code does not take it for a choice of the user.
void TPopupTab::AccCheckClick()
{
    if (fState.Loading || fState.SkipCheck || !AccCheck->isChecked())
        return;
    if (!Ask(823, 968, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2))
        SetCheckQuietly(AccCheck, false);
}

// Colours -------------------------------------------------------------------

TPopupColorsTab::TPopupColorsTab(IOptionsHost& host, TOptionsState& state) : TSettingsPage(pgPopupColors, host, state)
{
    auto* g = Group("PopupAppearanceGroup", 2572);
    auto* l = Column(g);
    auto* tip = Label(g, "TipLbl", 2578);
    tip->setWordWrap(true);
    l->addWidget(tip);
    VistaBackCheck = Radio(g, "VistaBackCheck", 2579);
    CustomStyleCheck = Radio(g, "CustomStyleCheck", 2573);
    l->addLayout(Row({VistaBackCheck, CustomStyleCheck}));
    l->addWidget(Label(g, "PreviewLbl", 2598));
    MenuBox = new TPopupPreview(fHost, g);
    l->addWidget(MenuBox);
    MenuColorCombo = Combo(g, "MenuColorCombo", 2580, kColourSlots);
    ColorSelector = Named(new QToolButton(g), "ColorSelector");
    ColorSelector->setPopupMode(QToolButton::InstantPopup);
    // A tool button does not take ownership of its menu, so the button is made its parent and
    // deletes it.
    auto* menu = new QMenu(ColorSelector);
    menu->addAction(TranslateStr(3241), this, [this] { ChooseColour(0); });
    // Red sits in the low byte, the order in which MoreColors packs its result: 0x0000FF is pure
    // red and 0xFF0000 pure blue.
    static const quint32 kFixed[] = {0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000080, 0x0000FF, 0x008080,
                                     0x00FFFF, 0x008000, 0x00FF00, 0x808000, 0xFFFF00, 0x800000, 0xFF0000,
                                     0x800080, 0xFF00FF, 0x004080, 0x0080FF, 0x408000, 0xE0C0A0};
    // The colour is captured by value, because the action runs long after the loop variable is
    // gone.
    for (quint32 c : kFixed) {
        QPixmap swatch(16, 16);
        swatch.fill(ToQColor(c));
        menu->addAction(QIcon(swatch), QString(), this, [this, c] { ChooseColour(c); });
    }
    menu->addAction(TranslateStr(3242), this, [this] { MoreColors(); });
    ColorSelector->setMenu(menu);
    l->addLayout(Row({MenuColorCombo, ColorSelector}));
    FontBtn = Named(new QPushButton(TranslateStr(2514), g), "FontBtn", 2514);
    l->addLayout(Row({FontBtn}));
    EndPage();

    // One of the two radio buttons is enough: they exclude each other, so choosing either one
    // toggles this one.
    connect(VistaBackCheck, &QRadioButton::toggled, this, &TPopupColorsTab::VistaBackCheckClick);
    connect(MenuColorCombo, &QComboBox::currentIndexChanged, this, &TPopupColorsTab::MenuColorComboChange);
    connect(FontBtn, &QPushButton::clicked, this, &TPopupColorsTab::FontBtnClick);
    connect(MenuBox, &TPopupPreview::SlotClicked, this, &TPopupColorsTab::PreviewClicked);
}

void TPopupColorsTab::LoadPage()
{
    (Setting("VistaStyle").toBool() ? VistaBackCheck : CustomStyleCheck)->setChecked(true);
    MenuBox->SetMenuFont(fHost.Value(QStringLiteral("PopupFont")).value<QFont>(), fHost.SystemMenuFont());
    // Needed even though the radio button was just set, because setting it to the state it already
    // had sends no signal and the swatch would keep its old colour.
    VistaBackCheckClick();
}

// The combo box has been filled again by now and its index restored, so the swatch is drawn anew
// for the selected slot.
void TPopupColorsTab::Translate()
{
    MenuColorComboChange();
}

void TPopupColorsTab::DefaultPage()
{
    // Every colour the page sets, in the order of its slots, then the Vista and suggestion colours.
    using I = TCfgId;
    static constexpr TCfgId kColours[] = {
        I::PopupBackgroundColor, I::PopupHighlightColor, I::PopupTextColor, I::PopupTextColorSelected,
        I::PopupAutotextBackgroundColor, I::PopupAutotextHighlightColor, I::PopupAutoTextColor,
        I::PopupAutoTextColorSelected, I::PopupHotkeyBackgroundColor, I::PopupHotkeyHighlightColor,
        I::PopupHotkeyTextColor, I::PopupHotkeyTextColorSelected, I::PopupHotBackgroundColor,
        I::PopupHotHighlightColor, I::PopupHotTextColor, I::PopupHotTextColorSelected, I::VistaSelRectColor,
        I::VistaSelRectBackColor, I::VistaSelBackColor, I::AutoLearnTextColor, I::AutoLearnColor,
    };
    VistaBackCheck->setChecked(vdkcfg::Key(I::VistaStyle).Default.toBool());
    // The defaults go straight into the host, like each colour chosen on this page, and do not
    // wait for OK.
    for (TCfgId id : kColours)
        fHost.SetValue(QLatin1String(vdkcfg::Key(id).Property), vdkcfg::Key(id).Default);
    fHost.SetPopupFont(fHost.SystemMenuFont());
    MenuBox->SetMenuFont(fHost.SystemMenuFont(), fHost.SystemMenuFont());
    VistaBackCheckClick();
}

// Stores the style before refreshing, because MoreColors and the preview take it from the settings
// rather than from the radio button. It also serves as the page's general refresh after loading,
// defaults and clicks in the preview.
void TPopupColorsTab::VistaBackCheckClick()
{
    const bool vista = VistaBackCheck->isChecked();
    if (Setting("VistaStyle").toBool() != vista)
        fHost.SetValue(QStringLiteral("VistaStyle"), vista);
    MenuColorComboChange();
    emit ColoursChanged();
}

// Shows the selected slot's colour on the button and repaints the preview. Which setting a slot
// stands for, and whether it can be edited, depends on the style, so this has to run after a
// change of either.
void TPopupColorsTab::MenuColorComboChange()
{
    const bool vista = VistaBackCheck->isChecked();
    // A combo box without a selection reports -1, which counts as slot 0.
    const int slot = std::max(0, MenuColorCombo->currentIndex());
    QPixmap swatch(16, 16);
    swatch.fill(ToQColor(fHost.Value(SlotProperty(slot, vista)).toUInt()));
    ColorSelector->setIcon(QIcon(swatch));
    ColorSelector->setEnabled(SlotEditable(slot, vista));
    MenuBox->update();
}

void TPopupColorsTab::ApplySlotColour(int slot, quint32 colour)
{
    const bool vista = VistaBackCheck->isChecked();
    fHost.SetValue(SlotProperty(slot, vista), colour);
    // Slots below 16 come in fours, one group per column, and the second of each group is the
    // highlight. In the Vista style the frame colour is derived from it: slot 5 leaves 1 and sets
    // both, while slot 17 also leaves 1 but lies beyond the columns.
    if (vista && slot < 16 && slot % 4 == 1)
        fHost.SetValue(QStringLiteral("VistaSelRectColor"), VistaFrameColour(colour));
}

void TPopupColorsTab::ChooseColour(quint32 colour)
{
    ApplySlotColour(std::max(0, MenuColorCombo->currentIndex()), colour);
    MenuColorComboChange();
    emit ColoursChanged();
}

void TPopupColorsTab::MoreColors()
{
    const int slot = std::max(0, MenuColorCombo->currentIndex());
    QColorDialog dialog(ToQColor(fHost.Value(SlotProperty(slot, Setting("VistaStyle").toBool())).toUInt()), this);
    dialog.setObjectName(QStringLiteral("ColorDialog"));
    if (DialogService().ExecDialog(&dialog) != QDialog::Accepted)
        return;
    const QColor c = dialog.selectedColor();
    // Packs red into the low byte, green above it and blue on top: red 0x12, green 0x34 and blue
    // 0x56 become 0x563412.
    ChooseColour(quint32(c.red()) | quint32(c.green()) << 8 | quint32(c.blue()) << 16);
}

void TPopupColorsTab::FontBtnClick()
{
    QFontDialog dialog(fHost.Value(QStringLiteral("PopupFont")).value<QFont>(), this);
    dialog.setObjectName(QStringLiteral("FontDialog"));
    if (DialogService().ExecDialog(&dialog) != QDialog::Accepted)
        return;
    // The chosen font is stored as it is, even when it is too large for the preview and
    // SetMenuFont shows the fallback there.
    fHost.SetPopupFont(dialog.selectedFont());
    MenuBox->SetMenuFont(dialog.selectedFont(), fHost.SystemMenuFont());
    emit ColoursChanged();
}

// Either button selects the slot that was hit. The right button also copies its colour to the same
// kind of slot in the other columns: slot 6 leaves 2, so slots 2, 6, 10 and 14 get it. Slots from
// 16 up belong to no column and are just selected.
void TPopupColorsTab::PreviewClicked(int slot, bool applyToAll)
{
    MenuColorCombo->setCurrentIndex(slot);
    // Selecting the slot that was already current sends no index signal, so the refresh is called
    // directly.
    VistaBackCheckClick();
    if (!applyToAll || slot >= 16)
        return;
    const bool vista = VistaBackCheck->isChecked();
    const quint32 colour = fHost.Value(SlotProperty(slot, vista)).toUInt();
    for (int column = 0; column < 4; ++column)
        ApplySlotColour(4 * column + slot % 4, colour);
    MenuBox->update();
}

// Popup hotkeys -------------------------------------------------------------

TPopupHotkeysTab::TPopupHotkeysTab(IOptionsHost& host, TOptionsState& state)
    : TSettingsPage(pgPopupHotkeys, host, state)
{
    auto* g = Group("PopupHotkeysGroup", 394);
    auto* l = Column(g);
    ExecEdit = Bind(Named(new TExHotkeyEdit(g), "ExecEdit"), TCfgId::ExecKey);
    ExecEdit->WantTab = true;
    l->addLayout(Row({Label(g, "ExecLbl", 395), ExecEdit}));
    PopModCombo = Bind(Combo(g, "PopModCombo", 2380, 5), TCfgId::PopupModifier);
    PopRangeCombo = Bind(Combo(g, "PopRangeCombo", 2390, 5), TCfgId::PopupShortcutType);
    l->addLayout(Row({Label(g, "PopModLbl", 391), PopModCombo, PopRangeCombo}));
    PartExecEdit = Bind(Named(new TExHotkeyEdit(g), "PartExecEdit"), TCfgId::PartExecKey);
    BigPartExecEdit = Bind(Named(new TExHotkeyEdit(g), "BigPartExecEdit"), TCfgId::BigPartExecKey);
    l->addWidget(Label(g, "PartExecLbl", 417));
    l->addWidget(PartExecEdit);
    l->addWidget(Label(g, "BigPartExecLbl", 418));
    l->addWidget(BigPartExecEdit);
    EndPage();
    // The activated signal comes from the user's picks and not from setting the index in code, so
    // loading a stored range raises no question.
    connect(PopRangeCombo, &QComboBox::activated, this, &TPopupHotkeysTab::PopRangeComboChange);
}

void TPopupHotkeysTab::PopRangeComboChange()
{
    // The numeric keypad's keys only reach the popup with Num Lock on.
    if (fState.Loading || PopRangeCombo->currentIndex() != 2 || fHost.NumLockOn())
        return;
    // Answering No leaves Num Lock off but keeps the chosen range.
    if (Ask(840, 976, MB_YESNO | MB_ICONQUESTION))
        fHost.PressNumLock();
}

// Quick search --------------------------------------------------------------

TQuickSearchTab::TQuickSearchTab(IOptionsHost& host, TOptionsState& state) : TSettingsPage(pgQuickSearch, host, state)
{
    qsGroup = Group("qsGroup", 496);
    auto* l = Column(qsGroup);
    const auto add = [&](const char* name, int text, TCfgId id) {
        QCheckBox* box = Bind(Check(qsGroup, name, text), id);
        l->addWidget(box);
        return box;
    };
    qsInlineCheck = add("qsInlineCheck", 498, TCfgId::PopupSearchInline);
    qsCaseCheck = add("qsCaseCheck", 499, TCfgId::PopupSearchCase);
    qsRecurseCheck = add("qsRecurseCheck", 500, TCfgId::PopupSearchRecurse);
    qsExtCheck = add("qsExtCheck", 647, TCfgId::PopupSearchExtended);
    qsDescCheck = add("qsDescCheck", 497, TCfgId::PopupSearchText);
    qsInlineExtCheck = add("qsInlineExtCheck", 648, TCfgId::PopupSearchInlineExt);
    EndPage();
    // These two boxes decide which of the others apply; the remaining ones affect no other
    // control.
    for (QCheckBox* box : {qsExtCheck, qsDescCheck})
        connect(box, &QCheckBox::toggled, this, &TQuickSearchTab::qsCheckClick);
}

// Looks at the ticks alone, so a ticked box counts even while the group is disabled.
bool TQuickSearchTab::SearchesText() const
{
    return qsDescCheck->isChecked() || qsExtCheck->isChecked();
}

// A count of 0 or more means that texts are searched, a negative one that they are not. The
// setting is written just when its sign disagrees with the boxes: a count of 7 survives while the
// search stays on, switching it off stores -1, and switching it on again starts at 0.
void TQuickSearchTab::SavePage()
{
    const bool searchText = SearchesText();
    if ((Setting("PopupSearchCount").toInt() >= 0) != searchText)
        fHost.SetValue(QStringLiteral("PopupSearchCount"), searchText ? 0 : -1);
}

// Case and recursion need either kind of text search, while each inline box needs its own kind. Qt
// keeps a widget that was disabled explicitly disabled when its parent is enabled again, so
// whoever switches the group has to call this afterwards.
void TQuickSearchTab::qsCheckClick()
{
    const bool g = qsGroup->isEnabled();
    const bool desc = qsDescCheck->isChecked();
    const bool ext = qsExtCheck->isChecked();
    qsCaseCheck->setEnabled(g && (desc || ext));
    qsRecurseCheck->setEnabled(g && (desc || ext));
    qsExtCheck->setEnabled(g);
    qsDescCheck->setEnabled(g);
    qsInlineExtCheck->setEnabled(g && ext);
    qsInlineCheck->setEnabled(g && desc);
}
