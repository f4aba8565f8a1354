// The editor frames of TextExpander files: a group (description, when its
// snippets expand, whether they are only suggested) and a snippet (description,
// abbreviation, case mode, and its content as plain text with the macro
// highlighting and editing aids of the phrase editor, or as rich text).
// Content the file holds in a form the program cannot show is left as it is.
#pragma once

#include "editors/EditorFrame.h"
#include "editors/MacroMemoAids.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTextEdit;
class TFormatToolBar;
class TTEData;
class TTEGroup;

namespace vdkteframe {

// The expand-after choices: 0 "Space", 1 "Everything except letters and
// numbers", 2 "Any character", from and to the right boundary mode.
int ExpandIndexOfMode(int rightMode);
int ModeOfExpandIndex(int index);
// The case choices: 0 sensitive, 1 insensitive, 2 automatic.
int CaseIndex(bool caseSensitive, bool autoCase);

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

class TTEPhraseFrame : public TEditorFrame, public TMacroMemoAids {
public:
    explicit TTEPhraseFrame(QWidget* parent = nullptr);
    ~TTEPhraseFrame() override;
    // The text editors' line wrapping and macro colouring (the view options).
    void SetWordWrap(bool wrap);
    void SetSyntaxHighlighting(bool on);
    void LoadData(TCustomVdkData* Data, int LoadType, bool ResetMultipleEdit) override;
    void SaveData() override;

    QLabel* DescLbl;
    QLineEdit* DescEdit;
    QLabel* ContentLbl;
    QStackedWidget* ViewControl;
    QWidget* RTFPanel;
    TFormatToolBar* RTFToolBar;
    QTextEdit* RichMemo;
    QPushButton* PlainBtn;
    QPushButton* RTFBtn;
    QLabel* AbbrevLabel;
    QLineEdit* AbbrevEdit;
    QComboBox* CaseCombo;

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

    // Macro insertion in the plain and the rich editor.
    void InsertMacroText(const QString& text) override;
    void OpenPath(const QString& text) { OpenPathInExplorer(text); }
    void PhrasePopupPopup();
    int LastSelStart = 0;

protected:
    bool MemoPageShown() const override { return fViewMode == 0; }
    bool MemoEditable() const override { return fSupported && fViewMode == 0; }
    void MemoTabOut() override { focusNextChild(); }

private:
    TTEData* Snippet() const;
    void ShowContent();
    void StoreContent();
    void DescEditChange();
    void EditAction(int which);
    bool eventFilter(QObject* watched, QEvent* event) override;

    int fViewMode = 0;
    bool fSupported = true;
    bool fSkipTextChange = false;
};
