/*
 * Turns a path into the macro text that opens or inserts it. GetFileMacro decides between the two
 * forms, and both builders put the macro together through Macro, which escapes the value. The
 * choice rests on the file system and the extension; only a web shortcut is read for its content.
 */
#include "core/FileMacros.h"

#include "core/ForeignText.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace vdk {

QString FileNameForDescription(const QString& path)
{
    QString p = path;
    // Stops at one character so that "/" survives for the root test. "C:\" shrinks to "C:", which
    // the same test catches by its length and colon.
    while (p.size() > 1 && (p.endsWith(QLatin1Char('/')) || p.endsWith(QLatin1Char('\\'))))
        p.chop(1);
    if (p == QLatin1String("/") || p == QLatin1String("\\") || (p.size() == 2 && p.at(1) == QLatin1Char(':')))
        return QString();
    // Without a separator both searches give -1, and mid(0) returns the whole name.
    const qsizetype slash = std::max(p.lastIndexOf(QLatin1Char('/')), p.lastIndexOf(QLatin1Char('\\')));
    return p.mid(slash + 1);
}

QString ReadShortcutURL(const QString& fileName)
{
    QFile file(fileName);
    // A shortcut file is a few lines; anything much larger is no shortcut.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024)
        return QString();
    const QStringList lines = SplitForeignLines(DecodeForeignText(file.readAll()));
    bool inSection = false;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Each section header sets the flag anew, so a URL key under another header is passed
            // over.
            inSection = line.compare(QLatin1String("[InternetShortcut]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The line is split at its first "=", so further ones in the address, as in "?a=1", are
        // kept.
        if (inSection && eq > 0 && line.left(eq).trimmed().compare(QLatin1String("URL"), Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1).trimmed();
    }
    return QString();
}

namespace {

QString Macro(const char* name, const QString& value)
{
    // Escaping keeps a "}" in a path from closing the macro early.
    return QStringLiteral("{#") + QLatin1String(name) + QLatin1Char(' ') + EscapeMacroSyntax(value)
           + QLatin1Char('}');
}

QString Extension(const QString& path) { return QFileInfo(path).suffix().toLower(); }

bool IsProgram(const QString& path)
{
    const QFileInfo info(path);
    // Windows programs keep their extension; here a program is an executable file.
    return Extension(path) == QLatin1String("exe") || (info.isFile() && info.isExecutable());
}

} // namespace

QString GetFileOpenMacro(const QString& path)
{
    // Folders come first, so that one named "tools.exe" is opened as a folder and not run.
    if (QFileInfo(path).isDir())
        return Macro("openfolder", path);
    const QString ext = Extension(path);
    if (ext == QLatin1String("wdq"))
        return Macro("dictionary", path);
    if (IsProgram(path))
        return Macro("run", path);
    if (ext == QLatin1String("url"))
        return Macro("url", ReadShortcutURL(path));
    return Macro("open", path);
}

QString GetFileInsertMacro(const QString& path)
{
    if (QFileInfo(path).isDir())
        return Macro("openfolder", path);
    return Macro("insertfile", path);
}

QString GetFileMacro(const QString& path)
{
    const QString ext = Extension(path);
    // Repeats the tests of GetFileOpenMacro; a kind added there must be added here too, or its
    // files will be inserted.
    if (QFileInfo(path).isDir() || ext == QLatin1String("wdq") || ext == QLatin1String("url") || IsProgram(path))
        return GetFileOpenMacro(path);
    return GetFileInsertMacro(path);
}

} // namespace vdk
