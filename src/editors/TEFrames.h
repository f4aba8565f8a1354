// The editor frames of TextExpander files: a group (description, when its
// snippets expand, whether they are only suggested) and a snippet (description,
// abbreviation, case mode, and its content as plain text with the macro
// highlighting and editing aids of the phrase editor, or as rich text).
// Content the file holds in a form the program cannot show is left as it is.
#pragma once

#include "editors/EditorFrame.h"

#include <QPoint>
#include <memory>

class IPhraseFrameHost;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTextEdit;
class QTimer;
class TFormatToolBar;
class TSynVdkMacrosSyn;
class TTEData;
class TTEGroup;

namespace vdkteframe {

// The expand-after choices: 0 "Space", 1 "Everything except letters and
// numbers", 2 "Any character", from and to the right boundary mode.
int ExpandIndexOfMode(int rightMode);
int ModeOfExpandIndex(int index);
// The case choices: 0 sensitive, 1 insensitive, 2 automatic.
int CaseIndex(bool caseSensitive, bool autoCase);
// "{#" opens a macro, a "}" closes one; in text before the caret a "}" counts
// only while a macro is open.
int CountOpenMacros(const QString& text, bool countEveryClose);
// Typing "#" right after "{" closes the new macro at once unless a "}" after
// the caret is still waiting for its "{#".
bool CloseTypedMacro(const QString& before, const QString& after);

} // namespace vdkteframe

class TTEGroupFrame : public TEditorFrame {
public:
    explicit TTEGroupFrame(QWidget* parent = nullptr);
    void LoadData(TCustomVdkData* Data, int LoadType, bool ResetMultipleEdit) override;
    void SaveData() override;

    QLabel* DescLbl;
    QLineEdit* DescEdit;
    QLabel* ExpandLbl;
    QComboBox* ExpandCombo;
    class QCheckBox* SuggestCheck;
};

class TTEPhraseFrame : public TEditorFrame {
public:
    explicit TTEPhraseFrame(QWidget* parent = nullptr);
    ~TTEPhraseFrame() override;
    void LoadData(TCustomVdkData* Data, int LoadType, bool ResetMultipleEdit) override;
    void SaveData() override;

    // The editor window's menus, macro dialogs and jumps; null: the program's defaults.
    IPhraseFrameHost* Host = nullptr;

    QLabel* DescLbl;
    QLineEdit* DescEdit;
    QLabel* ContentLbl;
    QStackedWidget* ViewControl;
    QPlainTextEdit* Memo = nullptr; // the phrase editor's memo, gutter hidden
    TSynVdkMacrosSyn* Highlighter;
    QWidget* RTFPanel;
    TFormatToolBar* RTFToolBar;
    QTextEdit* RichMemo;
    QPushButton* PlainBtn;
    QPushButton* RTFBtn;
    QLabel* AbbrevLabel;
    QLineEdit* AbbrevEdit;
    QComboBox* CaseCombo;
    QTimer* HintTimer = nullptr;

    // The editors' context menu.
    QMenu* PhrasePopup;
    QMenu* MacroItem;
    QMenu* FontItem;
    QAction* EditUndo;
    QAction* EditCut;
    QAction* EditCopy;
    QAction* EditPaste;
    QAction* EditDelete;
    QAction* EditSelectAll;
    QAction* CommentAct;
    QAction* UncommentAct;
    QAction* PlainAct;
    QAction* RTFAct;

    // A new snippet's content follows its description until the content is edited.
    bool WasNew = false;
    int ViewMode() const { return fViewMode; }
    bool Supported() const { return fSupported; }
    void PlainActExecute();
    void RTFActExecute();

    // Macro editing in the plain editor.
    void MacroClick(int commandIndex);
    void LDAPClick(int position);
    bool IsInMacro();
    void EditMacro();
    void CommentActExecute();
    void UncommentActExecute();
    void OpenPath(const QString& text);
    // What lies under a point of the plain editor; the flags of the last press.
    void MemoMouseDown(const QPoint& pos);
    void MemoDblClick();
    void MemoMouseUp();
    // The hint over a point of the plain editor: a command's caption, or what a
    // double click on an abbreviation or a path does; empty elsewhere.
    QString MemoHintAt(const QPoint& pos) const;
    void PhrasePopupPopup();
    bool InGutter = false, InMacro = false, InComment = false, InAutotext = false, InPath = false;
    bool DoItemSwitch = false;
    bool WasClicked = false;
    int SelMacroStart = 0;  // 1-based, just after "{#"
    QString SelMacroText;
    int LastSelStart = 0;
    QPoint LastMacroHintPos;

private:
    TTEData* Snippet() const;
    IPhraseFrameHost& HostOrDefault() const;
    void ShowContent();
    void StoreContent();
    void DescEditChange();
    void EditAction(int which);
    void InsertMacroText(const QString& text);
    void FindMacroAt(int index0);
    void MemoMouseMove(const QPoint& pos);
    void HintTimerTimer();
    bool eventFilter(QObject* watched, QEvent* event) override;

    int fViewMode = 0;
    bool fSupported = true;
    bool fSkipTextChange = false;
    QString fPendingHint;
    mutable std::unique_ptr<IPhraseFrameHost> fDefaultHost;
};
