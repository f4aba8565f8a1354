// Start-up reads the phrase files its configuration lists ahead, on a worker
// thread, while Qt and the program's objects are built (storage/PhraseFilePreread.h).
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

struct TDataPathsInput;

// Finds the configuration file the main window will read (the same folders and
// "-configfile=") and starts reading ahead the phrase files it lists.
void StartLibraryPreread(const TDataPathsInput& folders);
// What the read-ahead takes from the configuration file before the main window
// reads it: the local phrase files it lists as open (absolute paths only; none
// when the list cannot be read) and the size limit of a phrase document.
struct TPrereadSettings {
    QStringList Files;
    std::optional<int> MaxDocumentMB; // unset: none in range
};
TPrereadSettings ReadPrereadSettings(const QString& configFile);
QStringList ListedPhraseFiles(const QString& configFile);
