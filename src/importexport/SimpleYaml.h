// The part of YAML that expanders' match files are written in: block
// mappings and sequences by indentation, plain, quoted and block scalars
// ("|", ">" with their chomping marks), flow sequences and mappings of
// scalars, comments. Anchors, aliases, tags and several documents in one file
// are not read: their marks stay part of the scalar text.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

struct TYamlNode {
    enum TKind { Null, Scalar, Map, List };
    TKind Kind = Null;
    QString Text;                                // a scalar's text
    QList<QPair<QString, TYamlNode>> Entries;    // a mapping's keys in file order
    QList<TYamlNode> Items;                      // a sequence's items

    // The value under Key of a mapping; null when absent or not a mapping.
    const TYamlNode* Find(QStringView key) const;
    // The scalar under Key; empty when absent or not a scalar.
    QString Value(QStringView key) const;
    // "true", "yes", "on" (any case) under Key; Default when absent.
    bool Flag(QStringView key, bool defaultValue = false) const;
    // A scalar as a one-item list, a sequence's scalars in order, else empty.
    QStringList Strings() const;
};

// Raises EVdkError naming the line of the first thing it cannot read.
TYamlNode ReadYaml(const QString& text);
