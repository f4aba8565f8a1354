// The page shown for a separator: nothing to edit, but the pane no longer
// shows the item selected before.
#pragma once

#include "editors/EditorFrame.h"

class TSepFrame : public TEditorFrame {
public:
    explicit TSepFrame(QWidget* parent = nullptr);
    void LoadData(TCustomVdkData* Data, int LoadType, bool ResetMultipleEdit) override;
    void SaveData() override {}
};
