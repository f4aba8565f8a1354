// The phrase files kept in a database: the program installs them at start,
// with the questions they ask the user and the accounts the user gave.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QTimer;
class TSQLAccountStore;

class TSQLWiring {
public:
    // AccountsFile: where the accounts are kept (asked at each use). Tell:
    // a database went away or came back (a balloon and the status line).
    // KeyboardHeld: an insertion holds the keyboard now. OthersTaken: what
    // other members changed was read into the files. UserPresent: the user
    // is at the program's window, where a question may open.
    TSQLWiring(std::function<QString()> accountsFile, std::function<void(const QString&)> tell,
               std::function<bool()> keyboardHeld, std::function<void()> othersTaken,
               std::function<bool()> userPresent);
    ~TSQLWiring();

    // A missing database found while the user was elsewhere (at start, in
    // the background) was told, not asked: the user has come to the window,
    // so it is asked now. Returns the locations the user agreed to create,
    // which are to be read again; that read creates them without asking again.
    QStringList AskDeferred();

    // The keep-alive's beat ("SQLPingInterval"); 0 switches it off.
    void SetKeepAliveInterval(int ms);
    int KeepAliveInterval() const { return fInterval; }

private:
    std::unique_ptr<TSQLAccountStore> fAccounts;
    std::unique_ptr<QTimer> fKeepAlive;
    // What the other members write reaches the expansion and the open editor
    // within this time.
    static constexpr int OthersChangesMs = 2000;
    std::unique_ptr<QTimer> fOthers;
    int fInterval = 0;
    QStringList fDeferred;
    QStringList fAgreed;
};
