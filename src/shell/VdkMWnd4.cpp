/*
 * Holds the main window and leads the program from its start to its end. FormCreate settles
 * folders and options, installs the keyboard hook, loads the configuration and the library, shows
 * the tray or the window and starts a timer for the rest. The widgets are built at the first
 * showing, so code that may run earlier checks their pointers. CloseProgram merely asks the host
 * to quit; the saves and the clean-up are in FormDestroy, which the destructor calls. Once
 * fAppClosing is set, session, drive and process messages are turned away.
 */
#include "shell/VdkMWnd4.h"

#include "controls/About.h"
#include "controls/Balloons.h"
#include "controls/DialogService.h"
#include "controls/ExPopupMenu.h"
#include "controls/FormTranslator.h"
#include "controls/HelpButton.h"
#include "controls/VdkDialogs.h"
#include "core/Accounts.h"
#include "core/Exception.h"
#include "core/Logger.h"
#include "core/ProgramFolders.h"
#include "core/Translator.h"
#include "core/Versions.h"
#include "lang/LangTexts.h"
#include "shell/StepSequence.h"
#include "shell/SystemEvents.h"
#include "shell/UserManual.h"
#include "platform/ShellLauncher.h"
#include "platform/WindowPrograms.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSplitter>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QStatusBar>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {

// Keeps expansion off while start-up runs, and gives it back on every way out.
class TExpansionHold {
public:
    explicit TExpansionHold(IShellHost& host)
        : fHost(host)
    {
        fHost.SetExpansionEnabled(false);
    }
    // Runs on each return and also on an exception. It passes true whatever the state was before
    // the hold, since that state is not remembered.
    ~TExpansionHold() { fHost.SetExpansionEnabled(true); }

private:
    IShellHost& fHost;
};

} // namespace

// The window as the commands of other processes see it.
class TvdkMWnd4::TCommandWindow : public IShellCommandWindow {
public:
    explicit TCommandWindow(TvdkMWnd4& window) : fWindow(window) {}
    void Log(const QString& text, int category, bool stamp) override { fWindow.DoLog(text, category, stamp); }
    void OpenMain() override { fWindow.OpenMain(); }
    // "-shutdown" from a later start: the user's own request, so a debug run
    // still offers its log; only a signal or the session's end asks nothing.
    void Close() override { fWindow.CloseProgram(); }
    bool SettingsLocked() override { return fWindow.Settings().doNoSettings(); }
    void NotAvailable(const QString& what) override { fWindow.NotAvailable(what); }
    void ShowInformation(const QString& text) override
    {
        DialogService().MessageBox(&fWindow, text, AppTitle(), vdkdlg::MB_OK | vdkdlg::MB_ICONINFORMATION);
    }

private:
    TvdkMWnd4& fWindow;
};

// fConfig is built from *fSettings and fCommands from *fCommandWindow, so the class must declare
// each after the member it needs: members are initialised in the order of their declaration, not
// of this list. No widget is made here.
TvdkMWnd4::TvdkMWnd4(IShellHost& host, IMainWindowHost& windowHost, QWidget* parent)
    : QMainWindow(parent)
    , fHost(host)
    , fWindowHost(windowHost)
    , fSettings(std::make_unique<TVdkSettings>())
    , fConfig(std::make_unique<TConfigFile>(*fSettings))
    , fCommandWindow(std::make_unique<TCommandWindow>(*this))
    , fCommands(fHost, *fCommandWindow, this)
{
    setObjectName(QStringLiteral("vdkMWnd4"));
}

void TvdkMWnd4::setVisible(bool visible)
{
    // The layout has to exist before PlaceWindow sets sizes on the panels and the splitter.
    if (visible)
        EnsureLayout();
    // Placing and storing happen only when the visibility really changes. The place is stored
    // before the base class hides the window, while the geometry still tells where the user left
    // it.
    if (visible && !isVisible())
        PlaceWindow();
    else if (!visible && isVisible())
        StoreWindowPlace();
    QMainWindow::setVisible(visible);
    // Open, the editor holds expansion back: the tray's icon and hint say so.
    UpdateTrayIcon();
}

void TvdkMWnd4::PlaceWindow()
{
    const double scale = logicalDpiX() / 96.0;
    // The controls' own needs count beside the fixed limits: texts differ in width by font and language.
    Panel1->setMinimumWidth(std::max(qRound(vdkstatus::MinLeftWidth * scale), Panel1->minimumSizeHint().width()));
    Panel2->setMinimumWidth(std::max(qRound(vdkstatus::MinRestWidth * scale), Panel2->minimumSizeHint().width()));
    setMinimumSize(minimumSize().expandedTo(minimumSizeHint()));
    const QScreen* where = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect desktop = where ? where->availableVirtualGeometry() : QRect();
    QRect bounds = fSettings->MainWindowBounds(desktop, scale, geometry());
    // Growing to the minimum size can push the window over the right edge of the desktop, so the
    // shift below has to come after it.
    bounds.setSize(bounds.size().expandedTo(minimumSize()));
    // On a desktop from 0 to 1919 a window 1000 wide moves back until its right edge is 1919. One
    // 2200 wide gets max(1919, 2199) = 2199, which keeps its left edge at 0 and lets it run out on
    // the right.
    if (desktop.isValid() && bounds.right() > desktop.right())
        bounds.moveRight(std::max(desktop.right(), desktop.left() + bounds.width() - 1));
    setGeometry(bounds);
    ApplySplitter(bounds.width());
    setWindowState(fSettings->doMaximize() ? (windowState() | Qt::WindowMaximized)
                                           : (windowState() & ~Qt::WindowMaximized));
}

// The tree keeps its share of the width, as far as both panels' least widths allow.
void TvdkMWnd4::ApplySplitter(int windowWidth)
{
    // std::clamp needs an upper bound that is not below the lower one, hence the inner max. With
    // least widths of 200 and 400, a window of 1000 allows the tree 200 to 600, and one of 500
    // leaves it exactly 200.
    const int tree = std::clamp(fSettings->TreePanelWidth(windowWidth, logicalDpiX() / 96.0), Panel1->minimumWidth(),
                                std::max(Panel1->minimumWidth(), windowWidth - Panel2->minimumWidth()));
    // setSizes does not emit splitterMoved, so fitting the panels to a new width does not
    // overwrite the share the user chose.
    Splitter1->setSizes({tree, windowWidth - tree});
}

void TvdkMWnd4::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // A change of height alone leaves the panels as they are. Resize events can also arrive before
    // the layout is built, when there is no splitter yet.
    if (Splitter1 && event->size().width() != event->oldSize().width())
        ApplySplitter(event->size().width());
}

void TvdkMWnd4::StoreWindowPlace()
{
    // The geometry of a maximised window is that of the screen; the normal one is stored beside
    // the flag, so that there is still a size to go back to.
    const QRect bounds = isMaximized() ? normalGeometry() : geometry();
    fSettings->SetdoMaximize(isMaximized());
    fSettings->SetMainLeft(bounds.left());
    fSettings->SetMainTop(bounds.top());
    fSettings->SetMainWidth(bounds.width());
    fSettings->SetMainHeight(bounds.height());
}

void TvdkMWnd4::EnsureLayout()
{
    // Splitter1 doubles as the mark that the layout is built, so a repeated call does nothing. The
    // translation comes after both builders, when the panels and menus it is to reach exist.
    if (Splitter1)
        return;
    BuildLayout();
    BuildShellMenus();
    TranslateForm(this);
    UpdateStatusBar();
}

// After the editor's menus: Tools and Help close the bar.
void TvdkMWnd4::BuildShellMenus()
{
    const auto text = [](int number) { return Translator().TranslateStr(number); };
    const auto item = [this](QMenu* menu, const char* name, int tag, const QString& caption) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        action->setProperty("vdkTag", tag);
        return action;
    };
    ToolsMenu = menuBar()->addMenu(text(3900));
    ToolsMenu->setObjectName(QStringLiteral("ToolsMenu"));
    // The options as the tray menu opens them: a desktop without a tray has only this door.
    QAction* options = item(ToolsMenu, "SettingsItem", 715, text(715));
    options->setMenuRole(QAction::PreferencesRole);
    connect(options, &QAction::triggered, this, [this] { OpenSettings(-1, -1); });
    connect(item(ToolsMenu, "ShowConfigItem", 3902, text(3902)), &QAction::triggered, this,
            [this] { ShowConfigItemClick(); });
    // The statistics window, while statistics are counted.
    QAction* stats = item(ToolsMenu, "StatsAct", 501, text(501));
    connect(stats, &QAction::triggered, this, [this] { OpenStats(); });
    // Worked out now and again at each opening of the menu, because the statistics setting can
    // change while the window lives.
    const auto showStats = [this, stats] { stats->setVisible(fSettings->DoStatistics() && !fSettings->doNoSettings()); };
    showStats();
    connect(ToolsMenu, &QMenu::aboutToShow, this, showStats);
    QAction* log = item(ToolsMenu, "LogItem", 3903, text(3903));
    // Unlike the statistics item, this one and the test item are set just once: they depend on
    // fOptions, which FormCreate fills from the command line before the menus are built.
    log->setVisible(fOptions.doDebug);
    connect(log, &QAction::triggered, this, [this] { LogItemClick(); });
    QAction* test = item(ToolsMenu, "Test1", 3904, text(3904));
    test->setVisible(fOptions.doHidden);
    connect(test, &QAction::triggered, this, [this] { Test1Click(); });

    HelpMenu = menuBar()->addMenu(text(3901));
    HelpMenu->setObjectName(QStringLiteral("HelpMenu"));
    QAction* manual = item(HelpMenu, "HelpItem", 3905, text(3905));
    manual->setShortcut(QKeySequence::HelpContents);
    // The program has no site of its own: these pages show once an address is configured.
    QAction* forum = item(HelpMenu, "Supportforum1", 5911, text(5911));
    connect(forum, &QAction::triggered, this, [this] { OpenWebPage(fSettings->SupportForumUrl()); });
    QAction* phrases = item(HelpMenu, "Downloadphrases1", 5912, text(5912));
    connect(phrases, &QAction::triggered, this, [this] {
        QString site = fSettings->PhraseDownloadUrl().trimmed();
        // The configured address may end in a slash or not; both forms lead to the same page, with
        // "docs9/", the language's ID and "/phrases.php" after it.
        if (!site.endsWith(u'/'))
            site += u'/';
        OpenWebPage(site + QStringLiteral("docs9/") + Translator().CurLanguageIDStr() + QStringLiteral("/phrases.php"));
    });
    const auto showLinks = [this, forum, phrases] {
        forum->setVisible(!fSettings->SupportForumUrl().trimmed().isEmpty());
        phrases->setVisible(!fSettings->PhraseDownloadUrl().trimmed().isEmpty());
    };
    showLinks();
    connect(HelpMenu, &QMenu::aboutToShow, this, showLinks);
    connect(manual, &QAction::triggered, this,
            [this] { ShowHelp(HelpTopic && isVisible() ? HelpTopic() : QStringLiteral("index")); });
    HelpMenu->addSeparator();
    connect(item(HelpMenu, "About1", 599, text(599)), &QAction::triggered, this, [this] { About1Click(); });
}

void TvdkMWnd4::ShowHelp(const QString& keyword)
{
    DoLog(QStringLiteral("Help: ") + keyword, TLogger::UI, true);
    QString failure;
    if (!vdkhelp::OpenHelp(keyword, fExeFolder, fPaths.ProgramTempFolder, failure))
        DialogService().MessageBox(this, failure, AppTitle(), vdkdlg::MB_OK | vdkdlg::MB_ICONWARNING);
}

void TvdkMWnd4::ShowConfigItemClick()
{
    const QString file = fConfig->ShownFileName();
    if (file.isEmpty())
        return;
    vdk::TShellLauncher* launcher = vdk::ShellLauncher();
    if (!launcher)
        return;
    const vdk::TLaunchResult result = launcher->OpenDocument(file);
    if (result.Code != vdk::scOk)
        DoLog(QStringLiteral("Show configuration file: ") + result.Detail, TLogger::General, true);
}

// A failure goes to the log alone and no box is shown. A blank address or a desktop without a
// launcher ends the call quietly.
void TvdkMWnd4::OpenWebPage(const QString& address)
{
    vdk::TShellLauncher* launcher = vdk::ShellLauncher();
    if (!launcher || address.trimmed().isEmpty())
        return;
    const vdk::TLaunchResult result = launcher->OpenDocument(address.trimmed());
    if (result.Code != vdk::scOk)
        DoLog(QStringLiteral("Web page: ") + result.Detail, TLogger::General, true);
}

void TvdkMWnd4::LogItemClick()
{
    DebugLog().ShowViewer();
}

// A check of the settings' scrambler on this computer: what goes in comes out.
void TvdkMWnd4::Test1Click()
{
    const std::optional<QString> text =
        DialogService().InputText(QStringLiteral("Enter some Text"), QStringLiteral("Text:"), QString());
    // No value ends the check, while an empty text is a value and goes through the scrambler like
    // any other.
    if (!text)
        return;
    QString result;
    try {
        result = TConfigFile::DecodeScrambled(TConfigFile::EncodeScrambled(*text, fConfig->ComputerId),
                                              fConfig->ComputerId);
    } catch (const EVdkException& e) {
        result = e.Message();
    }
    DialogService().MessageBox(this, QStringLiteral("Original: ") + *text + QLatin1Char('\n') +
                                         QStringLiteral("Decrypted: ") + result,
                               AppTitle(), vdkdlg::MB_OK | vdkdlg::MB_ICONINFORMATION);
}

void TvdkMWnd4::SessionChanged(bool locked)
{
    // A repeated report of the same state is dropped, so the hook is not removed or installed
    // twice in a row.
    if (locked == fSessionLocked || fAppClosing)
        return;
    fSessionLocked = locked;
    DoLog(locked ? QStringLiteral("Session locked") : QStringLiteral("Session UNlocked"), TLogger::General, true);
    if (!fOptions.doHook)
        return;
    if (locked) {
        fHost.UninstallKeyboardHook();
        return;
    }
    QString reason;
    // A hook that fails here is logged and the program goes on; the clipboard viewer is connected
    // again in either case.
    if (!fHost.InstallKeyboardHook(reason))
        DoLog(QStringLiteral("Keyboard hook failed after the unlock: ") + reason, TLogger::Exceptions, true);
    fHost.ReconnectClipboardViewer();
}

void TvdkMWnd4::DrivesRemoved(const QStringList& mountPoints)
{
    // Only the mount point the program runs from matters, and DriveRemoved lets the first such
    // report count alone. The flag must be set before CloseProgram, because the closing steps in
    // FormDestroy include saving the configuration.
    if (fAppClosing || fConfig->DriveRemoved || !vdkevents::OnMounts(fExeMountPoint, mountPoints))
        return;
    // The program's drive is gone: nothing may be written to where it was.
    fConfig->DriveRemoved = true;
    DoLog(QStringLiteral("The drive of the program was removed: closing without saving"), TLogger::General, true);
    CloseProgram();
}

void TvdkMWnd4::RestartProgram()
{
    // A restart is an ordinary close with a flag left behind, so the saves of FormDestroy still
    // take place.
    DoLog(QStringLiteral("Restart requested"), TLogger::General, true);
    fRestartRequested = true;
    CloseProgram();
}

void TvdkMWnd4::BuildLayout()
{
    const double scale = logicalDpiX() / 96.0;
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    // Neither panel can be dragged shut, so the minimum widths below hold for the user's own moves
    // too.
    Splitter1->setChildrenCollapsible(false);
    Panel1 = new QWidget(Splitter1);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setMinimumWidth(qRound(vdkstatus::MinLeftWidth * scale));
    Panel2 = new QWidget(Splitter1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setMinimumWidth(qRound(vdkstatus::MinRestWidth * scale));
    auto* right = new QVBoxLayout(Panel2);
    right->setContentsMargins(0, 0, 0, 0);
    EditorPanel = new QWidget(Panel2);
    EditorPanel->setObjectName(QStringLiteral("EditorPanel"));
    right->addWidget(EditorPanel, 1);
    OldFilePanel = new QWidget(Panel2);
    OldFilePanel->setObjectName(QStringLiteral("OldFilePanel"));
    auto* buttons = new QHBoxLayout(OldFilePanel);
    buttons->addStretch(1);
    OkBtn = new QPushButton(Translator().TranslateStr(700), OldFilePanel);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setProperty("vdkTag", 700);
    OkBtn->setDefault(false);
    OkBtn->setAutoDefault(false);
    CancelBtn = new QPushButton(Translator().TranslateStr(701), OldFilePanel);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setProperty("vdkTag", 701);
    CancelBtn->setAutoDefault(false);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    right->addWidget(OldFilePanel);
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { fWindowHost.CancelEditor(); });
    Splitter1->addWidget(Panel1);
    Splitter1->addWidget(Panel2);
    setCentralWidget(Splitter1);
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] { Splitter1Moved(); });
    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    StatusLbl = new QLabel(statusBar());
    StatusLbl->setObjectName(QStringLiteral("StatusLbl"));
    // Shown as typed: a "<b>" within a status text must not be read as markup.
    StatusLbl->setTextFormat(Qt::PlainText);
    // A QLabel has no click signal, so eventFilter watches its mouse presses.
    StatusLbl->installEventFilter(this);
    statusBar()->addWidget(StatusLbl, 1);
    // The host receives the panels last, when the splitter, the buttons and the status label are
    // all in place for it to use.
    fWindowHost.EditorPanelBuilt(EditorPanel);
    fWindowHost.TreePanelBuilt(Panel1);
}

void TvdkMWnd4::keyPressEvent(QKeyEvent* event)
{
    // Escape reaches the window when no control of it used the key; a dialog
    // of its own, being another window, has handled its Escape already.
    if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    // Accepted before the editor is asked, so the key goes no further whichever branch deals with
    // it.
    event->accept();
    if (fWindowHost.EditorTakesEscape())
        return;
    if (fSettings->doCancelOnEsc())
        fWindowHost.CancelEditor();
    else
        OkBtnClick();
}

void TvdkMWnd4::Splitter1Moved()
{
    fSettings->SetSplX(vdkstatus::SplitterPercent(Panel1->width(), width()));
}

void TvdkMWnd4::UpdateStatusBar()
{
    vdkstatus::TStatusBarInput in;
    in.StatusString = fStatusString;
    // SelectionState writes into the struct by reference. The totals, savings and currency are set
    // after it and replace whatever it may have put there.
    fWindowHost.SelectionState(in);
    in.TotalPhrases = fSettings->totalPhrases();
    const TStatusState state = fWindowHost.StatusState();
    in.TimeSaved = state.TimeSaved;
    in.MoneySaved = state.MoneySaved;
    in.Currency = QLocale().currencySymbol();
    const vdkstatus::TStatusBarText text = vdkstatus::StatusBarText(in);
    // Both flags are kept up to date even before the label exists; eventFilter reads them later.
    StatusClear = text.StatusClear;
    fStatsClickable = text.StatsClickable;
    if (!StatusLbl)
        return;
    StatusLbl->setText(text.Text);
    StatusLbl->setCursor(fStatsClickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    StatusLbl->setToolTip(fStatsClickable && StatusClear ? Translator().TranslateStr(5969) : QString());
}

void TvdkMWnd4::SetStatusString(const QString& text)
{
    fStatusString = text;
    UpdateStatusBar();
}

// The wait window is a text in the status bar. The flag lets UpdateWaitWindowText write only
// between start and stop, so a late progress message cannot overwrite a newer status. Calls are
// not counted: the first stop ends the wait.
void TvdkMWnd4::StartWaitWindow(const QString& text)
{
    fWaitWindowStarted = true;
    SetStatusString(text);
}

void TvdkMWnd4::StopWaitWindow()
{
    SetStatusString(QString());
    fWaitWindowStarted = false;
}

void TvdkMWnd4::UpdateWaitWindowText(const QString& text)
{
    if (fWaitWindowStarted)
        SetStatusString(text);
}

bool TvdkMWnd4::eventFilter(QObject* watched, QEvent* event)
{
    // A press counts under the same two conditions that give the label its tooltip; everything
    // else goes on to the base class.
    if (watched == StatusLbl && event->type() == QEvent::MouseButtonPress && fStatsClickable && StatusClear) {
        OpenStats();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TvdkMWnd4::About1Click()
{
    // Built at the first call and then kept, with the window as its parent and owner. What can
    // change between two openings, such as the title and the update button, is therefore set again
    // each time below.
    if (!fAbout) {
        fAbout = new TAbout(this);
        TranslateForm(fAbout);
        connect(fAbout->UpdateBtn, &QPushButton::clicked, this, [this] { fWindowHost.CheckForUpdates(); });
    }
    fAbout->UpdateBtn->setVisible(fWindowHost.HasUpdateCheck());
    fAbout->ProductLbl->setText(GetProgramTitle());
    // The program has no home page of its own: the row shows only when a
    // translation names one.
    const bool homepage = !fAbout->UrlLbl->text().trimmed().isEmpty();
    fAbout->HomepageLbl->setVisible(homepage);
    fAbout->UrlLbl->setVisible(homepage);
    DialogService().ExecDialog(fAbout);
}

void TvdkMWnd4::OpenStats()
{
    // OpenMain can give up when the host refuses to open the editor; the opener or the notice
    // follows all the same.
    OpenMain();
    if (StatsOpener)
        StatsOpener();
    else
        NotAvailable(Translator().TranslateStr(6408));
}

void TvdkMWnd4::TranslateUI(bool)
{
    // Seven captions, from texts 810 to 816. Where the language has no text for a number, the
    // caption in use stays.
    for (int i = 0; i < 7; ++i)
        DialogState().DlgButtonCaptions[i] = vdklang::Text(810 + i).isNull() ? DialogState().DlgButtonCaptions[i]
                                                                             : Translator().TranslateStr(810 + i);
    TranslateForm(this);
    if (fTray)
        fTray->TranslateMenus();
    UpdateStatusBar();
}

// Has to be called before FormCreate, which asks the tray whether it is available. With no tray
// attached, ShowTray returns at once and does not open the main window either.
void TvdkMWnd4::AttachTray(std::unique_ptr<TTrayBackend> backend, ITrayHost& host)
{
    fTray = std::make_unique<TVdkTray>(std::move(backend), host);
}

bool TvdkMWnd4::UiBusy() const
{
    return isVisible() || (fAbout && fAbout->isVisible());
}

void TvdkMWnd4::RaiseActiveForm()
{
    if (isVisible())
        OpenMain();
}

void TvdkMWnd4::ShowTray()
{
    if (!fTray)
        return;
    fTray->DoBubbles = fSettings->DoBubbles();
    fTray->TrayPopup()->SetMaxCaptionLength(fSettings->maxPopupDescLength());
    // What follows is for a desktop that cannot show the icon. DoLog writes only in a debug run,
    // so the notice also goes out as a warning and as a balloon of 10 seconds.
    if (fTray->ShowTrayIcon())
        return;
    // Said once: the program stays reachable through this window and by starting it again.
    const QString notice = Translator().TranslateStr(3211);
    DoLog(QStringLiteral("No system tray on this desktop: the main window stays open"), TLogger::General, true);
    qWarning("%s", qPrintable(notice));
    fTray->TrayIcon().Backend().ShowBalloon(AppTitle(), notice, TBalloonFlags::bfInfo, QIcon(), 10000);
    // The program may start while the user types elsewhere (a start at login,
    // a restart): the window does not take the focus, or the abbreviations
    // typed next would go into it and expand nowhere.
    OpenMain(false);
}

void TvdkMWnd4::ShowBalloon(const QString& Text, int Kind, int Timeout)
{
    if (fTray)
        fTray->ShowBalloon(Text, Kind, Timeout);
}

void TvdkMWnd4::ShowNotice(const QString& text, int timeout)
{
    if (fTray)
        fTray->ShowNotice(text, timeout);
}

void TvdkMWnd4::ShowBalloon(const QString& Text, int Kind, int Timeout, const QString& ClickText)
{
    if (fTray)
        fTray->ShowBalloon(Text, Kind, Timeout, QString(), ClickText);
}

void TvdkMWnd4::UpdateTrayIcon()
{
    if (fTray)
        fTray->UpdateTrayIcon();
}

TvdkMWnd4::~TvdkMWnd4()
{
    FormDestroy();
}

// Returns false only when the keyboard hook could not be installed. A "-shutdown" command line
// returns true, with the close already queued.
bool TvdkMWnd4::FormCreate(const TStartupInput& input)
{
    // Set first, so that FormDestroy also cleans up after a start that ended early.
    fCreated = true;
    TExpansionHold hold(fHost);
    fExeFolder = input.ExeFolder;
    fExeMountPoint = input.ExeMountPoint;
    THelpButton::SetHelpHandler([this](const QString& keyword) { ShowHelp(keyword); });

    TDataPathsInput folders;
    folders.Arguments = input.Arguments;
    folders.ExeFolder = input.ExeFolder;
    folders.ExeMountPoint = input.ExeMountPoint;
    folders.ExeOnRemovableDrive = input.ExeOnRemovableDrive;
    folders.Environment = input.Environment;
    folders.InstalledFolders = input.InstalledFolders;
    // The folders come before the options: ParseCommandLine needs the phrase folder, and the debug
    // log that ApplyCommandLine starts goes into the report folder.
    fPaths = SetupDataPaths(folders);
    vdk::SetProgramFolders(fPaths.ToProgramFolders());
    fSettings->SetDoPortable(fPaths.fDoPortable);

    fOptions = ParseCommandLine(input.Arguments, input.ShiftOnlyHeld, fPaths.PhraseDataFolder);
    if (fOptions.Shutdown) {
        // Nothing else was read: the program ends as soon as its loop runs.
        QMetaObject::invokeMethod(this, [this] { CloseProgram(); }, Qt::QueuedConnection);
        return true;
    }
    ApplyCommandLine();
    // The hook's connections and recording context are made on its thread
    // while the configuration's folders are found.
    if (fOptions.doHook)
        fHost.PrepareKeyboardHook();

    TSettingsEnvironment& env = fSettings->Environment();
    env.PhraseDataFolder = fPaths.PhraseDataFolder;
    env.UserDataFolder = fPaths.UserDataFolder;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        env.PrimaryScreen = screen->geometry();
    env.SaveRequested = [this] { SaveConfiguration(); };
    fConfig->ConfigPath = fOptions.ConfigPath;
    fConfig->UserDataFolder = fPaths.UserDataFolder;
    fConfig->CommonDataFolder = fPaths.CommonDataFolder;
    fConfig->ProgramFolder = input.ExeFolder;
    // This identifier and the folders above have to be in place before LoadConfiguration. The same
    // identifier is handed to EncodeScrambled and DecodeScrambled.
    fConfig->ComputerId = vdkcfg::ComputerIdentifier(vdk::GetVolumeSerialStr(input.ExeFolder));
    // The hook watches the keyboard before the configuration and the library
    // are read: keys typed meanwhile wait in the queue and are matched, in
    // order, once the library is in place. A hook that failed ends the start
    // only after that, so that the configuration saved on the way out still
    // lists the files.
    QString reason;
    // A run without the hook counts as hooked. Only a failed installation gives false, and its
    // reason is kept for the message after OpenLibrary.
    const bool hooked = !fOptions.doHook || fHost.InstallKeyboardHook(reason);
    fConfig->LoadConfiguration(true);
    updateOldVer = fSettings->updateOldVer();

    setWindowTitle(GetProgramTitle());
    const double scale = logicalDpiX() / 96.0;
    // At 96 dpi the least size is 760 by 550; at 144 dpi the scale is 1.5 and it becomes 1140 by
    // 825.
    setMinimumSize(qRound(760 * scale), qRound(550 * scale));
    DoLog(AppTitle() + QStringLiteral(" v") + vdk::ProgramVersionStr() + QStringLiteral(" log file"), TLogger::General, false);
    DoLog(QStringLiteral("Operating system: ") + QSysInfo::prettyProductName(), TLogger::General, true);
    DoLog(QString(102, QLatin1Char('-')), TLogger::General, false);

    fHost.OpenLibrary();
    if (!hooked) {
        qWarning("Keyboard hook failed: %s", qPrintable(reason)); // also seen where no box can be
        DoLog(QStringLiteral("Keyboard hook failed: ") + reason + QStringLiteral("\r\nErrorCode: #12"),
              TLogger::Exceptions, true);
        DialogService().MessageBox(
            this,
            QStringLiteral("%1 cannot watch the keyboard, so it cannot expand anything and ends.\n\n%2\n\n"
                           "It needs an X11 session (Xorg, or X programs under XWayland) with the "
                           "RECORD, XInputExtension and XTEST extensions.")
                .arg(AppTitle(), reason),
            AppTitle(), vdkdlg::MB_OK | vdkdlg::MB_ICONERROR);
        return false;
    }

    // Without a tray the main window is the program's place on the desktop:
    // it opens before the hook reports ready, ahead of the first keys.
    fTrayAfterHookReady = input.WaitForHookReady && fOptions.doHook && fTray && fTray->Available();
    // The tray is put off only when the caller asked to wait, the hook is in use and an attached
    // tray is available. In every other case it is shown now, or the main window in its place.
    if (!fTrayAfterHookReady) {
        ShowTray();
        UpdateStatusBar();
    }
    if (fOptions.doDebug)
        LogDiagnostics();
    if (fOptions.ShowLogWindow)
        DebugLog().ShowViewer();
    if (fPaths.fDoPortable && IsHintEnabled(14))
        ShowHintMessage(14);
    // A number below the running version is reset to 0. An equal one stays and makes
    // GetProgramTitle add text 1024; a higher one stays without adding anything.
    if (updateOldVer < vdk::ProgramVersion())
        updateOldVer = 0;

    fDelayTimer = new QTimer(this);
    fDelayTimer->setSingleShot(true);
    fDelayTimer->setInterval(input.DelayMs);
    connect(fDelayTimer, &QTimer::timeout, this, [this] { DelayTimerTimer(); });
    // The timer fires from the event loop, thus after this method has returned and the hold has
    // given expansion back.
    fDelayTimer->start();
    return true;
}

void TvdkMWnd4::ApplyCommandLine()
{
    fSettings->SetdoNoSettings(fOptions.doNoSettings);
    fSettings->SetdoNoEdit(fOptions.doNoEdit);
    fSettings->SetDoRegEx(fOptions.fdoRegEx);
    fSettings->SetShowHidden(fOptions.doHidden);
    fSettings->SetShowPopupQuickSearch(fOptions.doQS);
    fSettings->SetdoMonitor(fOptions.doMonitor);
    if (fOptions.ProxyLoaded)
        fSettings->SetCommandLineProxy(1, fOptions.ProxyHost, fOptions.ProxyPort, fOptions.ProxyUser,
                                       fOptions.ProxyPassword);
    if (fOptions.doDebug)
        StartDebugLog();
}

void TvdkMWnd4::StartDebugLog()
{
    if (fPaths.ReportFolder.isEmpty())
        return;
    // The log tells what the program did, so it stays where only this user can read it.
    const QString folder = fPaths.ReportFolder + QStringLiteral("Debug_Vondraskellin");
    // fLogFileName stays empty then, which SendBugReport checks before it attaches the log.
    if (!vdk::EnsurePrivateFolder(folder))
        return;
    // The name is exact to the minute, so two starts within one minute use the same file.
    fLogFileName = folder + QStringLiteral("/Debug_Vondraskellin_")
                   + QDateTime::currentDateTime().toString(QStringLiteral("dd-MM-yyyy_hh.mm")) + QStringLiteral(".txt");
    DebugLog().SetFileName(fLogFileName);
    DebugLog().SetActive(true);
    QFile::setPermissions(fLogFileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void TvdkMWnd4::LogDiagnostics()
{
    TStepSequence steps;
    steps.OnFailure = [this](const QString&, const QString& message) {
        DoLog(QStringLiteral("Error getting user info: ") + message + QStringLiteral("\r\nErrorCode: #14"),
              TLogger::Exceptions, true);
    };
    steps.Add(QStringLiteral("Screens"), [this] {
        const QList<QScreen*> screens = QGuiApplication::screens();
        // Without a screen the rectangle is empty, and width and height are logged as 0.
        const QRect desktop = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->virtualGeometry() : QRect();
        DoLog(QStringLiteral("Desktop width: %1").arg(desktop.width()), TLogger::General, true);
        DoLog(QStringLiteral("Desktop height: %1").arg(desktop.height()), TLogger::General, true);
        const QRect own = screen() ? screen()->geometry() : QRect();
        DoLog(QStringLiteral("MainForm screen width: %1").arg(own.width()), TLogger::General, true);
        DoLog(QStringLiteral("MainForm screen height: %1").arg(own.height()), TLogger::General, true);
        for (int i = 0; i < screens.size(); ++i) {
            DoLog(QStringLiteral("%1 Screen width: %2").arg(i).arg(screens[i]->geometry().width()), TLogger::General, true);
            DoLog(QStringLiteral("%1 Screen height: %2").arg(i).arg(screens[i]->geometry().height()), TLogger::General, true);
        }
    });
    // Only the program the user is typing into: the other processes of the
    // machine are none of the log's business.
    steps.Add(QStringLiteral("Target program"), [this] {
        vdk::TDesktopWindows* windows = vdk::DesktopWindows();
        const vdk::TWindowId active = windows ? windows->ActiveWindow() : 0;
        const QString exe = active ? vdk::GetWindowExePath(active) : QString();
        // Only the file name is logged, not its folder. With no active window, or none whose
        // program is known, the line says "none".
        DoLog(QStringLiteral("Target program: ") + (exe.isEmpty() ? QStringLiteral("none") : QFileInfo(exe).fileName()),
              TLogger::General, true);
    });
    steps.Run();
}

void TvdkMWnd4::DelayTimerTimer()
{
    fDelayTimer->stop();
    if (!fOptions.ProtocolAct.isEmpty()) {
        // Copied and cleared before it runs, so the command from the command line is carried out
        // once at most. DelayedStart follows only after it.
        const QString command = fOptions.ProtocolAct;
        fOptions.ProtocolAct.clear();
        fCommands.ExecuteCommandString(command, TShellCommands::TSource::Link);
    }
    fWindowHost.DelayedStart();
}

void TvdkMWnd4::HandleIpcMessage(const vdkipc::TIpcMessage& message)
{
    if (fAppClosing)
        return;
    // A second start has only announced itself. The balloon is used when the icon is shown and the
    // tray still there; otherwise it could go unseen, and the main window opens.
    if (message.Code == vdkipc::cdAlreadyRunning) {
        if (fTray && fTray->TrayIcon().Visible() && fTray->Available())
            ShowBalloon(Translator().TranslateStr(831), 0, 2000);
        else
            OpenMain();
        return;
    }
    fCommands.WMCopyData(message);
}

void TvdkMWnd4::DoLog(const QString& S, int MsgType, bool AddTimeStamp)
{
    if (!fOptions.doDebug || fPaths.ReportFolder.isEmpty())
        return;
    // Counted only in a debug run with a report folder. At the end FormDestroy uses the count to
    // choose between the notice of errors and the question about the log.
    if (MsgType == TLogger::Exceptions)
        ++fExceptCount;
    DebugLog().Add(S, AddTimeStamp, MsgType);
}

QString TvdkMWnd4::GetProgramTitle() const
{
    QString title = AppTitle();
    if (!fOptions.doHideVer)
        title += QStringLiteral(" v") + vdk::ProgramVersionStr();
    // At most one of these marks is added, and the plain portable flag is asked last. A portable
    // copy in a debug run gives the name, the version, " USB" and " - Debug".
    if (fPaths.doU3)
        title += QStringLiteral(" U3");
    else if (fPaths.doPortableApps)
        title += QStringLiteral(" Portable");
    else if (fPaths.fDoPortable)
        title += QStringLiteral(" USB");
    if (fOptions.doDebug)
        title += QStringLiteral(" - Debug");
    if (updateOldVer != 0 && updateOldVer == vdk::ProgramVersion())
        title += QStringLiteral(" - ") + vdklang::Text(1024);
    return title;
}

QString TvdkMWnd4::GetStatusText() const
{
    // The leading "::" picks the free function; without it the name would find this method, which
    // takes no arguments.
    return ::GetStatusText(GetProgramTitle(), fWindowHost.StatusState());
}

void TvdkMWnd4::OpenMain(bool activate)
{
    const bool opening = !isVisible();
    // Only a real opening builds the layout and asks the host, which may refuse and so leave the
    // window hidden. For a window already open the call merely brings it forward.
    if (opening) {
        EnsureLayout();
        if (!fWindowHost.EditorOpening())
            return;
    }
    // Set for this one show and cleared right after it, so that a later showing by other code
    // takes the focus as usual.
    setAttribute(Qt::WA_ShowWithoutActivating, !activate);
    show();
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    if (activate) {
        raise();
        activateWindow();
    }
    // EditorShown follows an actual opening, while UserCameToWindow follows each call that
    // activates the window, also when it was open before.
    if (opening)
        fWindowHost.EditorShown();
    if (activate)
        fWindowHost.UserCameToWindow();
}

void TvdkMWnd4::OkBtnClick()
{
    // The key is read here and not in OkBtnAction, so that minimising and closing can pass false
    // whatever is held down.
    OkBtnAction(QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier));
}

void TvdkMWnd4::OkBtnAction(bool ctrlHeld)
{
    TExpansionHold hold(fHost);
    StartWaitWindow(Translator().TranslateStr(2941));
    // Clears the wait text on each way out, also on an exception. Declared after the hold, it is
    // destroyed before it, so expansion comes back last.
    struct TStopWait {
        TvdkMWnd4& window;
        ~TStopWait() { window.StopWaitWindow(); }
    } stopWait{*this};
    // With Ctrl held the files and the configuration are saved and the window stays open. A
    // failure of the first save does not keep the second from running.
    if (ctrlHeld) {
        TStepSequence steps;
        steps.OnFailure = [this](const QString& step, const QString& message) {
            DoLog(step + QStringLiteral(": ") + message, TLogger::Exceptions, true);
        };
        steps.Add(QStringLiteral("Saving phrase files"), [this] { fHost.SaveModifiedFiles(); });
        steps.Add(QStringLiteral("Saving the configuration"), [this] { SaveConfiguration(); });
        steps.Run();
        return;
    }
    // A phrase file that could not be saved keeps the editor open: nothing is lost.
    if (isVisible() && !fWindowHost.AcceptEditorChanges())
        return;
    // hide() goes through setVisible, which stores the window's place and updates the tray icon.
    hide();
}

void TvdkMWnd4::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // The work is queued, so that Qt has finished this change of state before the next one begins.
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        // Minimized, the program goes back to the tray like OK.
        QMetaObject::invokeMethod(this, [this] {
            // Restored before it is hidden, so that the window does not come back minimised at its
            // next opening.
            showNormal();
            OkBtnAction(false);
        }, Qt::QueuedConnection);
    }
}

void TvdkMWnd4::closeEvent(QCloseEvent* event)
{
    // Ignored in every case: the window goes away by hiding or with the whole program, not by Qt's
    // own handling of the event. While the program is closing, the minimise setting no longer
    // counts.
    event->ignore();
    if (fSettings->doMinOnClose() && !fAppClosing)
        OkBtnAction(false);
    else
        CloseProgram();
}

void TvdkMWnd4::CloseProgram()
{
    fHost.Quit();
}

void TvdkMWnd4::CloseFromOutside()
{
    MarkClosingFromOutside();
    CloseProgram();
}

void TvdkMWnd4::SendBugReport()
{
    vdk::TShellLauncher* launcher = vdk::ShellLauncher();
    if (!launcher)
        return;
    TFTLanguage& texts = Translator();
    QStringList args = {QStringLiteral("--utf8"), QStringLiteral("--subject"), texts.TranslateStr(2666),
                        QStringLiteral("--body"), texts.TranslateStr(2667)};
    // There is a log to attach only after a debug run has started one, and its file may have been
    // removed since.
    if (!fLogFileName.isEmpty() && QFileInfo::exists(fLogFileName))
        args << QStringLiteral("--attach") << fLogFileName;
    // As a mailto: link, so that an address can never be read as an option.
    if (const QString to = fSettings->BugReportAddress().trimmed(); !to.isEmpty())
        args << QStringLiteral("mailto:") + QString::fromLatin1(QUrl::toPercentEncoding(to, "@+"));
    const vdk::TLaunchResult result = launcher->StartProgram(QStringLiteral("xdg-email"), args, QString());
    if (result.Code != vdk::scOk)
        DoLog(QStringLiteral("Bug report: the mail program could not be started: ") + result.Detail, TLogger::General,
              true);
}

void TvdkMWnd4::OpenSettings(int bubbleHelp, int switchToTab)
{
    if (fHost.OpenSettings(bubbleHelp, switchToTab) == TShellAnswer::NotAvailable)
        NotAvailable(Translator().TranslateStr(6406));
}

void TvdkMWnd4::NotAvailable(const QString& what)
{
    DoLog(what + QStringLiteral(": not available yet"), TLogger::General, true);
    DialogService().MessageBox(this, Translator().TranslateStr(6401).replace(QLatin1String("%s"), what), AppTitle(),
                               vdkdlg::MB_OK | vdkdlg::MB_ICONINFORMATION);
}

void TvdkMWnd4::SaveConfiguration()
{
    // A false result is logged and not thrown, so a step sequence that runs this does not count it
    // as failed.
    if (!fConfig->SaveConfiguration())
        DoLog(QStringLiteral("Configuration not saved"), TLogger::General, true);
}

void TvdkMWnd4::QueryEndSession()
{
    if (fAppClosing)
        return;
    // Files and configuration are saved here, but the program is not ended. The flag later keeps
    // FormDestroy from asking about the log while the session goes down.
    fOsShutDown = true;
    DoLog(QStringLiteral("The desktop session is ending"), TLogger::General, true);
    TStepSequence steps;
    steps.OnFailure = [this](const QString& step, const QString& message) {
        DoLog(step + QStringLiteral(": ") + message + QStringLiteral("\r\nErrorCode: #15"), TLogger::Exceptions, true);
    };
    steps.Add(QStringLiteral("Saving phrase files"), [this] { fHost.SaveModifiedFiles(); });
    steps.Add(QStringLiteral("Saving the configuration"), [this] { SaveConfiguration(); });
    steps.Run();
}

void TvdkMWnd4::FormDestroy()
{
    // Runs once, and not at all for a window whose FormCreate was never called, which has nothing
    // loaded to save.
    if (fDestroyed || !fCreated)
        return;
    fDestroyed = true;
    DoLog(QStringLiteral("Closing..."), TLogger::General, true);
    QElapsedTimer clock;
    clock.start();
    // Set before the steps, so that events arriving during the clean-up are turned away by the
    // methods that check it.
    fAppClosing = true;
    fSettings->SetClosing(true);
    // The handler captured this window and must not outlive it.
    THelpButton::SetHelpHandler(nullptr);
    if (fDelayTimer)
        fDelayTimer->stop();

    // Every step has its own guard: a failing clean-up must not skip the saves after it.
    TStepSequence steps;
    steps.OnFailure = [this](const QString& step, const QString& message) {
        DoLog(step + QStringLiteral(": ") + message + QStringLiteral("\r\nErrorCode: #15"), TLogger::Exceptions, true);
    };
    const auto add = [&steps](const char* name, const std::function<void()>& step) {
        steps.Add(QString::fromLatin1(name), step);
    };
    // The order counts: clipboard and expansion stop before anything is saved, the configuration
    // is written while the library is still open, and the tray and the hook go last.
    add("Clipboard viewer", [this] { fHost.SetClipboardViewerConnected(false); });
    add("Expansion", [this] { fHost.SetExpansionEnabled(false); });
    add("Balloon", [] { CloseBalloon(); });
    // With "-shutdown" FormCreate returned before LoadConfiguration, so a save would write
    // settings that were never read.
    if (!fOptions.Shutdown)
        add("Saving the configuration", [this] { SaveConfiguration(); });
    add("Phrase library", [this] { fHost.CloseLibrary(forceSave); });
    add("Tray icon", [this] { fTray.reset(); });
    add("Keyboard hook", [this] { fHost.UninstallKeyboardHook(); });
    steps.Run();

    // A sequence of its own gives this step its own error code, 16 instead of 15. The folder stays
    // while needInstallUpdate is set.
    TStepSequence temp;
    temp.OnFailure = [this](const QString& step, const QString& message) {
        DoLog(step + QStringLiteral(": ") + message + QStringLiteral("\r\nErrorCode: #16"), TLogger::Exceptions, true);
    };
    temp.Add(QStringLiteral("Temporary folder"), [this] {
        if (!needInstallUpdate)
            RemoveProgramTempFolder();
    });
    temp.Run();

    DoLog(QStringLiteral("Close time: ") + QString::number(clock.elapsed()) + QStringLiteral("ms"),
          TLogger::General, true);
    if (!fOptions.doDebug)
        return;
    // Checked after the steps, since their failures are counted too. The boxes have no parent
    // because this can run within the window's destructor.
    if (fExceptCount > 0) {
        DialogService().MessageBox(nullptr, Translator().TranslateStr(6400).replace(QLatin1String("%s"), fLogFileName),
                                   Translator().TranslateStr(837), vdkdlg::MB_OK | vdkdlg::MB_ICONWARNING);
    } else if (!fOptions.doHidden && !fOsShutDown
               && SystemModalMessageBox(nullptr, Translator().TranslateStr(2665), Translator().TranslateStr(840),
                                        vdkdlg::MB_YESNO | vdkdlg::MB_ICONQUESTION)
                      == vdkdlg::IDYES) {
        SendBugReport();
    }
}

void TvdkMWnd4::RemoveProgramTempFolder()
{
    const QString folder = fPaths.ProgramTempFolder;
    // The removal is recursive, so the path must be certain: an empty or relative one would be
    // taken from the current directory.
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return;
    // cleanPath drops a final slash; with it, the check would look at the folder behind a link and
    // not at the link itself.
    const QFileInfo info(QDir::cleanPath(folder));
    // A link there is not ours to follow.
    if (info.isSymLink() || !info.isDir())
        return;
    // The exception ends up in the failure handler of FormDestroy, which logs it; whatever could
    // be deleted is gone by then.
    if (!QDir(info.absoluteFilePath()).removeRecursively())
        throw EVdkFileError(QStringLiteral("The temporary folder could not be removed completely"));
}
