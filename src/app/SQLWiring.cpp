#include "app/SQLWiring.h"

#include "controls/DialogService.h"
#include "core/Accounts.h"
#include "core/Translator.h"
#include "data/DataTypes.h"
#include "shell/ConfigFile.h"
#include "storage/sql/SQLAccounts.h"
#include "storage/StorageKinds.h"
#include "storage/sql/SQLKind.h"

#include <QTimer>

namespace {

QString Text(int n, const QStringList& args = {})
{
    QString s = Translator().TranslateStr(n);
    for (const QString& a : args) {
        const qsizetype at = s.indexOf(QLatin1String("%s"));
        if (at < 0)
            break;
        s.replace(at, 2, a);
    }
    return s;
}

QString ServerName(const QString& location)
{
    const QString host = TFbLocation::Parse(location).Host;
    return host.isEmpty() ? location : host;
}

bool Ask(const QString& text)
{
    return DialogService().MessageBox(nullptr, text, Text(840), vdkdlg::MB_YESNO | vdkdlg::MB_ICONQUESTION)
           == vdkdlg::IDYES;
}

} // namespace

TSQLWiring::TSQLWiring(std::function<QString()> accountsFile, std::function<void(const QString&)> tell,
                       std::function<bool()> keyboardHeld, std::function<void()> othersTaken,
                       std::function<bool()> userPresent)
    : fAccounts(std::make_unique<TSQLAccountStore>(std::move(accountsFile),
                                                   vdkcfg::ComputerIdentifier(vdk::GetVolumeSerialStr(QString())))),
      fKeepAlive(std::make_unique<QTimer>()), fOthers(std::make_unique<QTimer>())
{
    QObject::connect(fKeepAlive.get(), &QTimer::timeout, [] { SQLKeepAlive(); });
    QObject::connect(fOthers.get(), &QTimer::timeout, [othersTaken = std::move(othersTaken)] {
        if (SQLTakeOthersChanges() > 0 && othersTaken)
            othersTaken();
    });
    fOthers->start(OthersChangesMs);
    TSQLFilePrompts prompts;
    TSQLAccountStore* accounts = fAccounts.get();
    // The account is asked the first time a server is used and kept; a
    // refused one is asked again, with the last user name offered.
    prompts.Account = [accounts](const QString& location, bool retry, TFbAccount& account) {
        TFbAccount stored;
        const bool known = accounts->Find(location, stored);
        if (known && !retry) {
            account = stored;
            return true;
        }
        const QString server = ServerName(location);
        // After a refusal the box says so, and why, before it asks again.
        const QString ask = retry ? Text(6683, {server, account.User.isEmpty() ? stored.User : account.User})
                                        + QLatin1Char(' ') + Text(4701, {server})
                                  : Text(4701, {server});
        const std::optional<QString> user =
            DialogService().InputText(Text(4700), ask, account.User.isEmpty() ? stored.User : account.User);
        if (!user || user->trimmed().isEmpty())
            return false;
        const std::optional<QString> password = DialogService().Password(Text(4700), Text(4702, {user->trimmed(), server}));
        if (!password)
            return false;
        account = {user->trimmed(), *password};
        accounts->Store(location, account);
        return true;
    };
    // Never a question that opens by itself over the program the user types
    // in: away from our window the missing database is told and asked later.
    prompts.ConfirmCreate = [this, tell, userPresent](const QString& location) {
        if (fAgreed.removeAll(location) > 0)
            return true;
        if (userPresent && userPresent())
            return Ask(Text(4703, {location}));
        if (!fDeferred.contains(location)) {
            fDeferred << location;
            if (tell)
                tell(Text(7500, {location}));
        }
        return false;
    };
    prompts.ConfirmUpgrade = [](const QString& location) { return Ask(Text(4704, {location})); };
    prompts.Tell = tell;
    prompts.KeyboardHeld = std::move(keyboardHeld);
    RegisterPhraseStore(vdkft::SQL, SQLPhraseStoreMaker(prompts));
}

QStringList TSQLWiring::AskDeferred()
{
    const QStringList asked = std::exchange(fDeferred, {});
    for (const QString& location : asked)
        if (Ask(Text(4703, {location})))
            fAgreed << location;
    return fAgreed;
}

TSQLWiring::~TSQLWiring()
{
    RegisterPhraseStore(vdkft::SQL, nullptr);
}

void TSQLWiring::SetKeepAliveInterval(int ms)
{
    fInterval = qMax(0, ms);
    SetSQLKeepAliveInterval(fInterval);
    if (fInterval == 0) {
        fKeepAlive->stop();
        return;
    }
    // A database that went away is looked for more often than the beat (see
    // SQLKeepAlive); the beat itself pings the open connections.
    fKeepAlive->start(fInterval);
}
