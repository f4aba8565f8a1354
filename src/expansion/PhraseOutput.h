// The two roads by which text reaches the target application — a clipboard
// paste or synthesised typing — and the choice between them, keeping the
// typed-text mirror and the expansion counters of the macro engine in step.
#pragma once

#include "platform/Clipboard.h"
#include "platform/DesktopWindows.h"

#include <QImage>
#include <QList>
#include <QPair>
#include <QString>

class TCustomVdkPhrase;

namespace vdk {

class TTypedTextMirror;

// What the output roads need of the pipeline around them.
class IOutputHost {
public:
    virtual ~IOutputHost() = default;
    // The target: the window in front before the program's own windows came up.
    virtual TWindowId WndBeforePopup() = 0;
    // The target's program as the mirror knows it, lower-cased; empty when unknown.
    virtual QString TargetProgram(TWindowId wnd) = 0;
    virtual QString WindowCaption(TWindowId wnd) = 0;
    // Auto-learn takes inserted text as typed when it is active in the target program.
    virtual bool AutoLearnActiveInApp(const QString& app, const QString& caption) = 0;
    virtual void LearnInsertedText(const QString& text) = 0;
    virtual void FinishAutoLearnSentence(bool learn) = 0;
    // Lets the clipboard owner serve the target between the paste and the restore wait.
    virtual void ProcessMessages() = 0;
    // Waits between output steps; the program serves events meanwhile.
    virtual void Sleep(int ms) = 0;
    // A paste's keys go out next. The host may hold other programs' input
    // for them; the output lets it go once they are out.
    virtual void BeforePasteKeys() = 0;
};

// Output method of an expansion.
enum : quint8 { omClipboard = 0, omTyping = 1, omCollect = 255 };

class TPhraseOutput {
public:
    TPhraseOutput(TTypedTextMirror& mirror, IOutputHost& host);

    // Settings (Expert section).
    int ClbDelay = 0;
    int RichClbDelay = 100;
    int KeyDelay = 0;
    bool doRndDelay = false;
    int KeyOutputMode = 0;
    int TakeClbFrom = 750;
    bool doKeyExtraInfo = true;
    bool doStats = false;
    qint64 todayChars = 0, totalChars = 0;
    // Program name (trimmed, lower-cased) and method number, from AppMethods.
    QList<QPair<QString, int>> AppMethodList;

    // Typing mode of the current output: 0 Unicode, 1 keys of the layout, 2 characters to the window.
    int KeyMode = 0;

    // True: type; false: paste. Sets KeyMode. The per-application entry overrides the phrase.
    bool GetAppPasteMethod(TCustomVdkPhrase* phrase, int& keyMode);
    bool GetAppPasteMethod(TCustomVdkPhrase* phrase) { return GetAppPasteMethod(phrase, KeyMode); }
    // ContentKind: the phrase view mode (0 plain, 1 rich text, 2 picture, 3 HTML, 4 document).
    // Files: further formats put with the others (a document's file as a URI list).
    void PasteViaClipboard(QString Plain, const QString& RTF, const QString& HTML, const QImage& Picture,
                           int ContentKind, QString Postfix, QString Prefix, bool UpperCase, bool Learn,
                           const TClipboardContent& Files = {});
    void PasteKeyByKey(QString Text, const QString& Postfix, const QString& Prefix, bool UpperCase, bool Learn);
    void OutputText(const QString& Text, bool Learn);
    bool CanTypeText(const QString& Text) const;

    // The escapes the macro loop leaves, and neutralised outside text, back to their characters.
    static QString Unescape(QString text);

    // What one insertion has put into the target so far, as the Backspaces that take it
    // back: a line break and a character outside the BMP are one each. Formatted pastes,
    // simulated keys and actions make the count unsure, and an unsure count takes nothing back.
    void StartTrail() { fTrailChars = 0, fTrailSure = true; }
    void MarkTrailUnsure() { fTrailSure = false; }
    bool TrailSure() const { return fTrailSure; }
    int TrailChars() const { return fTrailChars; }
    static int BackspacesFor(const QString& text);
    // The clipboard write the latest paste keys pasted; 0 before the first.
    quint64 PastedWrite() const { return fPastedWrite; }
    // The title of the target's window, read before an insertion holds other
    // programs' input: asked for under that hold, the window list's own
    // connection would wait for the hold to run out, and the keys the hold
    // keeps back would go in before what must precede them. 0 forgets it.
    void KeepTargetTitle(TWindowId window, const QString& title) { fTitleOf = window, fTitle = title; }

private:
    void UpdateMirror(const QString& Plain, const QString& Prefix, const QString& Postfix, bool Learn);
    void Wait(int ms);
    quint32 Marker() const;

    TTypedTextMirror& fMirror;
    IOutputHost& fHost;
    int fTrailChars = 0;
    bool fTrailSure = true;
    quint64 fPastedWrite = 0;
    TWindowId fTitleOf = 0;
    QString fTitle;
};

} // namespace vdk
