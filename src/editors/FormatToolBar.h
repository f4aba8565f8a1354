// The formatting tool bar of the phrase editor's rich-text and HTML views: font,
// bold, italic, underline, alignment, lists, pictures, links and lines, acting
// on one QTextEdit through its cursor, so every command is one undoable edit.
#pragma once

#include <QTextCharFormat>
#include <QToolBar>

class QTextEdit;

class TFormatToolBar : public QToolBar {
public:
    // withLine: the HTML view also offers a horizontal line.
    TFormatToolBar(QTextEdit* editor, bool withLine, QWidget* parent = nullptr);

    QAction* FontBtn;
    QAction* BoldBtn;
    QAction* ItalBtn;
    QAction* UnderBtn;
    QAction* LeftBtn;
    QAction* CenterBtn;
    QAction* RightBtn;
    QAction* FillBtn;
    QAction* UnOrderBtn;
    QAction* OrderBtn;
    QAction* ImgBtn;
    QAction* LinkBtn;
    QAction* SepBtn = nullptr;

    void ToggleBold();
    void ToggleItalic();
    void ToggleUnderline();
    void SetAlignment(Qt::Alignment alignment);
    void MakeList(bool ordered);
    // Asks for a picture file and puts it in at the cursor.
    void InsertPicture();
    // Asks for the link target; the selection, or the target itself, becomes the link.
    void InsertLink();
    void InsertLine();
    void ChooseFont();
    // At the edge of a link the caret's format leaves the link, so that typing
    // there does not lengthen it.
    void LeaveLinkAtCaret();

private:
    void MergeFormat(const QTextCharFormat& format);
    void UpdateChecks();
    QTextEdit* fEditor;
};
