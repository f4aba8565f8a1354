// Small word-processor documents made by the tests: a .docx and an .odt whose
// first word is bold, with as many pages as asked.
#pragma once

#include <QByteArray>
#include <QString>

namespace vdktest {

QByteArray MakeDocx(const QString& boldWord, const QString& rest, int pages = 1);
QByteArray MakeOdt(const QString& boldWord, const QString& rest, int pages = 1);

} // namespace vdktest
