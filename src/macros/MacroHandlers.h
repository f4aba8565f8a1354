// The command handlers that the command table points at. Each follows the
// handler contract: result and error go to the engine, True for success.
#pragma once

#include "macros/MacroCommandTable.h"

namespace vdkmacro {

// Commands whose handlers are not part of this build yet: a clear failure, never an empty success.
bool MacroNotAvailable(TMacroEngine& engine, const QString& args);

// Dates and times.
bool MacroDateTime(TMacroEngine& engine, const QString& args);
bool MacroDate(TMacroEngine& engine, const QString& args);
bool MacroTime(TMacroEngine& engine, const QString& args);

// The body in front of "-count n", n times.
bool MacroLoop(TMacroEngine& engine, const QString& args);

// Calculation.
bool MacroCalc(TMacroEngine& engine, const QString& args);

// Text and condition values.
bool MacroLength(TMacroEngine& engine, const QString& args);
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

} // namespace vdkmacro
