/*
 * Connects macro commands to web services for shortening links, posting a status, translating text
 * and detecting its language. A command scans its options and calls a service function, which
 * checks the required key, builds a JSON POST request, sends it through the engine's HTTP
 * interface and extracts the answer. The service functions return an error text, and an empty one
 * means success, while the data comes back through reference parameters. Addresses, keys and the
 * timeout come from the engine's settings. The commands differ in what they do with an error: some
 * fail, others only log it and give an empty result.
 */
#include "macros/WebServices.h"

#include "core/Logger.h"
#include "core/OAuth.h"
#include "macros/MacroEngine.h"
#include "macros/MacroHandlers.h"
#include "macros/OptionScan.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <tuple>

namespace vdkmacro {

namespace {

QString BaseUrl(const QString& base)
{
    // The paths appended later begin with a slash, so one at the end of the base would be doubled.
    return base.endsWith(QLatin1Char('/')) ? base.chopped(1) : base;
}

THttpReply Send(TMacroEngine& engine, THttpRequest request)
{
    IMacroHttp* http = engine.System().Http;
    // Without an HTTP interface the caller still gets a reply with an error text, so it needs no
    // null check of its own.
    if (!http) {
        THttpReply none;
        none.Error = QStringLiteral("Web requests are not available.");
        return none;
    }
    request.TimeoutMs = engine.System().Settings.WebTimeoutMs;
    // The callback lets the sender ask whether the user has cancelled the macro while the request
    // is running.
    THttpReply reply = http->Send(request, [&engine] { return engine.Canceled(); });
    // Only calls that got no answer are logged here. An answer with an error status still has Ok
    // set and is left to the caller.
    if (!reply.Ok)
        DebugLog().Add(QStringLiteral("Macro %1: %2").arg(engine.CurrentCommandName(), reply.Error), false,
                       TLogger::Exceptions);
    return reply;
}

TOptionScanResult ScanWebOptions(const QString& args, QStringList keywords)
{
    TOptionScanRules rules;
    // Found and Values of the result follow the order of these keywords, and the commands below
    // read them by index.
    rules.Keywords = std::move(keywords);
    rules.OneMatchPerPosition = true;
    return ScanOptions(args, rules);
}

// Adds no credentials; each caller puts its own key into the headers or the body.
THttpRequest JsonPost(const QString& url, const QJsonObject& body)
{
    THttpRequest request;
    request.Method = "POST";
    request.Url = url;
    request.Body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    request.ContentType = "application/json";
    return request;
}

// The reason of a failed call: no answer, or the service's status and message.
QString Failure(const THttpReply& reply, const QString& service)
{
    if (!reply.Ok)
        return QStringLiteral("%1 cannot be reached: %2").arg(service, reply.Error);
    const QString message = ServiceMessage(reply.Body);
    // The message is inserted last, so a percent sign followed by a digit in the service's text is
    // not taken for a placeholder. It is cut to 200 characters to keep the error readable.
    return message.isEmpty() ? QStringLiteral("%1 answered %2.").arg(service).arg(reply.Status)
                             : QStringLiteral("%1 answered %2: %3").arg(service).arg(reply.Status).arg(message.left(200));
}

bool Success(const THttpReply& reply)
{
    // Ok says only that an answer arrived, so the status must also lie between 200 and 299.
    return reply.Ok && reply.Status >= 200 && reply.Status < 300;
}

const QString kTranslator = QStringLiteral("The translation service");

QString TranslatorBase(const TMacroSettings& s)
{
    // An address from the settings takes precedence for both kinds of service; the defaults apply
    // when it is blank.
    if (!s.TranslatorUrl.trimmed().isEmpty())
        return BaseUrl(s.TranslatorUrl.trimmed());
    return s.TranslatorKind == tkGoogle ? QStringLiteral("https://translation.googleapis.com")
                                        : QStringLiteral("http://localhost:5000");
}

// Google answers nothing without the user's key; a LibreTranslate server may need none.
QString TranslatorKeyMissing(const TMacroSettings& s)
{
    return s.TranslatorKind == tkGoogle && s.TranslatorKey.trimmed().isEmpty()
        ? MissingSettingText(kTranslator, QStringLiteral("Translation key"), QStringLiteral("Expert/TranslatorKey"))
        : QString();
}

QString StatusKeysMissing(const TMacroSettings& s)
{
    // The tuples refer to the strings inside the settings without copying them, so the table must
    // not outlive this call. The first blank value in this order is the one reported, so a user
    // with several missing keys learns of them one at a time.
    const std::tuple<const QString&, const char*, const char*> keys[] = {
        {s.StatusConsumerKey, "X consumer key", "StatusConsumerKey"},
        {s.StatusConsumerSecret, "X consumer secret", "StatusConsumerSecret"},
        {s.StatusAccessToken, "X access token", "StatusAccessToken"},
        {s.StatusAccessSecret, "X access token secret", "StatusAccessSecret"}};
    for (const auto& [value, field, key] : keys)
        if (value.trimmed().isEmpty())
            return MissingSettingText(QStringLiteral("The status post"), QLatin1String(field),
                                      QStringLiteral("Expert/") + QLatin1String(key));
    return {};
}

// A translation call of the chosen kind: the key travels in a header to
// Google (never in the address) and in the body to LibreTranslate.
QString TranslatorCall(TMacroEngine& engine, const QString& librePath, const QString& googlePath, QJsonObject body,
                       QByteArray& answer)
{
    const TMacroSettings& s = engine.System().Settings;
    const QString key = s.TranslatorKey.trimmed();
    const bool google = s.TranslatorKind == tkGoogle;
    // Checked before anything is built, so no request leaves without a key that Google requires.
    if (const QString missing = TranslatorKeyMissing(s); !missing.isEmpty())
        return missing;
    // The body is a copy, so adding the key does not alter the caller's object.
    if (!google && !key.isEmpty())
        body.insert(QStringLiteral("api_key"), key);
    THttpRequest request = JsonPost(TranslatorBase(s) + (google ? googlePath : librePath), body);
    if (google)
        request.Headers << qMakePair(QByteArray("X-goog-api-key"), key.toUtf8());
    const THttpReply reply = Send(engine, request);
    if (!Success(reply)) {
        // A LibreTranslate server that wants a key says so in its error.
        if (!google && key.isEmpty() && reply.Ok && reply.Status >= 400 && reply.Status < 404
            && ServiceMessage(reply.Body).contains(QLatin1String("key"), Qt::CaseInsensitive))
            return MissingSettingText(kTranslator, QStringLiteral("Translation key"), QStringLiteral("Expert/TranslatorKey"));
        return Failure(reply, kTranslator);
    }
    // The answer is written on success only; on the error paths the caller's array keeps its
    // content.
    answer = reply.Body;
    return {};
}

} // namespace

QString MissingSettingText(const QString& service, const QString& field, const QString& key)
{
    return QStringLiteral("%1 needs a key that is not set: enter \"%2\" in Options > Expert > Miscellaneous > "
                          "Web services (config.xml: %3).")
        .arg(service, field, key);
}

QString ServiceMessage(const QByteArray& json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    const QJsonObject o = doc.object();
    // The order is a ranking: the first non-empty string wins, and "error" comes last because it
    // often holds just a short code. From {"error": "x", "message": "y"} the result is "y", and
    // from {"error": {"message": "z"}} it is "z". JSON that does not parse gives an empty object
    // and so an empty message.
    for (const char* name : {"error_description", "description", "message", "detail", "title"}) {
        const QJsonValue v = o.value(QLatin1String(name));
        if (v.isString() && !v.toString().isEmpty())
            return v.toString();
    }
    const QJsonValue error = o.value(QStringLiteral("error"));
    if (error.isString())
        return error.toString();
    if (error.isObject())
        return error.toObject().value(QStringLiteral("message")).toString();
    return {};
}

QString ShortLinkFromAnswer(const QByteArray& json)
{
    // A missing or non-text "link" gives an empty string, which MacroBitly turns into an error.
    return QJsonDocument::fromJson(json).object().value(QStringLiteral("link")).toString();
}

QString TranslationFromAnswer(int kind, const QByteArray& json)
{
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    // Each step of the chain tolerates absent data: at(0) on an empty array gives an undefined
    // value, and that converts to an empty object and finally to an empty string. An unexpected
    // answer thus yields no translation rather than a crash.
    if (kind == tkGoogle)
        return o.value(QStringLiteral("data"))
            .toObject()
            .value(QStringLiteral("translations"))
            .toArray()
            .at(0)
            .toObject()
            .value(QStringLiteral("translatedText"))
            .toString();
    return o.value(QStringLiteral("translatedText")).toString();
}

void DetectionFromAnswer(int kind, const QByteArray& json, bool& isReliable, double& confidence, QString& language)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    // LibreTranslate: [{"language": "fr", "confidence": 90.0}], best first, in percent.
    // Google: {"data": {"detections": [[{"language": "fr", "confidence": 0.98, "isReliable": false}]]}}.
    const QJsonObject best = kind == tkGoogle ? doc.object()
                                                    .value(QStringLiteral("data"))
                                                    .toObject()
                                                    .value(QStringLiteral("detections"))
                                                    .toArray()
                                                    .at(0)
                                                    .toArray()
                                                    .at(0)
                                                    .toObject()
                                              : doc.array().at(0).toObject();
    // Without a language the outputs stay as they were, so the caller has to initialise them, as
    // DetectLanguage does.
    if (!best.contains(QStringLiteral("language")))
        return;
    language = best.value(QStringLiteral("language")).toString();
    // Both kinds are brought to a scale of 0 to 1: a LibreTranslate value of 90 becomes 0.9, and
    // Google's 0.98 stays. The threshold of 0.5 below relies on this.
    confidence = best.value(QStringLiteral("confidence")).toDouble() / (kind == tkGoogle ? 1.0 : 100.0);
    // Google's own flag is no longer set; the confidence speaks for both kinds.
    isReliable = best.value(QStringLiteral("isReliable")).toBool() || confidence >= 0.5;
}

QString ShortenUrl(TMacroEngine& engine, const QString& url, const QString& token, QString& link)
{
    link.clear();
    const TMacroSettings& s = engine.System().Settings;
    // A token given with the command outranks the one in the settings, and one of blanks only
    // counts as not given.
    const QString key = token.trimmed().isEmpty() ? s.ShortenerToken.trimmed() : token.trimmed();
    const QString service = QStringLiteral("The link-shortening service");
    if (key.isEmpty())
        return MissingSettingText(service, QStringLiteral("Bitly access token"), QStringLiteral("Expert/ShortenerToken"));
    THttpRequest request = JsonPost(BaseUrl(s.ShortenerUrl) + QStringLiteral("/v4/shorten"),
                                    {{QStringLiteral("long_url"), url.trimmed()}});
    request.Headers << qMakePair(QByteArray("Authorization"), "Bearer " + key.toUtf8());
    const THttpReply reply = Send(engine, request);
    if (!Success(reply))
        return Failure(reply, service);
    // The link can be empty although no error is returned, when the answer lacks it, so callers
    // must test both.
    link = ShortLinkFromAnswer(reply.Body);
    return {};
}

QString PostStatus(TMacroEngine& engine, const QString& text)
{
    const TMacroSettings& s = engine.System().Settings;
    const QString service = QStringLiteral("The status post");
    if (const QString missing = StatusKeysMissing(s); !missing.isEmpty())
        return missing;
    // The same address is signed and sent. The signature covers the method and the address, so
    // changing either in one place only would make the service reject the post.
    const QString url = BaseUrl(s.StatusUrl) + QStringLiteral("/2/tweets");
    THttpRequest request = JsonPost(url, {{QStringLiteral("text"), text}});
    // OAuth 1.0a user context: a JSON body is not part of the signature.
    const TOAuthConsumer consumer(s.StatusConsumerKey.trimmed(), s.StatusConsumerSecret.trimmed());
    const TOAuthToken token(s.StatusAccessToken.trimmed(), s.StatusAccessSecret.trimmed());
    TOAuthRequest signing(url);
    signing.Method = QStringLiteral("POST");
    signing.FromConsumerAndToken(consumer, &token);
    signing.Sign_Request(TOAuthSignatureMethod_HMAC_SHA1(), consumer, &token);
    // The header can be built only after signing, since it carries the signature.
    request.Headers << qMakePair(QByteArray("Authorization"), OAuthHeader(signing).toUtf8());
    const THttpReply reply = Send(engine, request);
    return Success(reply) ? QString() : Failure(reply, service);
}

QString TranslateText(TMacroEngine& engine, const QString& text, const QString& fromLang, const QString& toLang,
                      QString& result)
{
    result.clear();
    const bool google = engine.System().Settings.TranslatorKind == tkGoogle;
    QJsonObject body{{QStringLiteral("q"), text}, {QStringLiteral("target"), toLang}, {QStringLiteral("format"), QStringLiteral("text")}};
    // Without a source language the service detects it.
    if (!fromLang.isEmpty() || !google)
        body.insert(QStringLiteral("source"), fromLang.isEmpty() ? QStringLiteral("auto") : fromLang);
    QByteArray answer;
    const QString error = TranslatorCall(engine, QStringLiteral("/translate"), QStringLiteral("/language/translate/v2"),
                                         body, answer);
    // On an error the result stays empty, as cleared at the start.
    if (error.isEmpty())
        result = TranslationFromAnswer(engine.System().Settings.TranslatorKind, answer);
    return error;
}

QString DetectLanguage(TMacroEngine& engine, const QString& text, bool& isReliable, double& confidence,
                       QString& language)
{
    // The outputs are reset first because they remain unwritten after a failed call or an answer
    // without a language.
    isReliable = false;
    confidence = 0;
    language.clear();
    QByteArray answer;
    const QString error = TranslatorCall(engine, QStringLiteral("/detect"), QStringLiteral("/language/translate/v2/detect"),
                                         {{QStringLiteral("q"), text}}, answer);
    if (error.isEmpty())
        DetectionFromAnswer(engine.System().Settings.TranslatorKind, answer, isReliable, confidence, language);
    return error;
}

// A key that is not set fails the command at once, naming the setting; other
// failures keep each command's own rule.
bool MacroBitly(TMacroEngine& engine, const QString& args)
{
    const TOptionScanResult r =
        ScanWebOptions(args, {QStringLiteral("-usr"), QStringLiteral("-apikey"), QStringLiteral("-url")});
    QString link;
    // "-usr" named the account of the retired interface; the token alone identifies it now.
    const bool anyOption = r.Found.contains(true);
    // Without any option the whole argument is the address, and the empty token makes ShortenUrl
    // use the one from the settings.
    const QString error = anyOption ? ShortenUrl(engine, r.Values[2], r.Values[1], link)
                                    : ShortenUrl(engine, args.trimmed(), QString(), link);
    if (!error.isEmpty())
        return engine.Fail(meCommandFailed, error);
    engine.SetOutsideResult(link);
    // The call itself succeeded here, so the missing link is reported with meNone instead of
    // meCommandFailed.
    return !link.isEmpty() ? true : engine.Fail(meNone, QStringLiteral("The service gave no short link."));
}

bool MacroTwitter(TMacroEngine& engine, const QString& args)
{
    // "-usr" and "-pass" belonged to a password login the service no longer
    // has; the post is signed with the keys of the settings.
    const TOptionScanResult r =
        ScanWebOptions(args, {QStringLiteral("-usr"), QStringLiteral("-pass"), QStringLiteral("-text")});
    // PostStatus makes the same check, but its errors are only logged below; testing here first
    // makes a missing key fail the command visibly.
    if (const QString missing = StatusKeysMissing(engine.System().Settings); !missing.isEmpty())
        return engine.Fail(meCommandFailed, missing);
    const QString error = PostStatus(engine, r.Values[2]);
    if (!error.isEmpty())
        DebugLog().Add(QStringLiteral("Macro twitter: the status was not posted: %1").arg(error), false,
                       TLogger::Exceptions);
    // Posting inserts nothing into the text, and the macro continues even when the post was
    // refused.
    engine.SetResult({});
    return true;
}

bool MacroTranslate(TMacroEngine& engine, const QString& args)
{
    const TOptionScanResult r =
        ScanWebOptions(args, {QStringLiteral("-fromlang"), QStringLiteral("-tolang"), QStringLiteral("-text")});
    QString result;
    if (const QString missing = TranslatorKeyMissing(engine.System().Settings); !missing.isEmpty())
        return engine.Fail(meCommandFailed, missing);
    // The arguments are text, source and target, while the values are indexed in keyword order,
    // hence 2, 0, 1.
    const QString error = TranslateText(engine, r.Values[2], r.Values[0], r.Values[1], result);
    if (!error.isEmpty())
        DebugLog().Add(QStringLiteral("Macro translate: %1").arg(error), false, TLogger::Exceptions);
    // After a logged error the result is empty, so the command inserts nothing and still returns
    // true.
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
    // A missing or unreadable minimum becomes -1, which switches the confidence test off; 0 has
    // the same effect, as the test requires a value above 0.
    if (!ok)
        minConfidence = -1;
    // Clearing the result first covers the early return for empty text, which sends no request,
    // and the failure path below.
    engine.SetResult({});
    if (r.Values[2].isEmpty())
        return true;
    bool reliable = false;
    double confidence = 0;
    QString language;
    const QString error = DetectLanguage(engine, r.Values[2], reliable, confidence, language);
    if (!error.isEmpty())
        return engine.Fail(meCommandFailed, error);
    // Confidence runs from 0 to 1 for both services, so the minimum is a fraction as well: with
    // 0.8 demanded and 0.6 reported the language is dropped. Either test alone is enough to drop
    // it, and the command then succeeds with an empty result.
    if ((r.Found[0] && !reliable) || (minConfidence > 0 && minConfidence > confidence))
        language.clear();
    engine.SetOutsideResult(language);
    return true;
}

} // namespace vdkmacro
