// Routines on abbreviation lists, boundary-character sets and application
// lists that the trigger options and the editors share.
#pragma once

#include "core/TextHelpers.h"
#include "data/DataTypes.h"

#include <QString>
#include <QStringList>

namespace vdkdata {

// The 52 ASCII letters and the ten digits of the letter and digit modes.
extern const QString AutotextLetters;
extern const QString AutotextDigits;

// The text before the first "|", or the whole text.
QString FirstAutotext(const QString& text);
// The abbreviations of a "|"-separated list, empty ones kept as the list has them.
QStringList SplitAutotext(const QString& value);
// #0, tab, LF and CR as "#0", "#9", "#10", "#13"; everything else unchanged.
QString EscapeChars(const QString& chars);
QString UnescapeChars(const QString& text);
// For an edit box: #0 as "#0", tab and CR as the key names between blanks, LF as "#10".
QString CharsToDisplayText(const QString& chars);
// The characters joined by ", ", CR and tab by their key names.
QString CharsToNameList(const QString& chars);
// The mode a typed set stands for; the key words Enter, Tab, Space (and the
// German Leezeichen) in Text become their characters.
TAutotextCharsMode DetectCharsMode(QString& text, bool isLeft);
// The editors' simple choice 0..3 for a set of options.
int GetSimpleAutotextMode(int leftMode, int rightMode, bool autoPaste, bool removeChar, bool caseSensitive);

QString SubtractAppList(const QString& a, const QString& b);
QString MergeAppLists(const QString& a, const QString& b);
void DiffAppLists(const QString& oldList, const QString& newList, QString& added, QString& removed);

} // namespace vdkdata

namespace vdkdata {
using vdk::StrToBoolDef;
inline QString BoolToStr(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }
} // namespace vdkdata
