/*
 * Answers the phrase nodes' queries from TVdkSettings at each call, so a changed setting shows at
 * the next query, and keeps such a view registered while a TDataSettingsRegistration lives.
 */
#include "shell/ShellDataSettings.h"

#include "shell/Settings.h"

// Valid makes the first call convert even an empty edit form, which would otherwise match the
// cache's initial state.
QString TShellDataSettings::Converted(TConvertedSet& cache, const QString& editForm)
{
    if (!cache.Valid || cache.EditForm != editForm) {
        cache.EditForm = editForm;
        cache.Chars = TVdkSettings::EditFormToChars(editForm);
        cache.Valid = true;
    }
    return cache.Chars;
}

QString TShellDataSettings::StandardLeftChars() const { return Converted(fLeft, fSettings.CharsBefore()); }
QString TShellDataSettings::StandardRightChars() const { return Converted(fRight, fSettings.CharsAfter()); }
int TShellDataSettings::GlobalTimingInterval() const { return fSettings.GlobalTimingInterval(); }
bool TShellDataSettings::KeepReadContent() const { return fSettings.CacheSQLData(); }
int TShellDataSettings::TakeClbFrom() const { return fSettings.TakeClbFrom(); }
int TShellDataSettings::PopupHintLength() const { return fSettings.PopupHintLength(); }
bool TShellDataSettings::NoEdit() const { return fSettings.doNoEdit(); }
bool TShellDataSettings::NoSettings() const { return fSettings.doNoSettings(); }

// fView is declared before fPrevious and so is complete when its address is registered.
TDataSettingsRegistration::TDataSettingsRegistration(const TVdkSettings& settings)
    : fView(settings), fPrevious(vdkdata::SetDataSettings(&fView))
{
}

TDataSettingsRegistration::~TDataSettingsRegistration()
{
    // Nested registrations must end in reverse order, or a view already destroyed would be put
    // back.
    vdkdata::SetDataSettings(fPrevious);
}
