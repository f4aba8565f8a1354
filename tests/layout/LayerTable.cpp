/*
 * Reads a rule table into layers, outside libraries and bans, then walks a source tree and lists
 * the edges that break them. Loading comes first: a layer's position in the list is its rank, and
 * the edge test compares ranks. Headers and sources go through a line scan for includes and words;
 * CMakeLists.txt files go through a small command reader whose loops are unrolled before the links
 * are judged. Both paths share the edge test and the exception list. Exceptions carry a used mark,
 * so that one which excused nothing is reported at the end.
 */
#include "LayerTable.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace {

QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

struct TCommand {
    QString Name;
    QStringList Args;
    int Line = 0;
};

// The commands of a CMakeLists.txt with their arguments, comments and quotes dropped.
QList<TCommand> readCommands(const QString& text)
{
    QList<TCommand> commands;
    int line = 1;
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Stops in front of the newline without taking it, so that the loop that reads on still counts
    // the line.
    auto skipComment = [&] {
        while (i < n && text[i] != QLatin1Char('\n'))
            ++i;
    };
    while (i < n) {
        const QChar c = text[i];
        if (c == QLatin1Char('\n')) {
            ++line;
            ++i;
        } else if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('#')) {
            skipComment();
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            TCommand command;
            command.Line = line;
            while (i < n && (text[i].isLetterOrNumber() || text[i] == QLatin1Char('_')))
                command.Name += text[i++];
            // The bracket must follow on the same line. A bare word ends at the newline, adds no
            // command, and leaves the newline for the outer loop to count.
            while (i < n && text[i] != QLatin1Char('(') && text[i] != QLatin1Char('\n'))
                ++i;
            if (i >= n || text[i] != QLatin1Char('('))
                continue;
            ++i;
            int depth = 1;
            QString arg;
            bool quoted = false;
            auto flush = [&] {
                if (!arg.isEmpty())
                    command.Args << arg;
                arg.clear();
            };
            while (i < n && depth > 0) {
                const QChar a = text[i++];
                // Counted before the quote test, because a quoted argument may run over several
                // lines.
                if (a == QLatin1Char('\n'))
                    ++line;
                if (a == QLatin1Char('"')) {
                    quoted = !quoted;
                } else if (quoted) {
                    // Blanks, brackets and # are plain text inside quotes, which is why this test
                    // stands before theirs.
                    arg += a;
                } else if (a == QLatin1Char('#')) {
                    flush();
                    skipComment();
                } else if (a == QLatin1Char('(')) {
                    ++depth;
                    arg += a;
                } else if (a == QLatin1Char(')')) {
                    // The bracket that brings depth to 0 ends the command; inner ones stay in the
                    // text, so if((A) B) has the arguments "(A)" and "B".
                    if (--depth > 0)
                        arg += a;
                } else if (a.isSpace()) {
                    flush();
                } else {
                    arg += a;
                }
            }
            flush();
            commands << command;
        } else {
            ++i;
        }
    }
    return commands;
}

// foreach loops unrolled: the body once per literal item, its variable replaced.
QList<TCommand> unrollLoops(const QList<TCommand>& commands)
{
    QList<TCommand> out;
    for (qsizetype i = 0; i < commands.size(); ++i) {
        const TCommand& c = commands[i];
        if (c.Name.compare(QLatin1String("foreach"), Qt::CaseInsensitive) != 0) {
            out << c;
            continue;
        }
        qsizetype end = i + 1;
        // Inner loops raise depth, so end stops at the endforeach that belongs to this foreach, or
        // at the end of the list when there is none.
        for (int depth = 1; end < commands.size(); ++end) {
            if (commands[end].Name.compare(QLatin1String("foreach"), Qt::CaseInsensitive) == 0)
                ++depth;
            else if (commands[end].Name.compare(QLatin1String("endforeach"), Qt::CaseInsensitive) == 0 && --depth == 0)
                break;
        }
        // The body is unrolled before its variable is replaced, so an inner loop may use the outer
        // variable: with foreach(a p q) around foreach(b ${a}_1), an argument ${b} first becomes
        // ${a}_1 and then p_1 and q_1.
        const QList<TCommand> body = unrollLoops(commands.mid(i + 1, end - i - 1));
        if (!c.Args.isEmpty()) {
            const QString var = QStringLiteral("${%1}").arg(c.Args[0]);
            QStringList items = c.Args.mid(1);
            // foreach(x IN LISTS l ITEMS a b) gives a and b. Without ITEMS there are no literal
            // values, so the list becomes empty and the body drops out.
            if (!items.isEmpty() && items[0] == QLatin1String("IN")) {
                const qsizetype literal = items.indexOf(QLatin1String("ITEMS"));
                items = literal < 0 ? QStringList() : items.mid(literal + 1);
            }
            for (const QString& item : items) {
                for (TCommand b : body) {
                    for (QString& a : b.Args)
                        a.replace(var, item);
                    out << b;
                }
            }
        }
        i = end;
    }
    return out;
}

QString relative(const QString& root, const QString& path)
{
    return QDir(root).relativeFilePath(path);
}

} // namespace

// Reads on after a bad line, so that Errors collects the problems of the whole table. Names are
// looked up among the lines read so far: a layer or outside line must stand above the rules that
// mention it, and layers go from the lowest to the highest. Nothing is cleared first, so start
// with a fresh object.
bool TLayerTable::Load(const QString& tablePath)
{
    QFile f(tablePath);
    if (!f.open(QIODevice::ReadOnly)) {
        Errors << tablePath + QStringLiteral(": cannot be read");
        return false;
    }
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        QString reason;
        if (const qsizetype hash = line.indexOf(QLatin1Char('#')); hash >= 0) {
            reason = line.mid(hash + 1).trimmed();
            line.truncate(hash);
        }
        // Splitting at any white space also drops the carriage return of a Windows line end.
        const QStringList w = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (w.isEmpty())
            continue;
        const QString where = QStringLiteral("%1:%2: ").arg(tablePath).arg(n + 1);
        // The slash is required because folders are compared as prefixes: "core/" must not match
        // "corelib/A.h".
        if (w[0] == QLatin1String("layer") && w.size() >= 4 && w[2].endsWith(QLatin1Char('/'))) {
            fLayers.append({w[1], w[2]});
            for (const QString& target : w.mid(3))
                fTargetLayer.insert(target, int(fLayers.size() - 1));
        } else if (w[0] == QLatin1String("outside") && w.size() >= 3) {
            TOutside o;
            o.Name = w[1];
            const qsizetype link = w.indexOf(QLatin1String("link"));
            // In "outside xlib <X11/ <xcb/ link PkgConfig::X" link is 4, so two words from index 2
            // are prefixes and the rest from 5 are targets. Without "link" the remaining words are
            // prefixes.
            o.HeaderPrefixes = w.mid(2, link < 0 ? -1 : link - 2);
            if (link >= 0)
                o.Targets = w.mid(link + 1);
            fOutside << o;
        } else if (w[0] == QLatin1String("allow") && w.size() >= 3) {
            auto it = std::find_if(fOutside.begin(), fOutside.end(), [&](const TOutside& o) { return o.Name == w[1]; });
            if (it == fOutside.end()) {
                Errors << where + QStringLiteral("no outside library ") + w[1];
                continue;
            }
            for (const QString& layer : w.mid(2)) {
                if (layerIndex(layer) < 0)
                    Errors << where + QStringLiteral("no layer ") + layer;
                it->AllowedLayers.insert(layer);
            }
        } else if (w[0] == QLatin1String("never") && w.size() >= 3) {
            const int from = layerIndex(w[1]);
            for (const QString& to : w.mid(2)) {
                if (from < 0 || layerIndex(to) < 0)
                    Errors << where + QStringLiteral("no layer ") + (from < 0 ? w[1] : to);
                else
                    fNever.insert({from, layerIndex(to)}, reason);
            }
        } else if (w[0] == QLatin1String("only") && w.indexOf(QLatin1String("use")) > 1
                   && w.indexOf(QLatin1String("use")) < w.size() - 1 && !reason.isEmpty()) {
            // The condition above left at least one layer before "use" and one item after it. An
            // item with a slash is taken as a header, any other as a class.
            const qsizetype use = w.indexOf(QLatin1String("use"));
            TOnly only;
            only.Reason = reason;
            for (const QString& layer : w.mid(1, use - 1)) {
                if (layerIndex(layer) < 0)
                    Errors << where + QStringLiteral("no layer ") + layer;
                only.Layers.insert(layer);
            }
            for (const QString& item : w.mid(use + 1))
                (item.contains(QLatin1Char('/')) ? only.Headers : only.Classes) << item;
            fOnly << only;
        } else if (w[0] == QLatin1String("unnamed") && w.size() >= 3 && !reason.isEmpty()) {
            TUnnamed rule{w[1], {}, reason};
            for (const QString& layer : w.mid(2)) {
                if (layerIndex(layer) < 0)
                    Errors << where + QStringLiteral("no layer ") + layer;
                rule.Layers.insert(layerIndex(layer));
            }
            fUnnamed << rule;
        } else if (w[0] == QLatin1String("exception") && w.size() == 3 && !reason.isEmpty()) {
            // The edge is one word without blanks and is compared literally later, so an include
            // is written here with its quotes or angle brackets.
            fExceptions.append({w[1], w[2]});
        } else {
            Errors << where + QStringLiteral("not a table line: ") + lines[n];
        }
    }
    if (fLayers.isEmpty())
        Errors << tablePath + QStringLiteral(": no layers");
    return Errors.isEmpty();
}

int TLayerTable::layerIndex(const QString& name) const
{
    for (int i = 0; i < fLayers.size(); ++i)
        if (fLayers[i].Name == name)
            return i;
    return -1;
}

// The longest matching folder wins, whatever the order of the table: platform/x11/X.cpp matches
// "platform/" and "platform/x11/" and belongs to the second. Include paths are looked up here too,
// as they start at the source root.
int TLayerTable::layerOfFile(const QString& relativePath) const
{
    int best = -1;
    for (int i = 0; i < fLayers.size(); ++i)
        if (relativePath.startsWith(fLayers[i].Folder)
            && (best < 0 || fLayers[i].Folder.size() > fLayers[best].Folder.size()))
            best = i;
    return best;
}

// Both indexes must be valid. The never rules are asked before the ranks, since they can forbid a
// downward edge and their reason says more than "a layer above it". They hold in the direction
// written, not in the reverse.
QString TLayerTable::edgeProblem(int from, int to) const
{
    if (from == to)
        return QString();
    if (const auto it = fNever.constFind({from, to}); it != fNever.constEnd())
        return QStringLiteral("%1 never uses %2: %3").arg(fLayers[from].Name, fLayers[to].Name, *it);
    if (to > from)
        return QStringLiteral("%1 uses %2, a layer above it").arg(fLayers[from].Name, fLayers[to].Name);
    return QString();
}

QString TLayerTable::outsideProblem(int from, const TOutside& outside) const
{
    if (outside.AllowedLayers.contains(fLayers[from].Name))
        return QString();
    QStringList allowed = outside.AllowedLayers.values();
    // A QSet has no fixed order; sorting keeps the message the same from run to run.
    allowed.sort();
    return QStringLiteral("%1 uses %2, which only %3 may use")
        .arg(fLayers[from].Name, outside.Name, allowed.join(QLatin1String(", ")));
}

// Marks the exception as used, which the end of Check relies on. Ask it just for an edge already
// found forbidden, or an outdated exception would look needed.
bool TLayerTable::excepted(const QString& file, const QString& edge) const
{
    for (const TException& e : fExceptions) {
        if (e.File == file && e.Edge == edge) {
            e.Used = true;
            return true;
        }
    }
    return false;
}

void TLayerTable::checkIncludes(const QString& srcRoot, const QString& file, QStringList& out) const
{
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*([<\"])([^>\"]+)[>\"]"));
    const QString rel = relative(srcRoot, file);
    const int from = layerOfFile(rel);
    if (from < 0) {
        out << rel + QStringLiteral(":1: the file lies in no layer's folder");
        return;
    }
    const QStringList lines = readText(file).split(QLatin1Char('\n'));
    for (const TUnnamed& rule : fUnnamed) {
        if (!rule.Layers.contains(from))
            continue;
        QStringList found;
        // The word is matched as a case-sensitive part of the line, comments included, and a line
        // counts once. One exception covers every such line of the file.
        for (int n = 0; n < lines.size(); ++n)
            if (lines[n].contains(rule.Word))
                found << QStringLiteral("%1:%2: %3 never names %4: %5")
                             .arg(rel)
                             .arg(n + 1)
                             .arg(fLayers[from].Name, rule.Word, rule.Reason);
        // Asked only where the word is, so that an exception outliving it is reported.
        if (!found.isEmpty() && !excepted(rel, rule.Word))
            out << found;
    }
    for (int n = 0; n < lines.size(); ++n) {
        const QRegularExpressionMatch m = include.match(lines[n]);
        if (!m.hasMatch())
            continue;
        const QString path = m.captured(2);
        const QString written = m.captured(1) + path + (m.captured(1) == QLatin1String("<") ? ">" : "\"");
        QString problem;
        if (m.captured(1) == QLatin1String("\"")) {
            if (!path.contains(QLatin1Char('/')))
                continue; // beside the file
            const int to = layerOfFile(path);
            problem = to < 0 ? QStringLiteral("the header lies in no layer's folder") : edgeProblem(from, to);
        } else {
            // Table prefixes include the bracket, so <X11/Xlib.h> is compared as "<X11/Xlib.h".
            // The first problem found is kept; a header that matches no prefix, such as <QString>,
            // is free.
            for (const TOutside& o : fOutside)
                for (const QString& prefix : o.HeaderPrefixes)
                    if ((QLatin1Char('<') + path).startsWith(prefix) && problem.isEmpty())
                        problem = outsideProblem(from, o);
        }
        if (!problem.isEmpty() && !excepted(rel, written))
            out << QStringLiteral("%1:%2: %3 (#include %4)").arg(rel).arg(n + 1).arg(problem, written);
    }
    checkOnly(rel, from, lines, out);
}

void TLayerTable::checkOnly(const QString& rel, int from, const QStringList& lines, QStringList& out) const
{
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*\"([^\"]+)\""));
    static const QRegularExpression word(QStringLiteral("\\b\\w+\\b"));
    for (const TOnly& only : fOnly) {
        if (only.Layers.contains(fLayers[from].Name))
            continue;
        const auto report = [&](int n, const QString& what) {
            out << QStringLiteral("%1:%2: %3 never names %4: %5").arg(rel).arg(n + 1).arg(fLayers[from].Name, what,
                                                                                            only.Reason);
        };
        for (int n = 0; n < lines.size(); ++n) {
            if (const QRegularExpressionMatch m = include.match(lines[n]); m.hasMatch()) {
                if (only.Headers.contains(m.captured(1)))
                    report(n, QLatin1Char('"') + m.captured(1) + QLatin1Char('"'));
                // Include lines are judged by their header alone, so a class name inside a path is
                // not reported as a use of the class.
                continue;
            }
            // Whole words are compared, so TStoreFacts is not TStore. Each occurrence is reported,
            // and the exception list is not asked.
            for (auto it = word.globalMatch(lines[n]); it.hasNext();) {
                const QString name = it.next().captured();
                if (only.Classes.contains(name))
                    report(n, name);
            }
        }
    }
}

void TLayerTable::checkLinks(const QString& srcRoot, const QString& file, QStringList& out) const
{
    const QString rel = relative(srcRoot, file);
    for (const TCommand& c : unrollLoops(readCommands(readText(file)))) {
        const QString name = c.Name.toLower();
        QStringList deps;
        if (name == QLatin1String("vdk_add_library") || name == QLatin1String("add_library")
            || name == QLatin1String("add_executable")) {
            if (!c.Args.isEmpty() && !fTargetLayer.contains(c.Args[0]))
                out << QStringLiteral("%1:%2: the library %3 belongs to no layer").arg(rel).arg(c.Line).arg(c.Args[0]);
            const qsizetype at = c.Args.indexOf(QLatin1String("DEPS"));
            if (name == QLatin1String("vdk_add_library") && at >= 0)
                deps = c.Args.mid(at + 1);
        } else if (name == QLatin1String("target_link_libraries")) {
            deps = c.Args.mid(1);
        }
        // The test of deps comes first: a command without arguments has no deps, so Args[0] is not
        // touched.
        if (deps.isEmpty() || !fTargetLayer.contains(c.Args[0]))
            continue;
        const int from = fTargetLayer.value(c.Args[0]);
        for (const QString& dep : deps) {
            QString problem;
            // Words such as PUBLIC or PRIVATE arrive here among the dependencies. They are no
            // known target and lack the vdk_ prefix, so they pass unless an outside library lists
            // them.
            if (fTargetLayer.contains(dep)) {
                problem = edgeProblem(from, fTargetLayer.value(dep));
            } else if (dep.startsWith(QLatin1String("vdk_"))) {
                problem = QStringLiteral("the library belongs to no layer");
            } else {
                for (const TOutside& o : fOutside)
                    if (o.Targets.contains(dep))
                        problem = outsideProblem(from, o);
            }
            if (!problem.isEmpty() && !excepted(rel, dep))
                out << QStringLiteral("%1:%2: %3 (%4 links %5)").arg(rel).arg(c.Line).arg(problem, c.Args[0], dep);
        }
    }
}

QStringList TLayerTable::Check(const QString& srcRoot) const
{
    // The marks outlive a call, so a second Check of the same table has to start from unused ones.
    for (const TException& e : fExceptions)
        e.Used = false;
    QStringList out;
    QStringList files;
    QDirIterator it(srcRoot, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // The directory iterator promises no order; sorting makes the report repeatable.
    files.sort();
    for (const QString& file : files) {
        if (file.endsWith(QLatin1String(".h")) || file.endsWith(QLatin1String(".cpp")))
            checkIncludes(srcRoot, file, out);
        else if (file.endsWith(QLatin1String("/CMakeLists.txt")))
            checkLinks(srcRoot, file, out);
    }
    // Waits until the last file is done, since any file may still use its exception.
    for (const TException& e : fExceptions)
        if (!e.Used)
            out << QStringLiteral("%1:1: the exception for %2 names an edge the code no longer has").arg(e.File, e.Edge);
    return out;
}
