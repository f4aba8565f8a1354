// Which macros that act outside the text (data/GuardedMacros.h) the user
// trusted, per phrase file. A phrase file from elsewhere (opened, imported,
// shared by a server, a database, the web, FTP or the cloud store) is outside
// input: such a macro of it runs only once the user trusted it, in the
// program's own window, shown what would run. What the user writes in the
// editor is trusted as written. A macro changed elsewhere is another text and
// no longer trusted; the ones left as they were stay trusted.
// Kept in a file of the data folder (0600), one digest per macro text.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

class TCustomVdkFile;
class TVdkPhrase;

class TMacroTrust {
public:
    // Path: where the trust is kept; empty keeps it for this run only.
    explicit TMacroTrust(QString path = QString());
    // The place is known once the configuration is read: what is kept there
    // joins what was trusted meanwhile.
    void SetPath(const QString& path);

    // The key a file's trust is kept under: its kind and location.
    static QString FileKey(const TCustomVdkFile& file);
    // Every text of the phrase the insertion expands (plain, RTF, HTML).
    static QStringList PhraseTexts(TVdkPhrase& phrase);
    // The guarded macros of the file's phrases, each once, in tree order.
    static QStringList FileMacros(TCustomVdkFile& file);

    // The guarded macros of the phrase not trusted for its file; empty: the
    // phrase may run. A phrase of no file trusts nothing of it.
    QStringList Untrusted(TVdkPhrase& phrase) const;
    // Trusts these macro texts for the file and keeps that; false (why in
    // error) when it could not be kept: the trust then lasts for this run.
    bool Trust(const QString& fileKey, const QStringList& macros, QString* error = nullptr);
    bool IsTrusted(const QString& fileKey, const QString& macro) const;

private:
    static QByteArray Digest(const QString& macro);
    void Read();
    bool Write(QString* error) const;

    QString fPath;
    QHash<QString, QSet<QByteArray>> fTrusted; // file key -> digests of its trusted macros
};
