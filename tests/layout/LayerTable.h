// The layer table of src/layers.txt and the check of a source tree against it:
// every #include of a source file, every library a CMakeLists.txt links, and
// the words some layers' sources never hold.
#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class TLayerTable {
public:
    // False with Errors set when a line cannot be read.
    bool Load(const QString& tablePath);
    QStringList Errors;

    // One line per forbidden edge, "file:line: message", under srcRoot
    // (file names relative to it); empty when the tree keeps the rules.
    QStringList Check(const QString& srcRoot) const;

private:
    struct TLayer {
        QString Name;
        QString Folder; // relative to src/, ends in "/"
    };
    struct TOutside {
        QString Name;
        QStringList HeaderPrefixes; // "<X11/"
        QStringList Targets;
        QSet<QString> AllowedLayers;
    };
    // Headers and classes only some layers may name.
    struct TOnly {
        QSet<QString> Layers;
        QStringList Headers; // as #include "..." names them
        QStringList Classes;
        QString Reason;
    };
    struct TUnnamed {
        QString Word;
        QSet<int> Layers;
        QString Reason;
    };
    struct TException {
        QString File;
        QString Edge; // the include as written, the link target, or the word
        mutable bool Used = false;
    };

    // Index in fLayers of the layer holding the file; -1 when none does.
    int layerOfFile(const QString& relativePath) const;
    int layerIndex(const QString& name) const;
    // Empty when the edge is allowed, else why not.
    QString edgeProblem(int from, int to) const;
    QString outsideProblem(int from, const TOutside& outside) const;
    bool excepted(const QString& file, const QString& edge) const;
    void checkIncludes(const QString& srcRoot, const QString& file, QStringList& out) const;
    void checkOnly(const QString& rel, int from, const QStringList& lines, QStringList& out) const;
    void checkLinks(const QString& srcRoot, const QString& file, QStringList& out) const;

    QList<TLayer> fLayers;
    QHash<QString, int> fTargetLayer;
    QList<TOutside> fOutside;
    QHash<QPair<int, int>, QString> fNever; // reason by (from, to)
    QList<TUnnamed> fUnnamed;
    QList<TException> fExceptions;
    QList<TOnly> fOnly;
};
