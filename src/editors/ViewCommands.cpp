/*
 * Fills the view, format, macro and insert menus and keeps them in step with the host and the
 * frame it shows. Build runs once and ties each command to a host setter or to whatever frame is
 * shown at the moment of the click. UpdatePhrasePopup then has to follow each change of page or
 * item: it sets what is visible and remembers the mode, from which Insert later picks a toolbar.
 * UpdateChecks copies the host's state into the check marks, so the host and the frame, not the
 * actions, hold the real settings.
 */
#include "editors/ViewCommands.h"

#include "controls/VdkDialogs.h"
#include "core/Translator.h"
#include "data/CustomVdkFolder.h"
#include "editors/FormatToolBar.h"
#include "editors/PhraseContent.h"
#include "editors/PhraseFrame.h"
#include "editors/TEFrames.h"

#include <QAction>
#include <QMenu>

namespace vdkview {

// Fills one field and leaves the others as a new TPermLists has them. OnlyMyGroup with groups
// "Sales", for example, sets WG to "Sales" and does not touch WU.
vdkperm::TPermLists AccessWriteLists(TAccessCommand command, const QString& user, const QString& groups)
{
    vdkperm::TPermLists lists;
    switch (command) {
    case TAccessCommand::All: lists.WU = QStringLiteral("*"); break;
    case TAccessCommand::OnlyMe: lists.WU = user; break;
    case TAccessCommand::OnlyMyGroup: lists.WG = groups; break;
    }
    return lists;
}

// Opening access to everybody needs no forcing, and without a folder there is nothing to ask.
// Otherwise the folder decides, and it takes the lists one by one in its own order, not as a
// TPermLists.
bool NeedForce(TAccessCommand command, const TCustomVdkFolder* folder, const QString& user, const QString& domain,
               const QString& groups, const vdkperm::TPermLists& l)
{
    if (command == TAccessCommand::All || !folder)
        return false;
    return folder->CheckNeedForcePermissions(user, domain, groups, l.RG, l.WG, l.RD, l.WD, l.RU, l.WU);
}

QString HelpKeyword(int dataType)
{
    return dataType == 5 ? QStringLiteral("var") : QStringLiteral("edit");
}

// Returns the action the frame itself owns, so a menu command runs exactly what the frame's own
// control runs. The result is null for other kinds of frame and for formats the frame lacks, so
// callers must test it.
QAction* FormatItemAction(TEditorFrame* shownFrame, TFormatItem item)
{
    // isHidden is true only for a frame hidden explicitly; one whose parent window is not on
    // screen yet still counts as shown here.
    if (!shownFrame || shownFrame->isHidden())
        return nullptr;
    // A snippet converts between plain and rich text only.
    if (auto* snippet = dynamic_cast<TTEPhraseFrame*>(shownFrame))
        return item == TFormatItem::Plain ? snippet->PlainAct : item == TFormatItem::RTF ? snippet->RTFAct : nullptr;
    auto* phrase = dynamic_cast<TPhraseFrame*>(shownFrame);
    if (!phrase)
        return nullptr;
    switch (item) {
    case TFormatItem::Plain: return phrase->PlainAct;
    case TFormatItem::RTF: return phrase->RTFAct;
    case TFormatItem::HTML: return phrase->HTMLAct;
    case TFormatItem::Word: return phrase->WordAct;
    // "Image" never did anything.
    case TFormatItem::Image: break;
    }
    return nullptr;
}

// Turning off stores the shortcuts by position and clears them; turning on puts them back by
// position. Both calls must therefore pass the same actions in the same order, and off and on must
// alternate, because a second off would store the already emptied shortcuts.
void TActionHotkeys::Enable(const QList<QAction*>& actions, bool value)
{
    if (!value) {
        fSaved.clear();
        for (QAction* a : actions) {
            fSaved.append(a->shortcut());
            a->setShortcut(QKeySequence());
        }
        return;
    }
    // Nothing has been stored before the first turning off, so turning on then leaves the
    // shortcuts alone: 0 saved is less than 3 actions.
    if (fSaved.size() < actions.size())
        return;
    for (qsizetype i = 0; i < actions.size(); ++i)
        actions[i]->setShortcut(fSaved[i]);
}

} // namespace vdkview

namespace {

// Number 0 bypasses the translator, and an empty translation also gives way to the fallback:
// Caption(8, "Expert Mode") yields "Expert Mode" when text 8 comes back empty.
QString Caption(int textId, const QString& fallback = QString())
{
    const QString text = textId ? Translator().TranslateStr(textId) : QString();
    return text.isEmpty() ? fallback : text;
}

QAction* AddAction(QMenu* menu, const char* name, const QString& text)
{
    QAction* a = menu->addAction(text);
    a->setObjectName(QLatin1String(name));
    return a;
}

// Unlike the overload that takes a ready text, this one also leaves the text's number on the
// action as vdkTag.
QAction* AddAction(QMenu* menu, const char* name, int text)
{
    QAction* a = AddAction(menu, name, Translator().TranslateStr(text));
    a->setProperty("vdkTag", text);
    return a;
}

} // namespace

TEditorViewCommands::TEditorViewCommands(IEditorViewHost& host) : fHost(host) {}

void TEditorViewCommands::Build(QMenu* view, QMenu* format, QMenu* macro, QMenu* insert)
{
    // GutterAct doubles as the mark that the menus are built: a second call adds nothing twice,
    // and while it is null UpdateChecks and UpdatePhrasePopup return at once.
    if (GutterAct || !view || !format || !macro || !insert)
        return;
    fFormat = format;
    fMacro = macro;
    ViewExpertItem = AddAction(view, "ViewExpertItem", Caption(8, QStringLiteral("Expert Mode")));
    ViewExpertItem->setCheckable(true);
    connect(ViewExpertItem, &QAction::triggered, this, [this] { DoSwitchMode(); });
    view->addSeparator();
    GutterAct = AddAction(view, "GutterAct", Caption(195));
    GutterAct->setCheckable(true);
    // The new value is the opposite of the host's, not the action's check mark, which Qt has
    // already flipped by the time triggered arrives.
    connect(GutterAct, &QAction::triggered, this, [this] { fHost.SetGutter(!fHost.Gutter()); });
    CharsAct = AddAction(view, "CharsAct", Caption(197));
    CharsAct->setCheckable(true);
    connect(CharsAct, &QAction::triggered, this, [this] { fHost.SetShowChars(!fHost.ShowChars()); });
    WrapAct = AddAction(view, "WrapAct", Caption(5909));
    WrapAct->setCheckable(true);
    connect(WrapAct, &QAction::triggered, this, [this] { fHost.SetWordWrap(!fHost.WordWrap()); });
    SynAct = AddAction(view, "SynAct", Caption(5910));
    SynAct->setCheckable(true);
    connect(SynAct, &QAction::triggered, this, [this] { fHost.SetSyntaxHighlighting(!fHost.SyntaxHighlighting()); });
    ViewSourceItem = AddAction(view, "ViewSourceItem", 6500);
    ViewSourceItem->setCheckable(true);
    connect(ViewSourceItem, &QAction::triggered, this, [this] {
        // The frame's own command: the source, once shown, takes the focus.
        if (auto* frame = dynamic_cast<TPhraseFrame*>(fHost.ShownFrame()))
            frame->SourceAct->trigger();
    });
    // The document page's picture: fitted to the window or at its own size.
    FitAct = AddAction(view, "FitAct", Caption(5408));
    OneToOneAct = AddAction(view, "OneToOneAct", QStringLiteral("1 : 1"));
    for (QAction* a : {FitAct, OneToOneAct}) {
        a->setCheckable(true);
        // The comparison is made once, while connecting, so fit is true in FitAct's handler and
        // false in OneToOneAct's.
        connect(a, &QAction::triggered, this, [this, fit = a == FitAct] {
            fHost.SetDocumentFit(fit);
            // A click on the entry already checked would uncheck it; setting both marks from the
            // host keeps exactly one of the pair checked.
            UpdateChecks();
        });
    }
    ViewFontItem = view->addMenu(Translator().TranslateStr(6501));
    ViewFontItem->setProperty("vdkTag", 6501);
    ViewFontItem->setObjectName(QStringLiteral("ViewFontItem"));
    FontBiggerAct = AddAction(ViewFontItem, "FontBiggerAct", Caption(213));
    FontBiggerAct->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal));
    FontSmallerAct = AddAction(ViewFontItem, "FontSmallerAct", Caption(214));
    FontSmallerAct->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    FontDefaultAct = AddAction(ViewFontItem, "FontDefaultAct", Caption(215));
    FontDefaultAct->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    connect(FontBiggerAct, &QAction::triggered, this, [this] { StepFont(1); });
    connect(FontSmallerAct, &QAction::triggered, this, [this] { StepFont(-1); });
    connect(FontDefaultAct, &QAction::triggered, this, [this] { StepFont(0); });
    // The gutter, characters, wrap and syntax commands do not refresh the marks themselves, so
    // this brings them up to date each time the menu opens.
    connect(view, &QMenu::aboutToShow, this, [this] { UpdateChecks(); });

    FormatPlainItem = AddAction(format, "FormatPlainItem", Caption(170));
    FormatRTFItem = AddAction(format, "FormatRTFItem", Caption(173));
    FormatHTMLItem = AddAction(format, "FormatHTMLItem", Caption(167));
    FormatWordItem = AddAction(format, "FormatWordItem", Caption(178));
    FormatImageItem = AddAction(format, "FormatImageItem", 6502);
    FormatImageItem->setVisible(false);
    connect(FormatPlainItem, &QAction::triggered, this, [this] { RunFormat(vdkview::TFormatItem::Plain); });
    connect(FormatRTFItem, &QAction::triggered, this, [this] { RunFormat(vdkview::TFormatItem::RTF); });
    connect(FormatHTMLItem, &QAction::triggered, this, [this] { RunFormat(vdkview::TFormatItem::HTML); });
    connect(FormatWordItem, &QAction::triggered, this, [this] { RunFormat(vdkview::TFormatItem::Word); });

    // Owned by this object and not by the menu, so that clearing the macro menu in
    // UpdatePhrasePopup removes the action without deleting it.
    EditMacroAct = new QAction(Caption(539, QStringLiteral("Edit macro")), this);
    EditMacroAct->setObjectName(QStringLiteral("EditMacroAct"));
    connect(EditMacroAct, &QAction::triggered, this, [this] {
        if (auto* frame = dynamic_cast<TPhraseFrame*>(fHost.ShownFrame()))
            frame->EditMacro();
    });
    connect(macro, &QMenu::aboutToShow, this, [this] { MacroItemClick(); });

    insert->addSeparator();
    InsImgItem = AddAction(insert, "InsImgItem", 6503);
    InsLinkItem = AddAction(insert, "InsLinkItem", 6504);
    InsLineItem = AddAction(insert, "InsLineItem", 6505);
    connect(InsImgItem, &QAction::triggered, this, [this] { Insert(0); });
    connect(InsLinkItem, &QAction::triggered, this, [this] { Insert(1); });
    connect(InsLineItem, &QAction::triggered, this, [this] { Insert(2); });
    // Starts from the state without a page or an item. It must come last, since it touches the
    // actions created above.
    UpdatePhrasePopup(255, nullptr);
}

void TEditorViewCommands::UpdateChecks()
{
    if (!GutterAct)
        return;
    // setChecked does not emit triggered, so setting the marks here cannot run the commands.
    ViewExpertItem->setChecked(!fHost.SimpleMode());
    GutterAct->setChecked(fHost.Gutter());
    CharsAct->setChecked(fHost.ShowChars());
    WrapAct->setChecked(fHost.WordWrap());
    SynAct->setChecked(fHost.SyntaxHighlighting());
    FitAct->setChecked(fHost.DocumentFit());
    OneToOneAct->setChecked(!fHost.DocumentFit());
    auto* frame = dynamic_cast<TPhraseFrame*>(fHost.ShownFrame());
    ViewSourceItem->setChecked(frame && frame->ShowHTMLSource());
}

void TEditorViewCommands::UpdatePhrasePopup(int mode, TCustomVdkData* data)
{
    if (!GutterAct)
        return;
    // Insert reads this later to choose the toolbar, so it must match the page now shown.
    fMode = mode;
    const bool editable = data && data->CheckCanChange(false, false);
    const bool snippet = data && data->IsTE();
    // Mode 255 stands for no page and is passed on as -1; a null item counts as neither editable
    // nor a snippet.
    const vdkphrase::TPhraseMenuState s =
        vdkphrase::PhraseMenuState(mode == 255 ? -1 : mode, editable, fHost.ConfigAllowed(), snippet);
    // A submenu's entry in its parent menu belongs to its menuAction; hiding the QMenu itself
    // would leave the entry in place.
    fFormat->menuAction()->setVisible(s.Format);
    FormatPlainItem->setVisible(s.FormatPlain);
    FormatRTFItem->setVisible(s.FormatRTF);
    FormatHTMLItem->setVisible(s.FormatHTML);
    FormatWordItem->setVisible(s.FormatWord);
    FitAct->setVisible(s.ViewWord);
    OneToOneAct->setVisible(s.ViewWord);
    GutterAct->setVisible(s.Gutter);
    CharsAct->setVisible(s.Chars);
    // The phrase text's editors, as the gutter.
    WrapAct->setVisible(s.Gutter);
    SynAct->setVisible(s.Gutter);
    ViewFontItem->menuAction()->setVisible(s.ViewFont);
    ViewSourceItem->setVisible(s.ViewSource);

    auto* frame = dynamic_cast<TPhraseFrame*>(fHost.ShownFrame());
    // Rebuilt on every call, because the handlers added below hold a plain pointer to the frame
    // shown now and would go on calling it after another frame took its place.
    fMacro->clear();
    if (s.Macro && frame) {
        fMacro->addAction(EditMacroAct);
        fMacro->addSeparator();
        // The plain page offers every command; the formatted pages only values and form fields.
        const unsigned kinds = s.MacroKinds == 1 ? 0u : (1u << 0) | (1u << 1) | (1u << 7);
        // With MacroKinds 1 the mask is 0; otherwise bits 0, 1 and 7 are set, which makes 1 + 2 +
        // 128 = 131.
        frame->Host->BuildMacroMenu(
            fMacro, kinds, [frame](int index) { frame->MacroClick(index); },
            [frame](int position) { frame->LDAPClick(position); });
    }
    // Macro commands need a TPhraseFrame to act on, so for any other frame the emptied menu
    // disappears as well.
    fMacro->menuAction()->setVisible(s.Macro && frame);
    InsImgItem->setVisible(s.InsImg);
    InsLinkItem->setVisible(s.InsLink);
    InsLineItem->setVisible(s.InsLine);
    UpdateChecks();
    // Called last, so that a listener finds visibility and check marks already settled.
    if (OnMenusChanged)
        OnMenusChanged();
}

void TEditorViewCommands::RunFormat(vdkview::TFormatItem item)
{
    if (QAction* a = vdkview::FormatItemAction(fHost.ShownFrame(), item))
        a->trigger();
}

// Only the sign of step counts: above zero is bigger, below is smaller, 0 is the default size.
// When the result equals the present size, the host is not called.
void TEditorViewCommands::StepFont(int step)
{
    const int size = vdkphrase::StepFontSize(fHost.PlainFontSize(), step > 0   ? vdkphrase::TFontStep::Bigger
                                                                    : step < 0 ? vdkphrase::TFontStep::Smaller
                                                                               : vdkphrase::TFontStep::Default);
    if (size != fHost.PlainFontSize())
        fHost.SetPlainFontSize(size);
}

// Runs as the macro menu opens, because whether the cursor stands in a macro can change without
// any call to UpdatePhrasePopup.
void TEditorViewCommands::MacroItemClick()
{
    auto* frame = dynamic_cast<TPhraseFrame*>(fHost.ShownFrame());
    EditMacroAct->setVisible(frame && frame->curData && frame->curData->CheckCanChange(false, false)
                             && frame->IsInMacro());
}

// Picks the toolbar from the frame and the remembered mode: 1 gives the RTF bar, 3 the HTML bar,
// the latter for a phrase frame only. A snippet in mode 3 therefore has no bar and nothing is
// inserted.
void TEditorViewCommands::Insert(int which)
{
    TFormatToolBar* bar = nullptr;
    if (auto* frame = dynamic_cast<TPhraseFrame*>(fHost.ShownFrame()))
        bar = fMode == 1 ? frame->RTFToolBar : fMode == 3 ? frame->HTMLToolBar : nullptr;
    else if (auto* snippet = dynamic_cast<TTEPhraseFrame*>(fHost.ShownFrame()))
        bar = fMode == 1 ? snippet->RTFToolBar : nullptr;
    if (!bar)
        return;
    switch (which) {
    case 0: bar->InsertPicture(); break;
    case 1: bar->InsertLink(); break;
    default: bar->InsertLine(); break;
    }
}

// One fixed list serves both directions, which gives Enable the same order when it saves and when
// it restores.
void TEditorViewCommands::EnableActionHotkeys(bool value)
{
    if (FontBiggerAct)
        fHotkeys.Enable({FontBiggerAct, FontSmallerAct, FontDefaultAct}, value);
}

// Asks only on the way from simple to expert mode, and only while hint 4 is enabled; the way back
// is immediate.
void TEditorViewCommands::DoSwitchMode()
{
    if (fHost.SimpleMode() && IsHintEnabled(4)) {
        const TCheckBoxResult r = ShowCheckBoxMessage(
            fHost.Window(), Translator().TranslateStr(840), Translator().TranslateStr(898),
            Translator().GetCaption(830), vdkdlg::YesNo, vdkdlg::dbNo, false);
        // Stored before the answer is examined, so ticking the box counts even when the user says
        // no.
        DialogState().HintFlags[4] = !r.Checked;
        if (r.ModalResult != vdkdlg::mrYes) {
            // The click has already checked ViewExpertItem; after a refusal the mode is still
            // simple, and this takes the mark off again.
            UpdateChecks();
            return;
        }
    }
    fHost.SetSimpleMode(!fHost.SimpleMode());
    UpdateChecks();
}
