/*
 * Connects the notification-area icon to the program: mouse and balloon events arrive through the
 * callbacks of TTrayIconEx, TrayMouseUpAction and BalloonClickAction choose the action, and the
 * result leaves as a call to ITrayHost. The constructor builds the command menu and wires the
 * callbacks, but the state image and hint are not worked out until ShowTrayIcon sets fPutUp. fApp
 * and fTitle are refreshed when the command menu is about to open and read again by its click
 * handlers. fBalloonKind and fBalloonText carry a balloon's meaning to its click. Two timers defer
 * work: one retries a missing tray, the other delays the phrase menu.
 */
#include "shell/VdkTray.h"

#include "controls/DialogRules.h"
#include "controls/ExMenuItem.h"
#include "controls/FormTranslator.h"
#include "controls/ExPopupMenu.h"
#include "core/Logger.h"
#include "core/Translator.h"
#include "data/CustomVdkData.h"
#include "data/PopupLayout.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QTimer>

using namespace vdktray;

namespace {

QString Text(int number)
{
    return Translator().TranslateStr(number);
}

// Images of the command menu: edit, pause, play, block, exit.
enum { imEdit, imPause, imPlay, imBlock, imExit };

// Paints on a transparent 32 by 32 pixmap: a rounded square in the fill colour, inset by one
// pixel, then a stroke in the mark colour from (9.5, 9) down to (16, 23.5) and up to (22.5, 9).
QIcon DrawStateIcon(const QColor& fill, const QColor& mark)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(fill);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(1, 1, 30, 30, 6, 6);
    // Stroked, not typeset: drawing a letter would load the font database at start-up.
    p.setPen(QPen(mark, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPointF v[] = {{9.5, 9}, {16, 23.5}, {22.5, 9}};
    p.drawPolyline(v, 3);
    return QIcon(pm);
}

} // namespace

// A position in this list is the index that UpdateTrayIcon gets from TrayIconIndex, so the order
// must stay in step with that function. Positions 0 and 1 hold copies of one icon and share its
// cache key.
QList<QIcon> DrawTrayIcons()
{
    const QIcon normal = DrawStateIcon(QColor(0x2e, 0x6d, 0xb4), Qt::white);
    return {normal, normal, DrawStateIcon(QColor(0x9a, 0x9a, 0x9a), QColor(0xee, 0xee, 0xee)),
            DrawStateIcon(QColor(0xe0, 0x8a, 0x1e), Qt::white)};
}

TVdkTray::TVdkTray(std::unique_ptr<TTrayBackend> backend, ITrayHost& host, QObject* parent)
    : QObject(parent)
    , fHost(host)
    , fTrayIcon(std::make_unique<TTrayIconEx>(std::move(backend)))
    , fRightPopup(new QMenu)
    , fTrayPopup(std::make_unique<TExPopupMenu>())
    , fTrayTimer(new QTimer(this))
    , fPhraseMenuTimer(new QTimer(this))
{
    fRightPopup->setObjectName(QStringLiteral("TrayRightPopup"));

    QAction* a = AddItem("DisAlAppMenu", 684, -1);
    a->setCheckable(true);
    // The check mark means switched off, the reverse of the host's flag: checking the row passes
    // false. fApp and fTitle are read at the time of the click and hold what UpdateTrayRightItems
    // last stored.
    connect(a, &QAction::triggered, this, [this](bool checked) { fHost.SetAutoLearnInApp(fApp, fTitle, !checked); });
    a = AddItem("DisAtextAppMenu", 687, -1);
    a->setCheckable(true);
    connect(a, &QAction::triggered, this, [this](bool checked) { fHost.SetAutotextsInApp(fApp, fTitle, !checked); });
    a = AddItem("ActivateMenu", 2710, imPause);
    connect(a, &QAction::triggered, this, [this] {
        fHost.SetIsDisabled(!fHost.IsDisabled());
        UpdateTrayIcon();
    });
    fRuleSeparator = fRightPopup->addSeparator();
    a = AddItem("NoPhraseInAppMenu", 685, -1);
    a->setCheckable(true);
    connect(a, &QAction::triggered, this, [this](bool checked) { fHost.SetPhraseInApp(fApp, fTitle, !checked); });
    a = AddItem("NoSugInMenu", 686, -1);
    connect(a, &QAction::triggered, this, [this] { fHost.RemoveLastSuggestion(); });
    fRightPopup->addSeparator();
    a = AddItem("EditPhrasesMenu", 711, imEdit);
    connect(a, &QAction::triggered, this, [this] { fHost.EditPhrases(); });
    a = AddItem("SettingsMenu", 715, -1);
    connect(a, &QAction::triggered, this, [this] { fHost.OpenSettings(-1, -1); });
    // The main window has no menu of its own while it is hidden, so the about
    // box is reached from here.
    a = AddItem("AboutMenu", 599, -1);
    connect(a, &QAction::triggered, this, [this] { fHost.About(); });
    a = AddItem("CloseMenu", 714, imExit);
    connect(a, &QAction::triggered, this, [this] {
        Log(QStringLiteral("Tray menu: exit"));
        fHost.Close();
    });
    // Qt emits aboutToShow just before the menu appears, so the rows are brought up to date for
    // the current target at each opening.
    connect(fRightPopup, &QMenu::aboutToShow, this, [this] { TrayRightPopupPopup(); });
    // Has to follow the AddItem calls, because the rows start with empty text and are looked up by
    // object name.
    TranslateMenus();

    fTrayIcon->SetIcons(DrawTrayIcons());
    fTrayIcon->SetIcon(fTrayIcon->Icons().first());
    fTrayIcon->BalloonTimeout = 2000;
    fTrayIcon->BalloonFlags = TBalloonFlags::bfUser;
    fTrayIcon->BalloonIcon = fTrayIcon->Icons().first();
    fTrayIcon->PopupMenu = fRightPopup;
    fTrayIcon->OnBalloonClick = [this] { TrayIconBalloonClick(); };
    fTrayIcon->OnDblClick = [this] { TrayIconDblClick(); };
    fTrayIcon->OnMouseUp = [this](Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
        TrayIconMouseUp(button, shift, x, y);
    };

    fTrayPopup->setObjectName(QStringLiteral("TrayPopup"));
    fTrayPopup->OnPopup = [this](TExPopupMenu*) { fHost.ResetPopupState(); };
    fTrayPopup->OnHide = [this](TExPopupMenu* menu, THideReason) { fHost.PhraseMenuHidden(menu->MaxCaptionLength()); };

    // The timer is only set up here; ShowTrayIcon starts it when it finds no tray.
    fTrayTimer->setInterval(1000);
    connect(fTrayTimer, &QTimer::timeout, this, [this] { TrayTimerTimer(); });
    fPhraseMenuTimer->setSingleShot(true);
    connect(fPhraseMenuTimer, &QTimer::timeout, this, [this] { PhraseMenuTimerTimer(); });
}

TVdkTray::~TVdkTray()
{
    fTrayTimer->stop();
    // An exception that left the destructor would end the program, so a failure to hide the icon
    // is swallowed.
    try {
        fTrayIcon->SetVisible(false);
    } catch (const std::exception&) {
        // the icon goes with the process
    }
    // The menu was created without a parent, unlike the two timers, so it is deleted by hand. Its
    // actions are its children and go with it.
    delete fRightPopup;
}

// The name is the key by which later code finds the row, so renaming one means changing its
// lookups too. The tag is the number of the row's text, and the image is an index into the im
// constants, with -1 for a row without one.
QAction* TVdkTray::AddItem(const char* name, int tag, int image)
{
    auto* action = fRightPopup->addAction(QString());
    action->setObjectName(QString::fromLatin1(name));
    action->setProperty("vdkTag", tag);
    action->setProperty("vdkImage", image);
    return action;
}

QIcon TVdkTray::PopupImage(int image) const
{
    // value() gives a null icon for an index outside the list, which covers both -1 and a list
    // that is still empty.
    return fPopupImages.value(image);
}

void TVdkTray::Log(const QString& text)
{
    fHost.Log(text, TLogger::UI, true);
}

void TVdkTray::TranslateMenus()
{
    // The general translation runs first, because the texts set below replace what it leaves.
    // ActivateMenu needs this most: its text depends on whether expansion is disabled, not on its
    // tag alone.
    TranslateForm(fRightPopup);
    const bool off = fHost.IsDisabled();
    if (QAction* activate = fRightPopup->findChild<QAction*>(QStringLiteral("ActivateMenu")))
        activate->setText(Text(off ? 2711 : 2710));
    for (const char* name : {"EditPhrasesMenu", "SettingsMenu", "CloseMenu"})
        if (QAction* a = fRightPopup->findChild<QAction*>(QString::fromLatin1(name)))
            a->setText(Text(a->property("vdkTag").toInt()));
}

bool TVdkTray::Available() const
{
    return fTrayIcon->Backend().IsAvailable();
}

bool TVdkTray::ShowTrayIcon()
{
    // Set before the first update, which would otherwise return at once.
    fPutUp = true;
    UpdateTrayIcon();
    try {
        fTrayIcon->SetVisible(false);
    } catch (const std::exception&) {
        // a failed removal does not stop the icon from being shown again
    }
    fTrayIcon->SetVisible(true);
    // The second update is needed because showing the icon puts the default image back.
    UpdateTrayIcon();
    if (Available() && fTrayIcon->Backend().Geometry().isValid()) {
        const QRect r = fTrayIcon->Backend().Geometry();
        Log(QStringLiteral("Tray icon shown (%1x%2)").arg(r.width()).arg(r.height()));
    }
    if (Available())
        return true;
    try {
        fTrayIcon->SetVisible(false);
    } catch (const std::exception&) {
    }
    // With no tray the icon is hidden again and the timer takes over; the caller gets false but
    // need not try again itself.
    fTrayTimer->start();
    return false;
}

void TVdkTray::TrayTimerTimer()
{
    // The timer repeats, so it is stopped during the attempt and started again only if there is
    // still no tray. With the interval of 1000 ms, a tray that appears 2.5 seconds after the start
    // is found at the third tick.
    fTrayTimer->stop();
    try {
        fTrayIcon->SetVisible(false);
    } catch (const std::exception&) {
    }
    if (Available()) {
        fTrayIcon->SetVisible(true);
        UpdateTrayIcon();
        Log(QStringLiteral("Tray icon shown after a retry"));
        return;
    }
    fTrayTimer->start();
}

void TVdkTray::UpdateTrayIcon()
{
    if (!fPutUp)
        return;
    const TTrayIconState state = fHost.IconState();
    const int index = TrayIconIndex(state);
    // Showing the icon puts its default image up: the state's image goes back then too.
    if (index == fTrayIcon->IconIndex() && fTrayIcon->CurrentIcon().cacheKey() != fTrayIcon->Icons().value(index).cacheKey())
        fTrayIcon->SetIconIndex(-1);
    // When the index is unchanged but another image is showing, the step through -1 above makes
    // this a real change: 2 goes to -1 and back to 2, and the state's image returns.
    fTrayIcon->SetIconIndex(index);
    fTrayIcon->SetHint(fHost.StatusText());
}

void TVdkTray::TrayIconMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    TTrayClickState s;
    s.IsTmpDisabled = !fActive || fHost.IconState().IsTmpDisabled;
    // Leaves before the paste is touched, so a click on an icon that is held off does not cancel a
    // running paste.
    if (s.IsTmpDisabled)
        return;
    // Applies to any mouse button and comes before the action is chosen, so even a click that
    // leads to no action stops the paste.
    if (fHost.IsPasting())
        fHost.CancelPaste();
    s.Shift = shift.testFlag(Qt::ShiftModifier);
    s.Ctrl = shift.testFlag(Qt::ControlModifier);
    s.Alt = shift.testFlag(Qt::AltModifier);
    s.LeftButton = button == Qt::LeftButton;
    s.AutoLearnActive = fHost.HasAutoLearn() && fHost.AutoLearnActive();
    s.AllFilesReadOnly = fHost.AllFilesReadOnly();
    s.Busy = fHost.UiBusy();
    const TTrayClick action = TrayMouseUpAction(s);
    if (action == TTrayClick::AutoLearnSettings || action == TTrayClick::SettingsHelp12
        || action == TTrayClick::Settings)
        fBalloonKind = 0; // the balloon's item is forgotten
    switch (action) {
    case TTrayClick::AutoLearnSettings:
        fHost.OpenALSettings();
        break;
    case TTrayClick::SettingsHelp12:
        fHost.OpenSettings(12, -1);
        break;
    case TTrayClick::ToggleExpansion:
        fHost.SetIsDisabled(!fHost.IsDisabled());
        UpdateTrayIcon();
        // The row for switching expansion on or off has a text that depends on the state, so it is
        // renewed along with the icon.
        TranslateMenus();
        break;
    case TTrayClick::EditPhrases:
        fHost.EditPhrases();
        break;
    case TTrayClick::Settings:
        fHost.OpenSettings(-1, -1);
        break;
    case TTrayClick::RaiseActiveForm:
        fHost.RaiseActiveForm();
        break;
    case TTrayClick::PhraseMenu:
        // The position is kept because the menu opens later, when the pointer may have moved. A
        // further start replaces a pending one, so at most one menu is waiting.
        fPhraseMenuAt = QPoint(x, y);
        fPhraseMenuTimer->start(QApplication::doubleClickInterval());
        break;
    default:
        break;
    }
}

void TVdkTray::TrayIconDblClick()
{
    // Stopped before fActive is looked at, so a waiting phrase menu is dropped even when the main
    // window is not opened.
    fPhraseMenuTimer->stop();
    if (fActive)
        fHost.OpenMain();
}

void TVdkTray::PhraseMenuTimerTimer()
{
    // SetActive does not stop this timer, so the flag is checked again here. The phrase list is
    // also fetched now, not at the click.
    if (fActive)
        ShowTrayPopupAt(fPhraseMenuAt.x(), fPhraseMenuAt.y(), fHost.PopupFirstLevel());
}

void TVdkTray::SetActive(bool active)
{
    fActive = active;
    fTrayIcon->PopupMenu = active ? fRightPopup : nullptr;
}

// Rebuilds the whole phrase menu under the same root item at each call, then offers it to the host
// to show at the given point.
void TVdkTray::ShowTrayPopupAt(int x, int y, const QList<TCustomVdkData*>& list)
{
    TExMenuItem* root = fTrayPopup->Items();
    // Rows added with StaticAdd have a clearing call of their own; both are needed, or the entry
    // for a new phrase would pile up from one opening to the next.
    root->Clear();
    root->StaticClear();
    root->Data = nullptr;
    // The rows carry their captions in the description column of the column layout.
    fTrayPopup->SetCapIndex(vdkdata::PopupColumns().DescColumn);
    // The list is walked backwards because each row is inserted with no row before it, at the
    // front. For A, B, C the inserts are C, B, A, and the menu reads A, B, C. Null entries and
    // those that give no menu item are skipped.
    for (auto it = list.crbegin(); it != list.crend(); ++it) {
        TCustomVdkData* data = *it;
        TExMenuItem* item = data ? data->GenMenuItem(false) : nullptr;
        if (!item)
            continue;
        data->UpdatePopupItem(item, false);
        if (data->IsFolder())
            fHost.FillFolderMenu(data, item);
        root->InsertAfter(nullptr, item);
    }
    if (fHost.CanAddPhrase()) {
        auto* entry = new TExMenuItem;
        entry->SetCaption(vdkdata::PopupColumns().DescColumn, Text(713));
        const int hotkeyColumn = vdkdata::PopupColumns().HotkeyColumn;
        // A negative column means the layout has no place for the hotkey. Otherwise a key such as
        // F5 is shown as (F5), and an empty one leaves the cell empty rather than showing bare
        // brackets.
        if (hotkeyColumn >= 0) {
            const QString key = fHost.NewPhraseHotkeyText();
            entry->SetCaption(hotkeyColumn, key.isEmpty() ? QString() : QLatin1Char('(') + key + QLatin1Char(')'));
        }
        entry->OnClick = [this](TExMenuItem*) { fHost.NewPhraseFromClipboard(); };
        root->StaticAdd(entry);
    }
    Log(QStringLiteral("Tray phrase menu: %1 entries").arg(root->ChildCount()));
    // The host has the first say in how the menu is shown; the tray's own popup opens only when it
    // answers false.
    if (!fHost.ShowPhraseMenu(root, QPoint(x, y)))
        fTrayPopup->Popup(x, y);
}

void TVdkTray::TrayRightPopupPopup()
{
    if (fPopupImages.isEmpty()) {
        QStyle* style = QApplication::style();
        // The order must match the im constants, since PopupImage looks icons up by position. The
        // list is filled once, and the loop below then gives pictures to rows that name an image
        // and have no icon yet.
        fPopupImages = {style->standardIcon(QStyle::SP_FileDialogContentsView),
                        style->standardIcon(QStyle::SP_MediaPause), style->standardIcon(QStyle::SP_MediaPlay),
                        style->standardIcon(QStyle::SP_BrowserStop), style->standardIcon(QStyle::SP_DialogCloseButton)};
        for (QAction* action : fRightPopup->actions())
            if (const int image = action->property("vdkImage").toInt(); image >= 0 && action->icon().isNull())
                action->setIcon(PopupImage(image));
    }
    // Comes after the images are loaded, because it sets several row icons through PopupImage.
    UpdateTrayRightItems();
    Log(QStringLiteral("Tray command menu opened"));
}

// Asks the host for the current target and sets the visibility, check marks, images and texts of
// the rows that depend on it. The rows are used without a null check, so the names here must match
// those given to AddItem.
void TVdkTray::UpdateTrayRightItems()
{
    QString name;
    // Cleared first so that a target from an earlier opening cannot linger if the host fills in
    // nothing.
    fApp.clear();
    fTitle.clear();
    fHost.CurrentTarget(fApp, fTitle, name);
    name = ShortMenuName(name);
    const auto item = [this](const char* n) { return fRightPopup->findChild<QAction*>(QString::fromLatin1(n)); };

    QAction* al = item("DisAlAppMenu");
    const bool alKnown = fHost.HasAutoLearn() && !fApp.isEmpty();
    al->setVisible(alKnown);
    // An unknown application leaves the row hidden and unchecked, which matters below, where the
    // suggestion row tests this check mark.
    al->setChecked(alKnown && !fHost.AutoLearnActiveInApp(fApp, fTitle));
    al->setIcon(al->isChecked() ? QIcon() : PopupImage(imBlock));
    al->setText(vdkctl::FormatText(Text(684), {name}));

    QAction* at = item("DisAtextAppMenu");
    const bool atKnown = !fApp.isEmpty();
    at->setVisible(atKnown);
    at->setChecked(atKnown && !fHost.AppGloballyAllowed(fApp, fTitle));
    at->setIcon(at->isChecked() ? QIcon() : PopupImage(imBlock));
    at->setText(vdkctl::FormatText(Text(687), {name}));

    const bool off = fHost.IsDisabled();
    QAction* activate = item("ActivateMenu");
    activate->setIcon(PopupImage(off ? imPlay : imPause));
    activate->setText(Text(off ? 2711 : 2710));

    QAction* phrase = item("NoPhraseInAppMenu");
    QString description;
    bool canChange = false, canPaste = true;
    const bool remembered = fHost.RememberedPhrase(description, canChange, canPaste, fApp, fTitle);
    // The phrase row shows only while autotexts are allowed in the application, and only for a
    // remembered phrase that can be changed and has a description.
    phrase->setVisible(!at->isChecked() && remembered && canChange && !description.isEmpty());
    phrase->setChecked(!canPaste);
    phrase->setText(vdkctl::FormatText(Text(685), {ShortMenuName(description), name}));

    QAction* sug = item("NoSugInMenu");
    const QString suggestion = fHost.HasAutoLearn() ? fHost.LastSuggestion() : QString();
    sug->setVisible(!al->isChecked() && !suggestion.isEmpty());
    sug->setText(vdkctl::FormatText(Text(686), {ShortMenuName(suggestion)}));
    // Not every menu collapses separators (the desktop may draw it): the group's
    // separator shows only with a row of the group.
    fRuleSeparator->setVisible(phrase->isVisible() || sug->isVisible());

    item("AboutMenu")->setVisible(fHost.HasAbout());
}

void TVdkTray::ShowBalloon(const QString& text, int kind, int timeoutMs)
{
    ShowBalloon(text, kind, timeoutMs, QString(), text);
}

void TVdkTray::ShowBalloon(const QString& text, int kind, int timeoutMs, const QString& title,
                           const QString& clickText)
{
    // A balloon turned away here or by the caret test below leaves the kind and text of the
    // previous one in place.
    if (!DoBubbles || text.isEmpty() || !fTrayIcon->Visible())
        return;
    if (fHost.CaretNearTray()) {
        Log(QStringLiteral("Bubble ignored -> caret near rect"));
        return;
    }
    // Stored before the balloon goes up, so that a click on it finds its own kind and text.
    fBalloonKind = kind;
    fBalloonText = clickText;
    fTrayIcon->SetBalloonTitle(title.isEmpty() ? QApplication::applicationDisplayName() : title);
    fTrayIcon->SetBalloonHint(text);
    fTrayIcon->BalloonTimeout = timeoutMs;
    fTrayIcon->ShowBalloonHint();
}

void TVdkTray::ShowNotice(const QString& text, int timeoutMs)
{
    // With a visible icon the notice takes the normal path as kind 0; without one it goes straight
    // to the backend, under the same conditions for bubbles, empty text and the caret.
    if (fTrayIcon->Visible()) {
        ShowBalloon(text, 0, timeoutMs);
        return;
    }
    if (!DoBubbles || text.isEmpty() || fHost.CaretNearTray())
        return;
    fBalloonKind = 0;
    fBalloonText = text;
    fTrayIcon->Backend().ShowBalloon(QApplication::applicationDisplayName(), text, TBalloonFlags::bfInfo, QIcon(),
                                     timeoutMs);
}

void TVdkTray::TrayIconBalloonClick()
{
    // The balloon is cleared first, whatever its kind.
    fTrayIcon->SetBalloonTitle(QString());
    fTrayIcon->SetBalloonHint(QString());
    fTrayIcon->Backend().HideBalloon();
    // Copied to locals because a host call below may show another balloon, which would overwrite
    // both fields.
    const int kind = fBalloonKind;
    const QString text = fBalloonText;
    const TBalloonClickAction action = BalloonClickAction(kind, BalloonHelp);
    using B = TBalloonClick;
    switch (action.Action) {
    case B::Nothing:
        return;
    case B::SettingsHelp:
        fHost.OpenSettings(action.HelpBalloon, -1);
        return;
    case B::ShowMain:
        fHost.OpenMain();
        return;
    case B::OpenStats:
        fHost.OpenStats();
        return;
    case B::DictionarySettings:
        fHost.OpenALDictSettings();
        return;
    case B::EditFromTray:
        fHost.EditPhrases();
        return;
    default:
        // Kinds without a case of their own go to the host together with the click text, which may
        // differ from the text shown.
        fHost.BalloonAction(kind, text);
        return;
    }
}
