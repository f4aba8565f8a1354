// The user manual (docs/manual, HTML pages installed with the program) and the
// help keywords of the program's windows: every Help button and the Help menu
// open the manual in the user's browser at the keyword's topic.
#pragma once

#include <QString>
#include <QStringList>

namespace vdkhelp {

// The topic of a help keyword as page and anchor ("macros.html#date"); the
// manual's first page for a keyword without a topic of its own.
QString TopicOf(const QString& keyword);
// Every keyword the program's windows use, each with its topic.
QStringList Keywords();

// The installed manual's folder (ending in "/"): beside the program in a build
// or a portable copy ("manual/"), else the shared documentation folder of the
// installation ("../share/doc/vondraskellin/manual/"); empty when neither holds it.
QString ManualFolder(const QString& exeFolder);

// Opens the keyword's topic in the user's browser. A browser handed a file
// address with an anchor may drop the anchor, so a small page in tempFolder
// leads there. False (with the reason) when the manual is not installed or
// nothing could open it.
bool OpenHelp(const QString& keyword, const QString& exeFolder, const QString& tempFolder, QString& failure);

} // namespace vdkhelp
