// What the program gives the database kind of phrase file: the questions it
// asks the user, its keep-alive beat and its maker, without its store.
#pragma once

#include "storage/PhraseStore.h"
#include "storage/sql/FbClient.h"

#include <QString>

#include <functional>

// What the SQL phrase files ask of the program's user.
struct TSQLFilePrompts {
    // The account for a database location: the stored settings, or asked the
    // first time (Retry: the last one was refused). False: the user gave up.
    std::function<bool(const QString& location, bool retry, TFbAccount& account)> Account;
    // The database does not exist: may it be created? Never created unasked.
    std::function<bool(const QString& location)> ConfirmCreate;
    // The database has an older structure: may it be upgraded?
    std::function<bool(const QString& location)> ConfirmUpgrade;
    // The database went away or came back: the user hears it (a balloon, the
    // status line), never in a window of its own.
    std::function<void(const QString& text)> Tell;
    // The keyboard is held for an insertion now: work on the server waits.
    std::function<bool()> KeyboardHeld;
};

// Every database phrase file's keep-alive beat (TSQLPhraseStore::KeepAlive).
void SQLKeepAlive();
// Every open database phrase file takes what the other members changed
// (TSQLPhraseStore::TakeOthersChanges); gives how many rows were taken.
int SQLTakeOthersChanges();
// The beat's interval; 0: none, and a database that went away stays away. A
// database that went away is looked for four times as often, so that a
// server back is reconnected within the interval.
void SetSQLKeepAliveInterval(int ms);

// The maker the program registers for the SQL kind (RegisterPhraseStore).
TPhraseStoreMaker SQLPhraseStoreMaker(TSQLFilePrompts prompts);
