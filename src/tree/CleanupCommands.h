// Commands that reorganise many items at once: delete duplicate phrases,
// sort folders, strip formatting from phrases, drop the stored side data of
// rich-text phrases, and set the texts a folder adds around its phrases.
#pragma once

#include "tree/DuplicateRemoval.h"

#include <QObject>

class QAction;
class QMenu;
class TCustomVdkData;
class TCustomVdkFolder;
class QWidget;
class TPhraseEditor;

namespace vdkclean {
// Sort field and mode from the menu's tags: submenu 242 description, 243
// autotext, 286 phrase text; entries 256 A->Z, 257 Z->A, 202 length
// ascending, 203 length descending.
struct TSortChoice {
    int Field = 0;     // 0 description, 1 autotext, 2 phrase text
    int Mode = 0;      // 0 alphabetical, 1 by length
    int Direction = 0; // 0 ascending, 1 descending
};
TSortChoice SortChoice(int submenuTag, int entryTag);
// After a question, every rich-text phrase of the library keeps only its
// texts (no picture, document or file references); false when declined.
bool RemoveMetadata(TCustomVdkFolder& library, QWidget* owner);
} // namespace vdkclean

class TCleanupCommands : public QObject {
public:
    explicit TCleanupCommands(TPhraseEditor& editor);

    QAction* DelDuplicatesAct;
    QAction* RemFormatAct;
    QAction* TextAddAct;
    // The "Sort" submenu with its three field submenus.
    QMenu* BuildSortMenu(QWidget* parent);

    void DelDuplicatesActExecute();
    void SortExecute(int submenuTag, int entryTag);
    void RemFormatActExecute();
    // Every rich-text phrase of the library keeps only its texts; after a question.
    void RemoveMetadata();
    void TextAddActExecute();

    TDuplicateRemoval Duplicates;
    // Phrases "Remove formatting" left as they were: read-only, or a picture or document.
    int LastSkipped = 0;

private:
    QString Text(int id) const;
    TPhraseEditor& fEditor;
};
