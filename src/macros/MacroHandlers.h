// The command handlers that the command table points at. Each follows the
// handler contract: result and error go to the engine, True for success.
#pragma once

#include "macros/MacroCommandTable.h"

namespace vdkmacro {

// Questions to the user through the macro windows.
bool MacroInput(TMacroEngine& engine, const QString& args);
bool MacroCalendar(TMacroEngine& engine, const QString& args);

// Dates and times.
bool MacroDateTime(TMacroEngine& engine, const QString& args);
// The arguments arrive as one string, so a handler that takes several values has to split them
// itself.
bool MacroDate(TMacroEngine& engine, const QString& args);
bool MacroTime(TMacroEngine& engine, const QString& args);

// The body in front of "-count n", n times.
bool MacroLoop(TMacroEngine& engine, const QString& args);

// Calculation.
bool MacroCalc(TMacroEngine& engine, const QString& args);

// Text and condition values.
bool MacroLength(TMacroEngine& engine, const QString& args);
// The parameter list is the same for all handlers here, and the command table relies on that: one
// with another signature would not fit beside them.
bool MacroSubstr(TMacroEngine& engine, const QString& args);
bool MacroDecStr(TMacroEngine& engine, const QString& args);
bool MacroLastChars(TMacroEngine& engine, const QString& args);
bool MacroTrim(TMacroEngine& engine, const QString& args);
bool MacroTrimLeft(TMacroEngine& engine, const QString& args);
bool MacroTrimRight(TMacroEngine& engine, const QString& args);
bool MacroReplace(TMacroEngine& engine, const QString& args);
bool MacroPos(TMacroEngine& engine, const QString& args);
bool MacroLowerCase(TMacroEngine& engine, const QString& args);
bool MacroUpperCase(TMacroEngine& engine, const QString& args);
bool MacroLowerCaseFirst(TMacroEngine& engine, const QString& args);
bool MacroUpperCaseFirst(TMacroEngine& engine, const QString& args);
bool MacroLowerCaseWord(TMacroEngine& engine, const QString& args);
bool MacroUpperCaseWord(TMacroEngine& engine, const QString& args);
bool MacroOutputAll(TMacroEngine& engine, const QString& args);
bool MacroCond(TMacroEngine& engine, const QString& args);
bool MacroRegexGet(TMacroEngine& engine, const QString& args);
bool MacroRegexPos(TMacroEngine& engine, const QString& args);
bool MacroRegexRep(TMacroEngine& engine, const QString& args);

// Programs, windows, small values, layouts and the mouse.
bool MacroEnv(TMacroEngine& engine, const QString& args);
bool MacroRun(TMacroEngine& engine, const QString& args);
bool MacroOpen(TMacroEngine& engine, const QString& args);
bool MacroOpenFolder(TMacroEngine& engine, const QString& args);
bool MacroUrl(TMacroEngine& engine, const QString& args);
bool MacroFocus(TMacroEngine& engine, const QString& args);
bool MacroRnd(TMacroEngine& engine, const QString& args);
bool MacroAsc(TMacroEngine& engine, const QString& args);
// PumpUntil with an empty condition gives a pause that keeps events running and ends on cancel; a
// plain thread sleep in a handler would block the event loop for its whole length.
bool MacroSleep(TMacroEngine& engine, const QString& args);
bool MacroSetLayout(TMacroEngine& engine, const QString& args);
bool MacroGetLayout(TMacroEngine& engine, const QString& args);
bool MacroConvertLayout(TMacroEngine& engine, const QString& args);
bool MacroMousePosition(TMacroEngine& engine, const QString& args);
bool MacroMouseX(TMacroEngine& engine, const QString& args);
bool MacroMouseY(TMacroEngine& engine, const QString& args);
bool MacroVdkVersion(TMacroEngine& engine, const QString& args);
bool MacroOs(TMacroEngine& engine, const QString& args);
bool MacroCursor(TMacroEngine& engine, const QString& args);
bool MacroMail(TMacroEngine& engine, const QString& args);

// Clipboard, files, the file dialog and the directory.
bool MacroClipboard(TMacroEngine& engine, const QString& args);
// No service is among the parameters; handlers reach them through the engine, as the waits do with
// engine.System() and engine.Clock(). The pointers in TMacroSystem start as null, so they need a
// test before use.
bool MacroInsertClipboard(TMacroEngine& engine, const QString& args);
bool MacroSetClipboard(TMacroEngine& engine, const QString& args);
bool MacroTextFile(TMacroEngine& engine, const QString& args);
bool MacroImgFile(TMacroEngine& engine, const QString& args);
bool MacroRtfFile(TMacroEngine& engine, const QString& args);
bool MacroHtmlFile(TMacroEngine& engine, const QString& args);
bool MacroWordFile(TMacroEngine& engine, const QString& args);
bool MacroInsertFile(TMacroEngine& engine, const QString& args);
// The callbacks in TMacroSystem, OpenFileName among them, are std::function members that start
// empty, and calling an empty one throws std::bad_function_call.
bool MacroOpenDlg(TMacroEngine& engine, const QString& args);
bool MacroAdLdap(TMacroEngine& engine, const QString& args);

// Waits.
bool MacroWaitFor(TMacroEngine& engine, const QString& args);

// Web services.
bool MacroBitly(TMacroEngine& engine, const QString& args);
// For requests through IMacroHttp, Ok in the reply only says that an answer came: a 404 has Ok
// true as well, so Status must be looked at too.
bool MacroTwitter(TMacroEngine& engine, const QString& args);
bool MacroTranslate(TMacroEngine& engine, const QString& args);
bool MacroLangDetect(TMacroEngine& engine, const QString& args);

// DDE and the mail data of a mail client.
bool MacroDde(TMacroEngine& engine, const QString& args);
bool MacroDdeMacro(TMacroEngine& engine, const QString& args);
bool MacroDdeSet(TMacroEngine& engine, const QString& args);
bool MacroOlMailData(TMacroEngine& engine, const QString& args);

} // namespace vdkmacro
