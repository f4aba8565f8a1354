// The editor window's view, format and macro commands (the phrase memos'
// gutter, special characters and font size, expert mode, the conversions of
// the shown phrase, macro editing) and the plain rules behind them: the
// access-write lists, the font steps, the help keyword, the saving and
// restoring of action shortcuts, and which menu items each phrase page offers.
#pragma once

#include "editors/PermissionRows.h"

#include <QKeySequence>
#include <QList>
#include <QObject>

#include <functional>

class QAction;
class QMenu;
class QWidget;
class TCustomVdkData;
class TCustomVdkFolder;
class TEditorFrame;

namespace vdkview {

enum class TAccessCommand { All, OnlyMe, OnlyMyGroup };
// The six lists the command gives a folder.
vdkperm::TPermLists AccessWriteLists(TAccessCommand command, const QString& user, const QString& groups);
// Whether the lists leave out someone a subfolder of the folder lets write, so they must be forced down.
bool NeedForce(TAccessCommand command, const TCustomVdkFolder* folder, const QString& user, const QString& domain,
               const QString& groups, const vdkperm::TPermLists& lists);

// The help page of the editor window for the item kind shown.
QString HelpKeyword(int dataType);

// The Format menu's items; the item runs the conversion of the frame shown, if it has one.
enum class TFormatItem { Plain, RTF, HTML, Word, Image };
// The frame's action that the item runs; nullptr: nothing happens.
QAction* FormatItemAction(TEditorFrame* shownFrame, TFormatItem item);

// The shortcuts of a window's actions, kept while they are switched off.
class TActionHotkeys {
public:
    // Off: each action's shortcut is kept by its index and removed. On: they
    // come back, but only when as many were kept as there are actions.
    void Enable(const QList<QAction*>& actions, bool value);
    int Saved() const { return int(fSaved.size()); }

private:
    QList<QKeySequence> fSaved;
};

} // namespace vdkview

// What the view commands read and change of the program.
class IEditorViewHost {
public:
    virtual ~IEditorViewHost() = default;
    virtual bool Gutter() const = 0;
    virtual void SetGutter(bool value) = 0;
    virtual bool ShowChars() const = 0;
    virtual void SetShowChars(bool value) = 0;
    virtual bool WordWrap() const = 0;
    virtual void SetWordWrap(bool value) = 0;
    virtual bool SyntaxHighlighting() const = 0;
    virtual void SetSyntaxHighlighting(bool value) = 0;
    virtual int PlainFontSize() const = 0;
    virtual void SetPlainFontSize(int value) = 0;
    // The document view's fit: true fitted to the window, false at its own size.
    virtual bool DocumentFit() const = 0;
    virtual void SetDocumentFit(bool fit) = 0;
    virtual bool SimpleMode() const = 0;
    virtual void SetSimpleMode(bool value) = 0;
    virtual bool ConfigAllowed() const = 0;
    // The frame on show; nullptr for none.
    virtual TEditorFrame* ShownFrame() const = 0;
    virtual QWidget* Window() = 0;
};

class TEditorViewCommands : public QObject {
public:
    explicit TEditorViewCommands(IEditorViewHost& host);

    // Fills the window's View, Format, Macro and Insert menus.
    void Build(QMenu* view, QMenu* format, QMenu* macro, QMenu* insert);
    // The menus follow the page of the phrase shown (255: no phrase shown).
    void UpdatePhrasePopup(int mode, TCustomVdkData* data);
    // Simple and expert mode: leaving simple mode asks first (hint 4).
    void DoSwitchMode();
    // Off while a hotkey edit has the focus, so that the keys the user
    // presses there become the hotkey rather than run a command.
    void EnableActionHotkeys(bool value);
    // The View menu's items changed their visibility.
    std::function<void()> OnMenusChanged;

    QAction* ViewExpertItem = nullptr;
    QAction* GutterAct = nullptr;
    QAction* CharsAct = nullptr;
    QAction* WrapAct = nullptr;
    QAction* SynAct = nullptr;
    QMenu* ViewFontItem = nullptr;
    QAction* FontBiggerAct = nullptr;
    QAction* FontSmallerAct = nullptr;
    QAction* FontDefaultAct = nullptr;
    QAction* ViewSourceItem = nullptr;
    QAction* FitAct = nullptr;
    QAction* OneToOneAct = nullptr;
    QAction* FormatPlainItem = nullptr;
    QAction* FormatRTFItem = nullptr;
    QAction* FormatHTMLItem = nullptr;
    QAction* FormatWordItem = nullptr;
    QAction* FormatImageItem = nullptr;
    QAction* EditMacroAct = nullptr;
    QAction* InsImgItem = nullptr;
    QAction* InsLinkItem = nullptr;
    QAction* InsLineItem = nullptr;

private:
    void RunFormat(vdkview::TFormatItem item);
    void StepFont(int step);
    void MacroItemClick();
    void Insert(int which);
    void UpdateChecks();

    IEditorViewHost& fHost;
    vdkview::TActionHotkeys fHotkeys;
    QMenu* fFormat = nullptr;
    QMenu* fMacro = nullptr;
    int fMode = 255;
};
