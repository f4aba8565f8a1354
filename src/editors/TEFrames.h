// The editor frames of TextExpander files: a group (description, when its
// snippets expand, whether they are only suggested) and a snippet (description,
// abbreviation, case mode, and its content as plain text with the macro
// highlighting, or as rich text). Content the file holds in a form the
// program cannot show is left as it is.
#pragma once

#include "editors/EditorFrame.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTextEdit;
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
    void LoadData(TCustomVdkData* Data, int LoadType, bool ResetMultipleEdit) override;
    void SaveData() override;

    QLabel* DescLbl;
    QLineEdit* DescEdit;
    QLabel* ContentLbl;
    QStackedWidget* ViewControl;
    QPlainTextEdit* Memo;
    QTextEdit* RichMemo;
    QPushButton* PlainBtn;
    QPushButton* RTFBtn;
    QLabel* AbbrevLabel;
    QLineEdit* AbbrevEdit;
    QComboBox* CaseCombo;

    // A new snippet's content follows its description until the content is edited.
    bool WasNew = false;
    int ViewMode() const { return fViewMode; }
    bool Supported() const { return fSupported; }
    void PlainActExecute();
    void RTFActExecute();

private:
    TTEData* Snippet() const;
    void ShowContent();
    void StoreContent();
    void DescEditChange();
    bool eventFilter(QObject* watched, QEvent* event) override;

    int fViewMode = 0;
    bool fSupported = true;
    bool fSkipTextChange = false;
};
