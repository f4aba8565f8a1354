/*
 * Passes the editor frames' requests straight to the main window and its settings. Nothing is kept
 * or range-checked here, so a value set through a frame reaches the settings as given and the next
 * read comes from there. The application-list dialog takes another way, through the callback held
 * in the class.
 */
#include "app/ProgramFrameServices.h"

#include "shell/VdkMWnd4.h"

int TProgramFrameServices::MinRefineLength() const { return fWindow.Settings().MinRefineLength(); }
// Goes to the window itself, not to its settings, because this opens the dialog and changes no
// value.
void TProgramFrameServices::OpenSettings(int bubbleHelp, int switchToTab) { fWindow.OpenSettings(bubbleHelp, switchToTab); }
bool TProgramFrameServices::ClipPlain() const { return fWindow.Settings().ClipPlain(); }
void TProgramFrameServices::SetClipPlain(bool value) { fWindow.Settings().SetClipPlain(value); }
bool TProgramFrameServices::ClipTrim() const { return fWindow.Settings().ClipTrim(); }
void TProgramFrameServices::SetClipTrim(bool value) { fWindow.Settings().SetClipTrim(value); }
int TProgramFrameServices::AcMinLength() const { return fWindow.Settings().AcMinLength(); }
void TProgramFrameServices::SetAcMinLength(int value) { fWindow.Settings().SetAcMinLength(value); }
int TProgramFrameServices::AcMinCount() const { return fWindow.Settings().AcMinCount(); }
void TProgramFrameServices::SetAcMinCount(int value) { fWindow.Settings().SetAcMinCount(value); }
int TProgramFrameServices::MinLastSentenceLength() const { return fWindow.Settings().MinLastSentenceLength(); }
void TProgramFrameServices::SetMinLastSentenceLength(int value) { fWindow.Settings().SetMinLastSentenceLength(value); }
