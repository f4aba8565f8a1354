// The phrase nodes read their settings (abbreviation boundaries, the clipboard
// length, the popup hint length, the editing switches) through this view of the
// program's settings, so that config.xml and the command line reach them.
#pragma once

#include "data/DataSettings.h"

class TVdkSettings;

class TShellDataSettings : public TDataSettings {
public:
    explicit TShellDataSettings(const TVdkSettings& settings) : fSettings(settings) {}

    QString StandardLeftChars() const override;
    QString StandardRightChars() const override;
    int GlobalTimingInterval() const override;
    bool KeepReadContent() const override;
    QString RootUserName() const override { return fDefaults.RootUserName(); }
    int TakeClbFrom() const override;
    int PopupHintLength() const override;
    bool NoEdit() const override;
    bool NoSettings() const override;

private:
    // Every node of a loading library asks for both sets: they are converted
    // from their edit form once per change of the setting, not once per node.
    struct TConvertedSet {
        QString EditForm;
        QString Chars;
        bool Valid = false;
    };
    static QString Converted(TConvertedSet& cache, const QString& editForm);

    const TVdkSettings& fSettings;
    TDefaultDataSettings fDefaults;
    mutable TConvertedSet fLeft;
    mutable TConvertedSet fRight;
};

// Makes the settings the ones the phrase nodes read for its lifetime.
class TDataSettingsRegistration {
public:
    explicit TDataSettingsRegistration(const TVdkSettings& settings);
    ~TDataSettingsRegistration();
    TDataSettingsRegistration(const TDataSettingsRegistration&) = delete;
    TDataSettingsRegistration& operator=(const TDataSettingsRegistration&) = delete;

private:
    TShellDataSettings fView;
    const TDataSettings* fPrevious;
};
