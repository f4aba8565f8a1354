// What the program around the phrase files gives the phrase-server kind: its
// timing, its switches and where it hears of the files' connections.
#pragma once

#include "server/PhraseClient.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class TCustomVdkFile;

// What the program around the phrase files tells the server kind; every
// member may be left empty.
struct TNetworkEnvironment {
    std::function<vdknet::TClientTiming()> Timing;
    std::function<bool()> NetworkOn;            // networking switched on (else nothing connects)
    std::function<QString()> Seat;              // the name the server shows others; the seat name when empty
    // The certificate (PEM) the user trusts for a server location; with one the
    // connection is TLS and only that server is accepted.
    std::function<QByteArray(const QString& location)> TrustedCertificate;
    // Folders the member chose whose phrase files a server may name (a path
    // answer); none when unset: the program's own folders are never among them.
    std::function<QStringList()> AllowedFolders;
    // A network failure of a file (statuses 1226, 1228, 1236, 1237, 1238, 1251...).
    std::function<void(TCustomVdkFile* file, int status)> OnError;
    // Connected, disconnected, busy, rights: the program refreshes what it shows.
    std::function<void(TCustomVdkFile* file)> OnStateChange;
    // A save while another member edits the file: the changes wait (the
    // user is told who edits).
    std::function<void(TCustomVdkFile* file, const QString& editor)> OnUploadWaiting;
};
void SetNetworkEnvironment(TNetworkEnvironment environment);
// The timing a connection made now takes.
vdknet::TClientTiming CurrentClientTiming();
