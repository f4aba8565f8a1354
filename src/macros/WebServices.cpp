#include "macros/WebServices.h"

#include "core/Logger.h"
#include "macros/MacroEngine.h"
#include "macros/MacroHandlers.h"
#include "macros/OptionScan.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QXmlStreamReader>

namespace vdkmacro {

namespace {

QString Encode(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString BaseUrl(const QString& base)
{
    return base.endsWith(QLatin1Char('/')) ? base.chopped(1) : base;
}

THttpReply Send(TMacroEngine& engine, THttpRequest request)
{
    IMacroHttp* http = engine.System().Http;
    if (!http) {
        THttpReply none;
        none.Error = QStringLiteral("Web requests are not available.");
        return none;
    }
    request.TimeoutMs = engine.System().Settings.WebTimeoutMs;
    THttpReply reply = http->Send(request, [&engine] { return engine.Canceled(); });
    if (!reply.Ok)
        DebugLog().Add(QStringLiteral("Macro %1: %2").arg(engine.CurrentCommandName(), reply.Error), false,
                       TLogger::Exceptions);
    return reply;
}

QJsonObject ResponseData(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object().value(QStringLiteral("responseData")).toObject();
}

TOptionScanResult ScanWebOptions(const QString& args, QStringList keywords)
{
    TOptionScanRules rules;
    rules.Keywords = std::move(keywords);
    rules.OneMatchPerPosition = true;
    return ScanOptions(args, rules);
}

} // namespace

QString ShortLinkFromAnswer(const QByteArray& xml)
{
    // <response><status_code>200</status_code><data><url>...</url></data></response>
    QXmlStreamReader reader(xml);
    QString status, url;
    QStringList path;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            path << reader.name().toString();
            if (path.size() == 2 && path[1] == u"status_code")
                status = reader.readElementText().trimmed(), path.removeLast();
            else if (path.size() == 3 && path[1] == u"data" && path[2] == u"url")
                url = reader.readElementText().trimmed(), path.removeLast();
        } else if (reader.isEndElement() && !path.isEmpty()) {
            path.removeLast();
        }
    }
    return !reader.hasError() && status == u"200" ? url : QString();
}

QString TranslationFromAnswer(const QByteArray& json)
{
    return ResponseData(json).value(QStringLiteral("translatedText")).toString();
}

void DetectionFromAnswer(const QByteArray& json, bool& isReliable, double& confidence, QString& language)
{
    const QJsonObject data = ResponseData(json);
    if (data.contains(QStringLiteral("language")))
        language = data.value(QStringLiteral("language")).toString();
    if (data.contains(QStringLiteral("isReliable"))) {
        const QJsonValue v = data.value(QStringLiteral("isReliable"));
        isReliable = v.isBool() ? v.toBool() : v.toString().compare(u"false", Qt::CaseInsensitive) != 0;
    }
    if (data.contains(QStringLiteral("confidence")))
        confidence = data.value(QStringLiteral("confidence")).toDouble();
}

bool ShortenUrl(TMacroEngine& engine, const QString& url, const QString& login, const QString& apiKey,
                QString& result)
{
    result.clear();
    THttpRequest request;
    request.Url = BaseUrl(engine.System().Settings.ShortenerUrl)
        + QStringLiteral("/v3/shorten?login=%1&apiKey=%2&uri=%3&format=xml").arg(Encode(login), Encode(apiKey), Encode(url));
    const THttpReply reply = Send(engine, request);
    if (!reply.Ok)
        return false;
    result = ShortLinkFromAnswer(reply.Body);
    return true;
}

bool PostStatus(TMacroEngine& engine, const QString& user, const QString& password, const QString& text)
{
    THttpRequest request;
    request.Method = "POST";
    request.Url = BaseUrl(engine.System().Settings.StatusUrl) + QStringLiteral("/statuses/update.xml");
    request.Body = "status=" + QUrl::toPercentEncoding(text);
    request.ContentType = "application/x-www-form-urlencoded";
    request.User = user;
    request.Password = password;
    const THttpReply reply = Send(engine, request);
    return reply.Ok && reply.Status >= 200 && reply.Status < 300;
}

void TranslateText(TMacroEngine& engine, const QString& text, const QString& fromLang, const QString& toLang,
                   QString& result)
{
    result.clear();
    THttpRequest request;
    request.Url = BaseUrl(engine.System().Settings.TranslatorUrl)
        + QStringLiteral("/ajax/services/language/translate?v=1.0&ie=UTF8&q=%1&langpair=%2%7C%3")
              .arg(Encode(text), Encode(fromLang), Encode(toLang));
    const THttpReply reply = Send(engine, request);
    if (reply.Ok && reply.Status < 400)
        result = TranslationFromAnswer(reply.Body);
}

bool DetectLanguage(TMacroEngine& engine, const QString& text, bool& isReliable, double& confidence,
                    QString& language)
{
    isReliable = false;
    confidence = 0;
    language.clear();
    THttpRequest request;
    request.Url = BaseUrl(engine.System().Settings.TranslatorUrl)
        + QStringLiteral("/ajax/services/language/detect?v=1.0&ie=UTF8&q=%1").arg(Encode(text));
    const THttpReply reply = Send(engine, request);
    if (!reply.Ok)
        return false;
    if (reply.Status < 400)
        DetectionFromAnswer(reply.Body, isReliable, confidence, language);
    return true;
}

bool MacroBitly(TMacroEngine& engine, const QString& args)
{
    const TOptionScanResult r =
        ScanWebOptions(args, {QStringLiteral("-usr"), QStringLiteral("-apikey"), QStringLiteral("-url")});
    QString result;
    const bool anyOption = r.Found.contains(true);
    const bool sent = anyOption ? ShortenUrl(engine, r.Values[2], r.Values[0], r.Values[1], result)
                                : ShortenUrl(engine, args.trimmed(), QString(), QString(), result);
    if (!sent)
        return engine.Fail(meCommandFailed, QStringLiteral("The link-shortening service cannot be reached."));
    engine.SetOutsideResult(result);
    return !result.isEmpty() ? true : engine.Fail(meNone, QStringLiteral("The service gave no short link."));
}

bool MacroTwitter(TMacroEngine& engine, const QString& args)
{
    const TOptionScanResult r =
        ScanWebOptions(args, {QStringLiteral("-usr"), QStringLiteral("-pass"), QStringLiteral("-text")});
    if (!PostStatus(engine, r.Values[0], r.Values[1], r.Values[2]))
        DebugLog().Add(QStringLiteral("Macro twitter: the status was not posted"), false, TLogger::Exceptions);
    engine.SetResult({});
    return true;
}

bool MacroTranslate(TMacroEngine& engine, const QString& args)
{
    const TOptionScanResult r =
        ScanWebOptions(args, {QStringLiteral("-fromlang"), QStringLiteral("-tolang"), QStringLiteral("-text")});
    QString result;
    TranslateText(engine, r.Values[2], r.Values[0], r.Values[1], result);
    engine.SetOutsideResult(result);
    return true;
}

bool MacroLangDetect(TMacroEngine& engine, const QString& args)
{
    TOptionScanRules rules;
    rules.Keywords = {QStringLiteral("-reliable"), QStringLiteral("-minconfidence"), QStringLiteral("-text")};
    rules.OneMatchPerPosition = true;
    const TOptionScanResult r = ScanOptions(args, rules);
    QString number = r.Values[1];
    number.replace(engine.Locale().DecimalSeparator, QLatin1Char('.'));
    bool ok = false;
    double minConfidence = number.toDouble(&ok);
    if (!ok)
        minConfidence = -1;
    engine.SetResult({});
    if (r.Values[2].isEmpty())
        return true;
    bool reliable = false;
    double confidence = 0;
    QString language;
    if (!DetectLanguage(engine, r.Values[2], reliable, confidence, language))
        return engine.Fail(meCommandFailed, QStringLiteral("The language service cannot be reached."));
    if ((r.Found[0] && !reliable) || (minConfidence > 0 && minConfidence > confidence))
        language.clear();
    engine.SetOutsideResult(language);
    return true;
}

} // namespace vdkmacro
