// The macro editing aids a frame offers in its plain-text memo with the macro
// highlighter: what a press, a double click or a resting mouse finds there,
// the parameter dialog of the macro under the caret, the macro menu's
// insertions, comments, and the "}" that follows a typed "{#". The phrase
// frame and the snippet frame both take them from here.
#pragma once

#include <QPlainTextEdit>
#include <QList>
#include <QPoint>
#include <QString>
#include <QTextCursor>

#include <memory>

class IPhraseFrameHost;
class QEvent;
class QKeyEvent;
class QObject;
class QTimer;
class TDefaultPhraseFrameHost;
class TSynVdkMacrosSyn;

// The plain-text memo: line numbers in a gutter when asked for.
class TPhraseMemo : public QPlainTextEdit {
public:
    explicit TPhraseMemo(QWidget* parent = nullptr);
    void SetGutterVisible(bool visible);
    bool GutterVisible() const { return fGutterVisible; }
    int GutterWidth() const;
    void PaintGutter(QPaintEvent* event);
    QWidget* Gutter() const { return fGutter; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateGutter();
    QWidget* fGutter;
    bool fGutterVisible = false;
};

class TMacroMemoAids {
public:
    virtual ~TMacroMemoAids();

    // The editor window's menus, macro dialogs and jumps; null: the program's defaults.
    IPhraseFrameHost* Host = nullptr;
    TPhraseMemo* Memo = nullptr;
    TSynVdkMacrosSyn* Highlighter = nullptr;
    // Shows a hint once the mouse has rested on what it names.
    QTimer* HintTimer = nullptr;

    // What the last press in the memo lay on.
    bool InGutter = false, InMacro = false, InComment = false, InAutotext = false, InPath = false;
    // A double click on an abbreviation jumps on the release that follows it.
    bool DoItemSwitch = false;
    // The user clicked into the memo since it was loaded (Tab at its start moves on until then).
    bool WasClicked = false;
    int SelMacroStart = 0; // 1-based, just after "{#"
    // The macro found between "{#" and its "}", or the option value under the mouse.
    QString SelMacroText;
    QPoint LastMacroHintPos;

    // Puts the text a macro dialog gave in at the caret of the page shown.
    virtual void InsertMacroText(const QString& text) = 0;
    void MacroClick(int commandIndex);
    void LDAPClick(int position);
    bool IsInMacro();
    void EditMacro();
    void CommentActExecute();
    void UncommentActExecute();
    // A path a phrase names is shown in its folder, never run.
    void OpenPathInExplorer(const QString& value);
    void MemoMouseDown(const QPoint& pos);
    void MemoDblClick();
    void MemoMouseUp();
    // The hint over a point of the memo: a command's caption, or what a double
    // click on an abbreviation or a path does; empty elsewhere.
    QString MemoHintAt(const QPoint& pos) const;
    void MemoMouseMove(const QPoint& pos);
    void HintTimerTimer();

protected:
    TMacroMemoAids();
    // Called once the memo and its highlighter exist; owner filters the memo's
    // events and hands them to MacroMemoEvent.
    void AttachMacroMemo(QObject* owner);
    // The memo's mouse and key events; true when one was taken.
    bool MacroMemoEvent(QObject* watched, QEvent* event);
    // Tab at the very start of the memo, "#" typed after "{", and "}" typed over
    // the brace that "{#" put in, in memo.
    bool MacroMemoKeyPress(QPlainTextEdit* memo, QKeyEvent* event);
    IPhraseFrameHost& HostOrDefault() const;
    void ClearMacroClickFlags();

    // Whether the memo's page is shown, and whether its text may be changed there.
    virtual bool MemoPageShown() const = 0;
    virtual bool MemoEditable() const = 0;
    // Moves the focus on from the memo, as Tab does in the other fields.
    virtual void MemoTabOut() = 0;

private:
    void FindMacroAt(int index0);
    // A "}" typed just before a brace we put in steps over it, as code editors do.
    bool StepOverClosingBrace(QPlainTextEdit* memo);
    QString fPendingHint;
    // The braces put in behind a typed "{#", following the text as it changes.
    QList<QTextCursor> fClosingBraces;
    mutable std::unique_ptr<TDefaultPhraseFrameHost> fDefaultHost;
};
