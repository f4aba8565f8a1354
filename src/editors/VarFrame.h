// The editor frame of a counter variable: its value and increment above the
// trigger options, which follow the variable's folder.
#pragma once

#include "editors/TriggerFrame.h"

class TStdSpinEdit;

class TVarFrame : public TTriggerFrame {
public:
    explicit TVarFrame(QWidget* parent = nullptr);

    QLabel* Label32;
    TStdSpinEdit* ValueEdit;
    QLabel* Label33;
    TStdSpinEdit* IncEdit;

    void UpdateControls() override;

protected:
    bool Accepts(const TCustomVdkData* data) const override;
    void LoadOwn() override;
    void SaveOwn() override;
    void TranslateOwn() override;
};
