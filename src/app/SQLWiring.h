// The phrase files kept in a database: the program installs them at start,
// with the questions they ask the user and the accounts the user gave.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class TSQLAccountStore;

class TSQLWiring {
public:
    // AccountsFile: where the accounts are kept (asked at each use).
    explicit TSQLWiring(std::function<QString()> accountsFile);
    ~TSQLWiring();

private:
    std::unique_ptr<TSQLAccountStore> fAccounts;
};
