// Whether a phrase's macros that run programs, open files or addresses, read
// local files or send mail may run (storage/MacroTrust.h), and the user's say
// over them. A phrase with macros the user has not trusted is not run; the
// user is told why in a balloon and the status line, never by a window over
// the program they type in. The question (what would run, trust the file?)
// is asked in the program's own window: when the user clicks the balloon, or
// next comes to the main window.
#pragma once

#include "storage/MacroTrust.h"

#include <QString>
#include <QStringList>
#include <functional>

class TCustomVdkFile;
class TCustomVdkPhrase;
class TVdkPhrase;

class TMacroTrustGate {
public:
    explicit TMacroTrustGate(TMacroTrust& trust) : fTrust(trust) {}

    // Says the text where the user sees it without a window (a balloon whose
    // click asks about the file by its key, and the status line).
    std::function<void(const QString& text, const QString& fileKey)> Notify;
    // The library's phrase file with this key; null when it is gone.
    std::function<TCustomVdkFile*(const QString& fileKey)> FindFile;

    // True when the phrase may run; else the user is told why and the file's
    // question waits for them.
    bool MayRun(TCustomVdkPhrase* phrase);
    // The phrase editor stored the phrase; Before: its guarded macros before
    // the edit. The ones the user wrote here are trusted.
    void WrittenHere(TVdkPhrase& phrase, const QStringList& before);
    // Shows what the file's phrases would run and asks whether to trust them
    // (in the program's window, which the user came to); true when trusted.
    bool Ask(const QString& fileKey);
    // The user came to the program's window: the waiting question, if any.
    void AskWaiting();
    QString Waiting() const { return fWaiting; }

    // The question's text: the file, and the macros (a long list shortened).
    static QString QuestionText(const QString& fileName, const QStringList& macros);

private:
    TMacroTrust& fTrust;
    QString fWaiting; // the key of the file whose question waits for the user
};
