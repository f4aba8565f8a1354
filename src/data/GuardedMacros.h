// The macros of a phrase that act outside the text it types: they run a
// program, open a file, folder or address, read a local file or send mail.
// A phrase file from elsewhere is outside input; these of its macros run only
// once the user trusted them (storage/MacroTrust.h).
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace vdkdata {

// The command name (lower case, as after "{#") is one of those.
bool IsGuardedMacroName(QStringView name);

// Each such macro of text as written, from its "{#" to its closing brace
// (nested macros inside it included), in order; escaped ones ("\\\{#") are
// text and left out. An unclosed macro runs to the end of the text.
QStringList GuardedMacros(QStringView text);

} // namespace vdkdata
