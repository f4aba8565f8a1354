// Environment variables, read and expanded in texts.
#pragma once

#include <QString>

namespace vdk {

QString GetEnvVar(const QString& name);
// %NAME% references of set variables expanded; others stay as written.
QString ExpandEnvVars(const QString& text);

} // namespace vdk
