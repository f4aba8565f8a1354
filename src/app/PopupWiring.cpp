/*
 * Ties the popups at the caret, the phrase chooser, the tray menu and the folder toolbars to the
 * library, the settings and the expansion engine. Three host classes answer what the popup, its
 * row commands and the chooser ask of the program; the constructor joins them and hooks up the
 * keyboard and library events. Start then applies the settings, follows their changes and restores
 * the toolbars, and Stop undoes that. Clicks on rows go through the popup commands to the
 * insertion, which writes into the window that was in front. The matcher's state is shared: popups
 * set their mode and candidates there.
 */
#include "app/PopupWiring.h"

#include "app/CaptureWiring.h"
#include "app/TestTrace.h"
#include "controls/ExPopupMenu.h"
#include "controls/VdkDialogs.h"
#include "core/Logger.h"
#include "core/ProgramFolders.h"
#include "core/Translator.h"
#include "data/CustomVdkFolder.h"
#include "data/FolderToolbars.h"
#include "data/PopupLayout.h"
#include "data/VdkData.h"
#include "expansion/CursorPopup.h"
#include "expansion/ExpansionEngine.h"
#include "expansion/HKEngine.h"
#include "expansion/KeyboardHookLink.h"
#include "expansion/PhraseDragData.h"
#include "expansion/PhraseInsertion.h"
#include "expansion/PopupCommands.h"
#include "options/AppGridDlg.h"
#include "options/PopupLook.h"
#include "tree/NewPhraseCapture.h"
#include "tree/PhraseEditor.h"
#include "expansion/TypedTextMirror.h"
#include "macros/MacroEngine.h"
#include "macros/MacroFunctions.h"
#include "macros/PhraseChooser.h"
#include "platform/CaretLocation.h"
#include "platform/DesktopWindows.h"
#include "platform/Platform.h"
#include "shell/VdkMWnd4.h"
#include "shell/VdkTray.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkMainFile.h"

#include <QDir>
#include <QDrag>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

#include <cstdio>

// The cursor popup's keys are caught by the hotkey registry's hook, its rows
// come from the library and its choices go to the insertion.
class TPopupWiring::TCursorHost : public vdk::ICursorPopupHost {
public:
    explicit TCursorHost(const TPopupParts& wiring) : fWiring(wiring) {}
    void CatchKey(TExShortcut key, bool catchIt) override
    {
        // The popup's keys are registered with null instead of a phrase. Unregistering has to pass
        // the same null, here and in ReleaseCaughtKeys.
        if (catchIt)
            fWiring.Expansion().Hotkeys().hke_RegisterHotkey(key, nullptr);
        else
            fWiring.Expansion().Hotkeys().hke_UnregisterHotkey(key, nullptr);
    }
    bool IsCaught(TExShortcut key) const override
    {
        return fWiring.Expansion().Hotkeys().IsActiveHotkey(key, vdk::hdsNil);
    }
    void ReleaseCaughtKeys() override { fWiring.Expansion().Hotkeys().hke_UnregisterHotkeys(nullptr); }
    // The cast passes on only the low eight bits of the key code: 0x0128 would arrive as 0x28.
    void SendKeyToTarget(quint16 vk) override { fWiring.Expansion().Insertion().ReplayKey(quint8(vk), false); }
    void BringTargetToFront() override
    {
        // The window system is asked only while the platform is open; the other calls to Windows()
        // in these classes keep the same rule.
        if (fWiring.Platform().IsOpen())
            fWiring.Platform().Windows().Activate(fWiring.Expansion().Mirror().GetWndBeforePopup());
    }
    // The popup of hotkey mode takes the keyboard by its own grab: nothing needs to come forward.
    void BringProgramToFront() override {}
    void PlayEventSound(int index) override { fWiring.Expansion().Insertion().PlayEventSound(index); }
    bool PopupBlocked() const override { return fWiring.HookLink().IsDisabled(); }
    void ResetCursorPopupInfo() override
    {
        // The popup's state lives in the matcher, not in the popup. The candidates are plain node
        // pointers, so they are dropped together with the mode that gave them meaning.
        auto& state = fWiring.Expansion().Matcher().state();
        state.PopupMode = 0;
        state.PopupCandidates.clear();
        state.PopupFolder = nullptr;
        state.PopupTypedText.clear();
        // Characters typed at an earlier popup do not count against the next one.
        state.PopupCharCount = state.SuggestionCharCount = 0;
        state.QuickSearchCount = state.QuickSearchMissCount = 0;
    }
    QRect CaretRect(bool atMousePos) override
    {
        // The right and bottom edges of TRect lie just outside the area, while QRect's corners
        // belong to it, hence the minus one: Left 10 and Right 12 give columns 10 and 11, a width
        // of 2. The max keeps an empty rectangle one pixel wide and high: with Left and Right both
        // 10 the right corner stays 10 instead of falling to 9.
        vdk::TRect r;
        fWiring.Caret().GetPopupRect(atMousePos, fWiring.Expansion().Mirror().GetWndBeforePopup(), r);
        return QRect(QPoint(r.Left, r.Top), QPoint(std::max(r.Left, r.Right - 1), std::max(r.Top, r.Bottom - 1)));
    }
    void FillFolderMenu(TCustomVdkFolder* folder, TExMenuItem* menu, const QString& appExe, const QString& wndTitle,
                        bool) override
    {
        // The caller's last flag is not used: the menu is built with false whatever was asked.
        folder->NewFolderMenu(menu, appExe, wndTitle, false);
    }
    void GrabKeyboard(bool grab) override { fWiring.HookLink().SetPopupGrab(grab); }
    bool KeyWithheld() const override { return fWiring.HookLink().CurrentKeyWithheld(); }
    // Ends the grab as GrabKeyboard(false) does, but with the second argument set, which is what
    // tells the two apart for the hook link.
    void GiveKeyBack() override { fWiring.HookLink().SetPopupGrab(false, true); }
    void HoldKeysForChoice() override { fWiring.HookLink().HoldKeysForChoice(); }
    bool KeepsStoredOrder(const TCustomVdkFolder* folder) const override
    {
        // Compares the folder by address with three special files. The null test comes first, or a
        // null folder would match a special file that does not exist.
        for (int kind : {vdkdata::ExClipboard, vdkdata::ExLastUsed, vdkdata::ExLastSentence})
            if (TCustomVdkData* file = fWiring.Library().SpecialFile(kind); file && file == folder)
                return true;
        return false;
    }
    void DeletePhrase(TCustomVdkData* phrase) override
    {
        // The phrase is asked first whether it may be changed; on a no, nothing happens and the
        // caller is not told.
        if (phrase->CheckCanChange(false, false))
            phrase->Delete(false);
    }
    void StorePopupSize(int captionLength, int maxItems) override
    {
        TVdkSettings& s = fWiring.MainWindow().Settings();
        s.SetmaxPopupDescLength(captionLength);
        s.SetMaxPopupItems(maxItems);
    }
    void StorePopupPosition(int mode, int fixedX, int fixedY) override
    {
        // The mode is written last, so whoever reacts to the new mode finds the coordinates that
        // belong to it already stored.
        TVdkSettings& s = fWiring.MainWindow().Settings();
        s.SetPopupFixedPositionX(fixedX);
        s.SetPopupFixedPositionY(fixedY);
        s.SetPopupPositionMode(mode);
    }
    void ExecMenu(QMenu& menu, const QPoint& at) override { menu.exec(at); }

private:
    const TPopupParts& fWiring;
};

// Popup rows' commands act on the window that was in front of the popup.
class TPopupWiring::TCommandsHost : public vdk::IPopupCommandsHost {
public:
    TCommandsHost(const TPopupParts& wiring, TPopupWiring& popups) : fWiring(wiring), fPopups(popups) {}
    void CopyPhraseToClipboard(TVdkData* item, bool withFormat) override
    {
        fWiring.Expansion().Insertion().CopyPhraseToClipboard(item, withFormat);
    }
    void InsertPhrase(TVdkData* item, bool withoutFormatting) override
    {
        // Set on every insertion, for true and false alike, so that the choice made for an earlier
        // phrase does not carry over. It has to come before ExecPhraseInsert, which gets no such
        // argument.
        fWiring.Expansion().Matcher().state().PasteWithoutFormatting = withoutFormatting;
        fWiring.Expansion().Insertion().ExecPhraseInsert(item, false);
    }
    void HidePopups() override { fPopups.CursorPopup().HideCursorPopup(); }
    bool HiddenMode() const override { return fWiring.MainWindow().Options().doHidden; }
    TExShortcut PopupKeys() const override
    {
        const TVdkSettings& s = fWiring.MainWindow().Settings();
        // The mask keeps bits 9 to 12 of the two settings joined together and drops the key
        // itself: 0x0220 leaves 0x0200. ApplySettings takes the other part of ExecKey, its low
        // byte, for the popup.
        return TExShortcut((vdk::PopupModifierBits(s.PopupModifier()) | TExShortcut(s.ExecKey())) & 0x1E00);
    }
    TExShortcut HeldModifiers() const override
    {
        // Asks for the keys held at this moment. keyboardModifiers() would give the state of the
        // last event Qt received, which can be out of date while another window has the focus.
        // Only Shift and Ctrl are reported; other modifiers are left out of the result.
        const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
        TExShortcut held = 0;
        if (mods & Qt::ShiftModifier)
            held |= vdk::hkShift;
        if (mods & Qt::ControlModifier)
            held |= vdk::hkCtrl;
        return held;
    }
    bool ToolbarVisible(TCustomVdkFolder* folder) const override
    {
        // Tells whether the folder has a toolbar at all, the same test ToggleFolderToolbar makes,
        // and not whether it can be seen just now. Without a toolbar collection the answer is no.
        TFolderToolbars* t = fPopups.Toolbars();
        return t && t->Toolbars().contains(folder);
    }
    void ToggleFolderToolbar(TCustomVdkFolder* folder) override { fPopups.ToggleFolderToolbar(folder); }
    void ExecMenu(QMenu& menu, const QPoint& at) override { menu.exec(at); }
    // The editor opens on the item, which becomes the last one inserted.
    void EditItem(TCustomVdkData* item) override
    {
        if (auto* data = dynamic_cast<TVdkData*>(item))
            fWiring.Expansion().Insertion().SetLastInsertedPhrase(data);
        // The main window is opened before the editor is asked for, and the editor may still be
        // null; then the window opens without a selection.
        fWiring.MainWindow().OpenMain();
        if (TPhraseEditor* editor = fWiring.PhraseEditor())
            editor->SelectItem(item);
    }
    void TargetProgram(QString& program, QString& caption) override
    {
        // Program gets the bare file name in lower case: "/usr/bin/Writer" becomes "writer". When
        // there is no current target, program keeps the value the caller gave it.
        QString exe;
        if (fWiring.Expansion().Insertion().CurrentTarget(exe, caption))
            program = QFileInfo(exe).fileName().toLower();
    }
    bool EditAppLists(QString& allowed, QString& declined, const QString& program, const QString& caption,
                      bool inAllowed) override
    {
        // The same dialog serves every call, so all three highlight fields are set anew each time;
        // a value left out would still point at the program asked about before.
        TAppGridDlg& dialog = fWiring.AppGridDlg();
        dialog.HighlightAllowed = inAllowed;
        dialog.HighlightApp = program;
        dialog.HighlightTitle = caption;
        return dialog.Edit(allowed, declined);
    }
    void AppRulesChanged(TVdkData* item) override
    {
        // With no target both strings stay empty, and the visibility is worked out for no program
        // in particular.
        QString program, caption;
        TargetProgram(program, caption);
        // A phrase's rules change what its folder shows, so the update starts at the parent; a
        // folder is updated itself. The toolbars are gone through afterwards, as they depend on
        // the result.
        TCustomVdkFolder* folder = item->IsFolder() ? item->AsFolder() : item->ParentData();
        if (auto* data = dynamic_cast<TVdkData*>(folder))
            data->UpdateAppVisibility(program, caption);
        fPopups.UpdateFloatsAppVisibility();
    }
    bool ConfigAllowed() const override { return fWiring.Library().ConfigAllowed(); }
    bool QuickSearchOn() const override { return fWiring.MainWindow().Settings().PopupSearchCount() > 0; }
    void OpenQuickSearchSettings() override
    {
        // The quick-search page of the settings, with its help balloon.
        fWiring.MainWindow().OpenSettings(37, 14);
    }

private:
    const TPopupParts& fWiring;
    TPopupWiring& fPopups;
};

// The chooser of the macro commands: a menu at the target's caret that takes
// the keyboard by its own grab (the focus stays with the target), with the
// keyboard block lifted while it shows.
class TPopupWiring::TChooserHost : public vdk::IPhraseChooserHost {
public:
    explicit TChooserHost(const TPopupParts& wiring) : fWiring(wiring) {}
    int PopupPasteDelay() const override { return fWiring.MainWindow().Settings().PopupPasteDelay(); }
    void MacroWindowShow() override { fWiring.HookLink().MacroDialogActivated(); }
    void MacroWindowHide() override { fWiring.HookLink().MacroDialogHidden(); }
    void Wait(int ms) override
    {
        // A delay of zero or less returns at once. Otherwise the wait keeps events running, so
        // other handlers of the program can be called before it ends.
        if (ms > 0)
            vdkmacro::WaitPumping(quint32(ms));
    }
    void BringToFront(quintptr target) override
    {
        if (target && fWiring.Platform().IsOpen())
            fWiring.Platform().Windows().Activate(vdk::TWindowId(target));
    }
    QPoint CaretPoint(quintptr target) override
    {
        // The rectangle is kept because ShowModal needs it again: this call must come first. The
        // point lies just below the caret: with Top 100 and Bottom 120 the last row inside is 119
        // and the menu opens at 120.
        fCaret = CaretRect(target);
        return QPoint(fCaret.left(), fCaret.bottom() + 1);
    }
    TExMenuItem* ShowModal(TExPopupMenu& menu, const QPoint& at) override
    {
        // Clear of the caret's line, as the popup of the typed abbreviations.
        menu.SetNoOverlapRect(fCaret);
        // A default QRect has height 0, so when no caret was asked for there is no area to keep
        // clear.
        menu.SetUseNoOverlapRect(fCaret.height() > 0);
        menu.Keyboard = TExPopupMenu::TKeyboard::Grab;
        menu.setObjectName(QStringLiteral("ChooserPopup"));
        // Tests and the popup benchmark wait for these lines (TestTrace.h).
        vdk::TestTrace("Vondraskellin chooser shown");
        TExMenuItem* chosen = menu.PopupModal(at, 0, 1);
        vdk::TestTrace("Vondraskellin chooser hidden");
        return chosen;
    }
    // The result runs from 0 to count - 1. An empty list gives 0 as well, so the caller must check
    // the count before using it as an index.
    int RandomIndex(int count) override { return count > 0 ? int(QRandomGenerator::global()->bounded(count)) : 0; }

private:
    QRect CaretRect(quintptr target)
    {
        // The same conversion as in the cursor popup's host, but for the target given and never at
        // the mouse position.
        vdk::TRect r;
        fWiring.Caret().GetPopupRect(false, vdk::TWindowId(target), r);
        return QRect(QPoint(r.Left, r.Top), QPoint(std::max(r.Left, r.Right - 1), std::max(r.Top, r.Bottom - 1)));
    }

    const TPopupParts& fWiring;
    QRect fCaret;
};

TPopupParts::TPopupParts(vdk::TPlatform& platform, vdk::TExpansionEngine& expansion, vdk::TCaretLocator& caret,
                         TVdkMainFile& library, TvdkMWnd4& window, IPopupLaterParts& later)
    : fPlatform(platform)
    , fExpansion(expansion)
    , fCaret(caret)
    , fLibrary(library)
    , fWindow(window)
    , fLater(later)
{
}

vdk::TKeyboardHookLink& TPopupParts::HookLink() const
{
    // The hook link is not handed in as a part of its own: it is the one the expansion engine
    // works with, so both see the same grab and block.
    return fExpansion.Link();
}

TPopupWiring::TPopupWiring(const TPopupParts& parts)
    : fWiring(parts)
{
    // Each host is made before the object that gets a reference to it. The hosts in turn refer to
    // fWiring, so that must be in place first.
    fCursorHost = std::make_unique<TCursorHost>(fWiring);
    fCursorPopup = std::make_unique<vdk::TCursorPopup>(*fCursorHost);
    fCommandsHost = std::make_unique<TCommandsHost>(fWiring, *this);
    fCommands = std::make_unique<vdk::TPopupCommands>(*fCommandsHost);
    fChooserHost = std::make_unique<TChooserHost>(fWiring);
    fChooser = std::make_unique<vdk::TPhraseChooser>(*fChooserHost);
    // The popup watches the library from here until the destructor takes it off the list again;
    // Start and Stop do not touch this registration.
    fWiring.Library().AddObserver(fCursorPopup.get());
    // Tests and the popup benchmark wait for these lines (TestTrace.h).
    fCursorPopup->OnVisibleChanged = [](bool shown) {
        vdk::TestTrace(shown ? "Vondraskellin popup shown" : "Vondraskellin popup hidden");
    };
    fCursorPopup->Menu().OnInfoMouseUp = [this](TExPopupMenu*, Qt::MouseButton button, QPoint) { InfoMouseUp(button); };
    fWiring.HookLink().OnPopupGrabChanged = [](bool held) {
        vdk::TestTrace(held ? "Vondraskellin popup keyboard taken" : "Vondraskellin popup keyboard given back");
    };
    fWiring.HookLink().OnPopupGrabAnswered = [this](bool held) { fCursorPopup->KeyboardAnswered(held); };
    // The popup's answer goes straight back to the hook link, so this runs while the key is still
    // being handled.
    fWiring.HookLink().OnPopupKey = [this](quint16 vk, QChar ch, quint8 shiftKeys) {
        return fCursorPopup->KeyFromHook(vk, ch, shiftKeys);
    };

    TVdkMainFile& library = fWiring.Library();
    // A phrase chosen in any popup (tray, cursor, toolbar) goes into the window that was in front.
    library.DataEvents().OnPopupItemClick = [this](TExMenuItem* item, TCustomVdkData* node) {
        fCommands->PopupClick(item, node);
    };
    // A row's hint shows its phrase with the value macros worked out: a preview that
    // acts on nothing.
    library.DataEvents().OnPopupItemHint = [this](TCustomVdkData* node, QString& hint) {
        // The hint is replaced in place. For a node that is not a TVdkData the cast gives null,
        // and the macros are worked out without a phrase.
        hint = fWiring.Expansion().Values().ExpandPreviewMacros(hint, dynamic_cast<TVdkData*>(node));
    };
    library.DataEvents().OnPopupItemRightClick = [this](TExMenuItem*, TCustomVdkData* node, Qt::KeyboardModifiers,
                                                        int x, int y) { fCommands->PopupRightClick(node, x, y); };
}

TPopupWiring::~TPopupWiring()
{
    // Both callbacks reach the popup through this object, so they are taken away before it goes.
    // OnPopupGrabChanged captures nothing and can stay.
    fWiring.HookLink().OnPopupGrabAnswered = nullptr;
    fWiring.HookLink().OnPopupKey = nullptr;
    // Stop still hides the popup, so it has to run while fCursorPopup exists.
    Stop();
    fWiring.Library().RemoveObserver(fCursorPopup.get());
}

void TPopupWiring::InfoMouseUp(Qt::MouseButton button)
{
    // Only the right button has a meaning on the info line; it offers to switch the floating hints
    // over.
    if (button != Qt::RightButton)
        return;
    // The popup goes before the question is shown, so the message box does not have to share the
    // screen and the keyboard with it.
    fCursorPopup->HideCursorPopup();
    TVdkSettings& s = fWiring.MainWindow().Settings();
    if (SystemModalMessageBox(nullptr, Translator().TranslateStr(969), Translator().TranslateStr(840),
                              vdkdlg::MB_YESNO | vdkdlg::MB_ICONQUESTION)
        == vdkdlg::IDYES)
        s.SetDoFloatingHints(!s.DoFloatingHints());
    // Done after a yes and a no alike: the message box took the focus, and the user should be able
    // to go on typing in the window the popup was opened for.
    if (const vdk::TWindowId target = fWiring.Expansion().Mirror().GetWndBeforePopup(); target && fWiring.Platform().IsOpen())
        fWiring.Platform().Windows().Activate(target);
}

void TPopupWiring::ApplySettings()
{
    // Copies the settings into the popup, then makes the look and hands it round. It can be called
    // at any time and any number of times: Start runs it before the toolbars exist, later changes
    // run it with them.
    const TVdkSettings& s = fWiring.MainWindow().Settings();
    // The rows of every popup are laid out by it as they are made.
    vdkdata::SetPopupColumnLayout(s.PopupDisplayMode());
    vdk::TCursorPopupSettings& ps = fCursorPopup->Settings;
    ps.MaxCaptionLength = s.maxPopupDescLength();
    ps.MaxItems = s.MaxPopupItems();
    ps.PopupPositionMode = s.PopupPositionMode();
    ps.PopupFixedX = s.PopupFixedPositionX();
    ps.PopupFixedY = s.PopupFixedPositionY();
    ps.ConfigAllowed = fWiring.Library().ConfigAllowed();
    ps.HiddenMode = fWiring.MainWindow().Options().doHidden;
    // Only the low byte is kept, the key without its modifier bits: 0x0220 becomes 0x20.
    ps.ExecKey = quint16(s.ExecKey() & 0xFF);
    ps.PartExecKey = TExShortcut(s.PartExecKey());
    ps.BigPartExecKey = TExShortcut(s.BigPartExecKey());
    ps.PopupHideTimeout = s.PopupHideTimeout();
    ps.InfoMessage = Translator().TranslateStr(709);
    ps.SortPopupMode = s.SortPopupMode();
    ps.SortPopupCol = s.SortPopupCol();
    ps.SortPopupDir = s.SortPopupDir();
    ps.FilterDuplicates = fWiring.MainWindow().Options().doFilterPopup;

    // The one look of every popup, made once and handed to each.
    fLook = vdkopt::MakePopupAppearance([&s](TCfgId id) { return s.Value(id); });
    fLook.MakeProgramWide();
    fCursorPopup->SetLook(fLook);
    fChooser->SetLook(fLook);
    // Toolbars made later take the new caption length from the default; the tool popups that exist
    // already are painted again here.
    if (fToolbars) {
        fToolbars->DefaultCaptionLength = s.maxPopupDescLength();
        fToolbars->ForEachToolPopup([this](TExPopupMenu& menu) { PaintMenu(menu); });
    }
    // The tray may be missing, and then only the other popups get the look.
    if (TVdkTray* tray = fWiring.MainWindow().Tray()) {
        PaintMenu(*tray->TrayPopup());
        tray->TrayPopup()->SetMaxCaptionLength(s.maxPopupDescLength());
    }
}

void TPopupWiring::PaintMenu(TExPopupMenu& menu) const
{
    // Uses the look ApplySettings made last, so that has to run before the first menu is painted.
    fLook.PaintOn(menu);
    fLook.PaintHintsOn(menu);
}

void TPopupWiring::Start()
{
    // The order matters: settings first, since the toolbars are painted with the look made from
    // them, then the toolbars' handlers, and only then the toolbars themselves.
    TVdkSettings& s = fWiring.MainWindow().Settings();
    // The options dialog and the popup's own menus change these while the program runs.
    ApplySettings();
    // Drops the subscription of an earlier Start, which would otherwise run ApplySettings twice
    // for one change. The id 0 stands for none.
    s.Unsubscribe(fSettingsSubscription);
    fSettingsSubscription = s.Subscribe([this](const TVdkSettings&, const TCfgIdSet& changed) {
        if (changed.Touches(TSettingsTarget::Popups))
            ApplySettings();
    });

    // Without a folder for user data there is nowhere to keep the toolbars, so none are made. The
    // popup and its settings work all the same, which is why the toolbar methods below test
    // fToolbars.
    const QString folder = vdk::ProgramFolders().UserDataFolder;
    if (folder.isEmpty())
        return;
    fToolbars = std::make_unique<TFolderToolbars>(QDir(folder).filePath(QStringLiteral("vdkdesktop.xml")));
    fToolbars->FileLocation = [](TCustomVdkData* file) {
        // A node that does not lead to a file gives an empty location.
        auto* f = vdk::FileAt(file);
        return f ? f->GetLocation() : QString();
    };
    fToolbars->DefaultCaptionLength = s.maxPopupDescLength();
    fToolbars->DefaultMaxItems = s.MaxPopupItems();
    fToolbars->ApplyPopupSettings = [this](TExPopupMenu& menu) {
        // Runs for a toolbar's popup when the toolbars ask for their settings; later changes of
        // the look reach it through ApplySettings.
        PaintMenu(menu);
        menu.SetInfoMessage(Translator().TranslateStr(707));
        menu.ResizeHintV = Translator().TranslateStr(2241);
        menu.ResizeHintVmax = Translator().TranslateStr(2242);
        menu.ResizeHintH = Translator().TranslateStr(2243);
        menu.ResizeHintHmax = Translator().TranslateStr(2244);
        menu.DragDropEnabled = true;
    };
    // A toolbar's title menu: its folder's rules for the program in front, and its editor.
    const auto onFolder = [this](void (vdk::TPopupCommands::*command)()) {
        return [this, command](TCustomVdkFolder* folder) {
            // The commands take no argument: the folder they act on is handed over in
            // IgnoredPhrase, so it must be set before the call.
            fCommands->IgnoredPhrase = folder;
            (fCommands.get()->*command)();
        };
    };
    fToolbars->OnShowInAppClick = onFolder(&vdk::TPopupCommands::OnlyDataAppMenuClick);
    fToolbars->OnHideInAppClick = onFolder(&vdk::TPopupCommands::NoPhraseInAppMenuClick);
    fToolbars->OnEditAppsClick = onFolder(&vdk::TPopupCommands::EditDataAppsMenuClick);
    fToolbars->OnEditPhraseClick = onFolder(&vdk::TPopupCommands::EditDataMenuClick);
    // Closing a toolbar may only mean "not in this program": on the user's yes
    // the folder's rules for the program in front are edited instead, once the
    // close has returned.
    fToolbars->OnToolbarCanClose = [this](TCustomVdkFolder* folder, bool& canClose) {
        // While the program closes no question is asked. In that case, and on any answer but yes,
        // canClose keeps its value and the toolbar closes as usual.
        if (fWiring.MainWindow().AppClosing() || ShowHintMessage(22) != vdkdlg::IDYES)
            return;
        canClose = false;
        QTimer::singleShot(0, this, [this, folder] { EditAppRules(folder); });
    };
    // Files dropped on a toolbar become phrases or imports there; text becomes a phrase.
    fToolbars->OnToolDrop = [this](TCustomVdkFolder* toolbar, TCustomVdkData* item, const QMimeData* data,
                                   Qt::DropAction& effect) {
        // A drop that was not taken is reported as ignored, so the source does not believe it was
        // delivered.
        if (!fWiring.CaptureWiring().Capture().ToolDrop(toolbar, item, data))
            effect = Qt::IgnoreAction;
        else if (effect == Qt::MoveAction)
            effect = Qt::CopyAction; // the source keeps what it gave
    };
    // A folder row dragged out of the tray menu or the popup at the caret stays
    // on the desktop as a toolbar where it was let go.
    WireFolderDragOut(fCursorPopup->Menu());
    if (TVdkTray* tray = fWiring.MainWindow().Tray(); tray && tray->TrayPopup())
        WireFolderDragOut(*tray->TrayPopup());
    fToolbars->OnItemDragStart = [this](TCustomVdkData* item) { return StartItemDrag(item); };
    // The toolbars have to hear of changes in the library before the first one is restored, and
    // Stop takes them off the list before it destroys them.
    fWiring.Library().AddObserver(fToolbars.get());
    // Toolbars show for the application in front; until one is known, for any.
    if (auto* root = dynamic_cast<TVdkData*>(&fWiring.Library()))
        root->UpdateAppVisibility(QString(), QString());
    // Goes through the top level of the library only; children that are not folders have no
    // toolbars to restore.
    for (int i = 0; i < fWiring.Library().Count(); ++i)
        if (TCustomVdkFolder* file = fWiring.Library().Child(i)->AsFolder())
            fToolbars->RestoreToolbars(file);
    // The restored toolbars are shown or hidden only now, once all of them exist and the library's
    // visibility has been set above.
    UpdateFloatsAppVisibility();
}

void TPopupWiring::Stop()
{
    // The id is set to 0 in the same step, so the Stop in the destructor does no harm after an
    // earlier one.
    fWiring.MainWindow().Settings().Unsubscribe(std::exchange(fSettingsSubscription, 0));
    fCursorPopup->HideCursorPopup();
    if (fToolbars) {
        // Must come before the reset, or the library would go on calling a destroyed observer.
        fWiring.Library().RemoveObserver(fToolbars.get());
        fToolbars.reset();
    }
}

void TPopupWiring::UpdateFloatsAppVisibility()
{
    if (fToolbars)
        fToolbars->UpdateFloatsAppVisibility();
}

void TPopupWiring::WireFolderDragOut(TExPopupMenu& menu)
{
    menu.OnDragStart = [this](TExPopupMenu*, TExMenuItem* item, int, int, TExPopupDragType& type) {
        // Rows without a node leave Data null. A folder row is dragged as a folder; an
        // ExtendedFile is a folder too, but goes the way of a phrase and is dragged only if it has
        // something to offer.
        auto* node = item ? static_cast<TCustomVdkData*>(item->Data) : nullptr;
        if (node && node->AsFolder() && node->DataType() != vdkdt::ExtendedFile)
            type = TExPopupDragType::pdtFolder;
        else
            type = StartItemDrag(node) ? TExPopupDragType::pdtItem : TExPopupDragType::pdtNone;
    };
    menu.OnDragEnd = [this](TExPopupMenu*, TExMenuItem* item, int x, int y, TExPopupDragType& type) {
        // The type is read before it is reset to none. Only a folder drag leaves a toolbar at the
        // place where it was let go; the end of an item drag does nothing here, as the QDrag
        // delivers it.
        const bool folderDrag = type == TExPopupDragType::pdtFolder;
        type = TExPopupDragType::pdtNone;
        auto* node = item ? static_cast<TCustomVdkData*>(item->Data) : nullptr;
        if (TCustomVdkFolder* folder = node ? node->AsFolder() : nullptr; folder && folderDrag)
            ShowFolderToolbar(folder, x, y);
    };
}

bool TPopupWiring::StartItemDrag(TCustomVdkData* node)
{
    auto* item = dynamic_cast<TVdkData*>(node);
    // No formats means there is nothing to drag. A true result only says that a drag has been
    // scheduled: it has not begun when the caller gets its answer.
    QStringList formats = vdk::TPhraseDragData::FormatsOf(item);
    if (formats.isEmpty())
        return false;
    // The drag runs its own event loop: it starts after the popup's handler.
    QTimer::singleShot(0, this, [this, item, formats] {
        // The text is not worked out here: the drag data gets a callback that has the insertion
        // render it when the content is wanted.
        auto* data = new vdk::TPhraseDragData(item, formats, [this](TVdkData* dragged, vdk::TClipboardContent& content) {
            return fWiring.Expansion().Insertion().RenderDragText(dragged, content);
        });
        // Registered for the length of the drag, since the library can change while the drag's
        // event loop runs.
        fWiring.Library().AddObserver(data);
        // The QDrag owns the data from setMimeData on and may have deleted it by the time exec
        // returns. The guarded pointer is null then, and there is no observer left to name.
        QPointer<vdk::TPhraseDragData> alive(data);
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        // Does not return before the drag is over. Only copying is offered, so a target cannot ask
        // for the phrase to be moved out of the library.
        drag->exec(Qt::CopyAction);
        if (alive)
            fWiring.Library().RemoveObserver(alive);
        drag->deleteLater();
    });
    return true;
}

namespace {

// Compares addresses only: a node freed meanwhile is never touched.
bool HoldsNode(const TCustomVdkFolder* folder, const TCustomVdkData* node)
{
    // Searches depth first, each child before what lies under it. The starting folder itself is
    // not compared, so asking for the library's own root gives false.
    for (int i = 0; i < folder->Count(); ++i) {
        const TCustomVdkData* child = folder->Child(i);
        if (child == node)
            return true;
        if (const TCustomVdkFolder* sub = const_cast<TCustomVdkData*>(child)->AsFolder(); sub && HoldsNode(sub, node))
            return true;
    }
    return false;
}

} // namespace

void TPopupWiring::EditAppRules(TCustomVdkFolder* folder)
{
    // This runs from a timer after the toolbar's close has returned, and the folder may have been
    // deleted in between. It must not be used before it has been found in the library.
    if (!HoldsNode(&fWiring.Library(), folder))
        return;
    fCommands->IgnoredPhrase = folder;
    // A folder with program rules switched on opens its lists for editing; one without them gets
    // the command that keeps it out of the program in front.
    if (auto* data = dynamic_cast<TVdkData*>(folder); data && data->AppsEnabled())
        fCommands->EditDataAppsMenuClick();
    else
        fCommands->NoPhraseInAppMenuClick();
}

void TPopupWiring::ToggleFolderToolbar(TCustomVdkFolder* folder)
{
    if (!fToolbars || !folder)
        return;
    // A folder has at most one toolbar here: a second call closes it instead of making another at
    // the next free place.
    if (fToolbars->Toolbars().contains(folder)) {
        fToolbars->CloseToolbar(folder);
        return;
    }
    const QPoint at = fToolbars->NextFreeFloatPos();
    ShowFolderToolbar(folder, at.x(), at.y());
}

void TPopupWiring::ShowFolderToolbar(TCustomVdkFolder* folder, int x, int y)
{
    if (!fToolbars || !folder)
        return;
    // Both strings stay empty when no word record is known, and the caption also while the
    // platform is closed; the rules are then asked about an unnamed program.
    QString appExe, caption;
    if (vdk::PAutoWordRec rec = fWiring.Expansion().Mirror().GetCurrentWordRec()) {
        appExe = rec->AppExe;
        if (fWiring.Platform().IsOpen())
            caption = fWiring.Platform().Windows().WindowTitle(rec->MainWindow);
    }
    // The folder's visibility is brought up to date before its toolbar is made, and all toolbars
    // are gone through once it exists.
    folder->UpdateAppVisibility(appExe, caption);
    fToolbars->CreateToolbar(folder, x, y);
    UpdateFloatsAppVisibility();
    // The toolbar has been made either way. If the folder's rules keep it out of the program in
    // front, or the toolbars as a whole are not shown, a balloon tells the user why nothing
    // appeared. The folder's own rule is named first when both apply.
    if (!folder->CanPasteToApp(appExe, caption))
        fWiring.MainWindow().ShowBalloon(Translator().TranslateStr(2859), 19, 2000);
    else if (!fToolbars->ToolbarsVisible())
        fWiring.MainWindow().ShowBalloon(Translator().TranslateStr(2844), 0, 2000);
}

void TPopupWiring::ShowFolderPopup(TVdkData* folder, bool atMousePos)
{
    auto& state = fWiring.Expansion().Matcher().state();
    const bool hotkey = state.HotkeyPopup;
    QString appExe, caption;
    if (vdk::PAutoWordRec rec = fWiring.Expansion().Mirror().GetCurrentWordRec()) {
        appExe = rec->AppExe;
        if (fWiring.Platform().IsOpen())
            caption = fWiring.Platform().Windows().WindowTitle(rec->MainWindow);
    }
    // The mode is 2 for a popup asked for by hotkey and 1 otherwise. The folder is passed as a
    // list of one, the form ShowHotkeyPopup uses for several phrases.
    fCursorPopup->ShowAtCaret(hotkey ? 2 : 1, caption, appExe, {folder}, atMousePos);
}

void TPopupWiring::ShowHotkeyPopup(const QList<TVdkData*>& phrases, bool atMousePos)
{
    auto& state = fWiring.Expansion().Matcher().state();
    // Mode and candidates are set before the popup opens, so that they are there for anything that
    // runs while it is shown. If it does not open, the mode goes back to 0; otherwise the matcher
    // would believe in a popup that is not there. The 1 here is the matcher's mode, the 2 below
    // the popup's.
    state.PopupMode = 1;
    state.PopupCandidates = phrases;
    if (!fCursorPopup->ShowAtCaret(2, QString(), QString(), phrases, atMousePos))
        state.PopupMode = 0;
}

TVdkData* TPopupWiring::ChoosePhrase(const QList<TVdkData*>& candidates, int item)
{
    // Copied one by one because a list of TVdkData pointers does not convert to a list of pointers
    // to its base class.
    QList<TCustomVdkData*> list;
    for (TVdkData* c : candidates)
        list << c;
    // No popup over a typed abbreviation's popup, nor while expansion is held.
    fCursorPopup->HideCursorPopup();
    int delay = 0;
    TCustomVdkData* chosen =
        fChooser->ChoosePhrase(delay, list, 0, nullptr, false, item, fWiring.Expansion().Mirror().GetWndBeforePopup());
    // Closed without a pick: the insertion that asked ends, as after a cancelled question.
    if (!chosen && fChooser->LastMacroError == vdk::chCanceled)
        vdkmacro::MacroEngine().Fail(vdkmacro::meCancelled);
    // Null when nothing was chosen, and also when the choice is not a TVdkData. Only a cancelled
    // choice has been reported to the macro engine, so the caller has to test the result.
    return dynamic_cast<TVdkData*>(chosen);
}
