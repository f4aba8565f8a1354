// What the macro commands that reach outside the phrase library need: the
// clipboard, web requests, the directory, mail delivery, the file dialog and
// the settings that point them somewhere. Windows, input and program starts
// come through the platform seams (DesktopWindows(), InputSink(), ShellLauncher()).
// The program fills this in at start-up; tests give fakes.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

namespace vdk {
class TClipboard;
class TPageLoadEvents;
}

namespace vdkmacro {

class IMacroWindows;

struct THttpRequest {
    QByteArray Method = "GET";
    QString Url;
    QByteArray Body;
    QByteArray ContentType;
    QList<QPair<QByteArray, QByteArray>> Headers; // sent beside the content type (Authorization)
    QString User, Password;   // basic authentication when User is set
    int TimeoutMs = 30'000;
};

struct THttpReply {
    bool Ok = false;          // an answer arrived (whatever its status)
    int Status = 0;
    QByteArray Body;
    QString Error;            // why there is no answer
};

// One HTTP(S) request at a time, certificates checked; the proxy of the program's
// settings is tried first and the direct way second.
class IMacroHttp {
public:
    virtual ~IMacroHttp() = default;
    virtual THttpReply Send(const THttpRequest& request, const std::function<bool()>& canceled) = 0;
};

// An attribute of a directory user; an empty user DN means the user who runs the program.
class IMacroDirectory {
public:
    virtual ~IMacroDirectory() = default;
    virtual bool UserAttribute(const QString& attribute, const QString& userDn, QString& value, QString& error) = 0;
};

struct TMacroSettings {
    int MailMode = 1;                      // 0 mail link, 1 sender component, 2 mail client automation
    // The sendmail-compatible program that delivers mails sent without a compose window,
    // or an SMTP server address (smtp:// or smtps://) handed to libcurl; its login comes from ~/.netrc.
    QString MailTransport = QStringLiteral("sendmail");
    // The web services' addresses and the user's own keys for them; none is built in.
    QString ShortenerUrl = QStringLiteral("https://api-ssl.bitly.com");
    QString ShortenerToken; // a Bitly access token
    QString StatusUrl = QStringLiteral("https://api.x.com");
    // The OAuth 1.0a user context of the status post: the user's application and their access token.
    QString StatusConsumerKey, StatusConsumerSecret, StatusAccessToken, StatusAccessSecret;
    int TranslatorKind = 0; // 0 a LibreTranslate-compatible server, 1 Google Cloud Translation (v2)
    QString TranslatorUrl;  // empty: the kind's usual address
    QString TranslatorKey;  // needed by Google; by a LibreTranslate server only when it asks for one
    int WebTimeoutMs = 30'000;
    // Longest wait of a wait command without a time-out of its own (0: none, until cancelled).
    int LongestWaitMs = 600'000;
    // Files and documents inserted by macros expand their own macros (off: they arrive literally).
    bool ExpandFileMacros = false;
};

struct TMacroSystem {
    vdk::TClipboard* Clipboard = nullptr;
    // The input, calendar and form windows; null: every question counts as cancelled.
    IMacroWindows* Windows = nullptr;
    IMacroHttp* Http = nullptr;
    IMacroDirectory* Directory = nullptr;
    // The browsers' reports of loaded pages; null: a page wait cannot know.
    vdk::TPageLoadEvents* PageLoads = nullptr;
    TMacroSettings Settings;
    // True once the user cancelled the insertion (Esc, the tray): every wait ends then.
    std::function<bool()> Canceled;
    // A failure that is found after the command returned (a mail that could not be
    // sent): the user hears of it. Called on the main thread.
    std::function<void(const QString& text)> ReportFailure;
    // The program's title as its main window shows it.
    std::function<QString()> ProgramTitle;
    // The open-file dialog; empty when cancelled.
    std::function<QString(const QString& title, const QString& defaultExt, const QString& filter)> OpenFileName;
};

} // namespace vdkmacro
