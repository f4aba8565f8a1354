// The editor frames of containers: a folder, and (TFileFrame) a phrase file
// or the library root. Beside the trigger options they edit the note and show
// who may change the container, with the access-rights dialog behind it.
#pragma once

#include "editors/TriggerFrame.h"

class QGroupBox;
class QStackedWidget;

class TContainerFrame : public TTriggerFrame {
public:
    explicit TContainerFrame(QWidget* parent = nullptr);

    QLabel* InfoLbl;
    QPlainTextEdit* InfoMemo;
    QGroupBox* InfoGroup;
    QLabel* InfoText;

    bool ShowAccess() const { return fShowAccess; }
    void ShowAccessRights(bool show) { fShowAccess = show; }
    void AccessCheckClick();
    void AccessLblClick();
    void AccessMoreLblClick();
    // The access-rights dialog for the item; true when closed with OK.
    bool ShowSecurityDialog(QCheckBox* sender);

protected:
    void LoadOwn() override;
    void SaveOwn() override;
    void LayoutOwn() override;
    void ResetOwnBoxes() override;
    void UpdateOwnLabels() override;
    void TranslateOwn() override;
    TCustomVdkFolder* Folder() const;
};

class TFolderFrame : public TContainerFrame {
public:
    explicit TFolderFrame(QWidget* parent = nullptr);

protected:
    bool Accepts(const TCustomVdkData* data) const override;
};

class TFileFrame : public TContainerFrame {
public:
    explicit TFileFrame(QWidget* parent = nullptr);

    QStackedWidget* FileControl;
    QWidget* InfoTab;
    QLabel* InfoLabel1;
    QWidget* SettingsTab;
    // The network option changed; the frame shows nothing of it.
    void UpdateNetworkState() {}

protected:
    bool Accepts(const TCustomVdkData* data) const override;
    void LayoutOwn() override;
    void TranslateOwn() override;
};
