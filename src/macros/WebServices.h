// The web-service clients of the macro commands: shortening a link (Bitly
// v4), posting a status (X API v2, OAuth 1.0a user context), translating a
// text and naming its language (a LibreTranslate-compatible server or Google
// Cloud Translation v2). Each service lives at an address of the settings and
// is reached with the user's own key; no key is built in. Every client gives
// back an error text, empty on success; a key the user has not set is named
// in it before anything is sent.
#pragma once

#include "macros/MacroSystem.h"

#include <QString>

namespace vdkmacro {

class TMacroEngine;

enum TTranslatorKind { tkLibreTranslate = 0, tkGoogle = 1 };

// The error text of a key that is not set: names the options field and the config.xml key.
QString MissingSettingText(const QString& service, const QString& field, const QString& key);

// Token: the macro's own "-apikey" when given, else the settings' access token.
QString ShortenUrl(TMacroEngine& engine, const QString& url, const QString& token, QString& link);
QString PostStatus(TMacroEngine& engine, const QString& text);
QString TranslateText(TMacroEngine& engine, const QString& text, const QString& fromLang, const QString& toLang,
                      QString& result);
// Reliable: the service says so, or its confidence (0..1) is at least one half.
QString DetectLanguage(TMacroEngine& engine, const QString& text, bool& isReliable, double& confidence,
                       QString& language);

// The answers, read on their own (tests feed them canned replies); empty when unreadable.
QString ShortLinkFromAnswer(const QByteArray& json);
QString TranslationFromAnswer(int kind, const QByteArray& json);
void DetectionFromAnswer(int kind, const QByteArray& json, bool& isReliable, double& confidence, QString& language);
// The service's own reason in an error answer, when it gave one.
QString ServiceMessage(const QByteArray& json);

} // namespace vdkmacro
