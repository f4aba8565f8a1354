/*
 * Answers the DDE commands with a logged failure and serves the fields of the mail data. The three
 * DDE handlers ignore their arguments and end in DdeUnavailable, which gives the user's message
 * through the engine. MacroOlMailData works independently of them: it checks the field name
 * against a fixed list and then asks the engine for the value.
 */
#include "core/Logger.h"
#include "macros/MacroEngine.h"
#include "macros/MacroHandlers.h"

namespace vdkmacro {

namespace {
bool DdeUnavailable(TMacroEngine& engine)
{
    // No program on this desktop speaks DDE: the command fails in the open, never with an empty success.
    DebugLog().Add(QStringLiteral("Macro %1: DDE is not available on this platform").arg(engine.CurrentCommandName()),
                   false, TLogger::Exceptions);
    return engine.Fail(meCommandFailed, QStringLiteral("DDE is not available on this system."));
}
} // namespace

bool MacroDde(TMacroEngine& engine, const QString&)
{
    // The result is set to an empty text before the command fails; the two handlers below leave
    // the result alone.
    engine.SetResult({});
    return DdeUnavailable(engine);
}

bool MacroDdeMacro(TMacroEngine& engine, const QString&)
{
    return DdeUnavailable(engine);
}

bool MacroDdeSet(TMacroEngine& engine, const QString&)
{
    return DdeUnavailable(engine);
}

bool MacroOlMailData(TMacroEngine& engine, const QString& args)
{
    // Upper and lower case are equal, but blanks are not trimmed, so " subject" is refused.
    const QString name = args.toLower();
    static const QStringList kFields = {
        QStringLiteral("fromname"),  QStringLiteral("fromtitle"), QStringLiteral("fromfirstname"),
        QStringLiteral("fromlastname"), QStringLiteral("frommail"), QStringLiteral("to"),
        QStringLiteral("replynames"), QStringLiteral("bcc"),      QStringLiteral("cc"),
        QStringLiteral("subject"),   QStringLiteral("body"),      QStringLiteral("htmlbody"),
        QStringLiteral("rtfbody"),   QStringLiteral("companies"), QStringLiteral("firstname"),
        QStringLiteral("lastname"),  QStringLiteral("address"),   QStringLiteral("company"),
        QStringLiteral("nickname")};
    // Checked first, so MailDataField is asked only for names from the list.
    if (!kFields.contains(name))
        return engine.Fail(meNone, QStringLiteral("\"%1\" is not a field of the mail data.").arg(args));
    QString value;
    if (name == u"fromtitle")
        value = engine.SenderTitle();
    else if (name == u"fromfirstname")
        value = engine.SenderFirstName();
    else if (name == u"fromlastname")
        value = engine.SenderLastName();
    else
        value = engine.MailDataField(name);
    // A received mail's text is somebody else's: never read as macros.
    engine.SetOutsideResult(value);
    return true;
}

} // namespace vdkmacro
