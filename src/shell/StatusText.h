// The program's one-line state under its title, as the tray hint and the status
// bar show it: the first state that applies wins.
#pragma once

#include <QString>

struct TStatusState {
    bool Loading = false;   // a phrase file
    bool Saving = false;
    bool AlLoading = false; // the auto-learn dictionary
    bool AlSaving = false;
    int ConnectCount = 0;   // network phrase files connected, of NetworkCount
    int NetworkCount = 0;
    bool Disabled = false;  // expansion switched off
    bool LibraryExists = false;
    int BusyCount = 0;      // other users busy with network files
    QString BusyUsers;
    // Those of them whose file holds changes of this user waiting to be sent.
    QString WaitingFor;
    // Items a merge kept twice since both sides changed them, said in full.
    QString BothKept;
    // Why a network file that is not connected is not, with the next attempt.
    QString ConnectProblem;
    // Why a database phrase file is not open: gone away, or never opened.
    QString DatabaseProblem;
    int AllBlockedReason = 0; // 5, 6 or 7 when every phrase file is blocked for it
    bool DoStats = false;
    double TimeSaved = 0;   // seconds
    double MoneySaved = 0;
    // Phrase files that failed to load, one line each: shown in place of "Ready".
    QString LoadFailures;
};

QString GetStatusText(const QString& title, const TStatusState& state);
