// The web-service clients of the macro commands: shortening a link, posting a
// status, translating a text and naming its language. Each service lives at a
// base address of the settings (HTTPS by default); answers are read as XML or JSON.
#pragma once

#include "macros/MacroSystem.h"

#include <QString>

namespace vdkmacro {

class TMacroEngine;

// Empty result when the service gave no short link. False when the request itself failed.
bool ShortenUrl(TMacroEngine& engine, const QString& url, const QString& login, const QString& apiKey,
                QString& result);
bool PostStatus(TMacroEngine& engine, const QString& user, const QString& password, const QString& text);
void TranslateText(TMacroEngine& engine, const QString& text, const QString& fromLang, const QString& toLang,
                   QString& result);
bool DetectLanguage(TMacroEngine& engine, const QString& text, bool& isReliable, double& confidence,
                    QString& language);

// The answers, read on their own (tests feed them canned replies).
QString ShortLinkFromAnswer(const QByteArray& xml);
QString TranslationFromAnswer(const QByteArray& json);
void DetectionFromAnswer(const QByteArray& json, bool& isReliable, double& confidence, QString& language);

} // namespace vdkmacro
