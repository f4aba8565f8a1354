// libcurl transfers of the macro commands (web requests, mail delivery): run on a
// worker thread while the calling thread, when it is the main one, keeps its events
// going; a cancel ends the transfer at its next progress report.
#pragma once

#include "macros/MacroSystem.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace vdkmacro {

// HTTP(S) through libcurl: certificates checked, redirects followed, the program's proxy
// tried first and the direct way second.
class TCurlHttp : public IMacroHttp {
public:
    THttpReply Send(const THttpRequest& request, const std::function<bool()>& canceled) override;
    // A certificate authority file trusted in place of the system's (a
    // company's own authority, a test's); empty: the system's.
    QString CAFile;
};

struct TSmtpMessage {
    QString ServerUrl;      // smtp://host:port or smtps://host:port
    QString From;           // envelope sender
    QStringList Recipients; // envelope recipients, Bcc included
    QByteArray Message;     // the whole RFC 5322 message
    int TimeoutMs = 60'000;
};

// Delivers a message to an SMTP server; its login, when it needs one, comes from ~/.netrc.
// False with the reason in error.
bool SendSmtp(const TSmtpMessage& message, QString& error);

} // namespace vdkmacro
