// Start-up reads the phrase files its configuration lists ahead, on a worker
// thread, while Qt and the program's objects are built (storage/PhraseFilePreread.h).
#pragma once

#include <QString>
#include <QStringList>

struct TDataPathsInput;

// Finds the configuration file the main window will read (the same folders and
// "-configfile=") and starts reading ahead the phrase files it lists.
void StartLibraryPreread(const TDataPathsInput& folders);
// The local phrase files a configuration file lists as open, absolute paths
// only; none when the file cannot be read.
QStringList ListedPhraseFiles(const QString& configFile);
