// The two roads by which text reaches the target application — a clipboard
// paste or synthesised typing — and the choice between them, keeping the
// typed-text mirror and the expansion counters of the macro engine in step.
#pragma once

#include "platform/DesktopWindows.h"

#include <QImage>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>

class TCustomVdkPhrase;

namespace vdk {

class TTypedTextMirror;

// Output method of an expansion.
enum : quint8 { omClipboard = 0, omTyping = 1, omCollect = 255 };

class TPhraseOutput {
public:
    explicit TPhraseOutput(TTypedTextMirror& mirror);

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
    void PasteViaClipboard(QString Plain, const QString& RTF, const QString& HTML, const QImage& Picture,
                           int ContentKind, QString Postfix, QString Prefix, bool UpperCase, bool Learn);
    void PasteKeyByKey(QString Text, const QString& Postfix, const QString& Prefix, bool UpperCase, bool Learn);
    void OutputText(const QString& Text, bool Learn);
    bool CanTypeText(const QString& Text) const;

    // Neighbours; each is used only when set.
    std::function<TWindowId()> WndBeforePopup;
    std::function<QString(TWindowId)> WindowExe;     // lower-cased program name
    std::function<QString(TWindowId)> WindowCaption;
    std::function<bool(const QString& app, const QString& caption)> AutoLearnActiveInApp;
    std::function<void(const QString& text)> LearnInsertedText;
    std::function<void(bool learn)> FinishAutoLearnSentence;
    // Pumps the event queue between the paste and the restore wait.
    std::function<void()> ProcessMessages;
    std::function<void(int ms)> Sleep;               // default: a pumped wait

    // The escapes the macro loop leaves, and neutralised outside text, back to their characters.
    static QString Unescape(QString text);

private:
    void UpdateMirror(const QString& Plain, const QString& Prefix, const QString& Postfix, bool Learn);
    void Wait(int ms);
    quint32 Marker() const;

    TTypedTextMirror& fMirror;
};

} // namespace vdk
