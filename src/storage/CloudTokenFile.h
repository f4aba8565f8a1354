// Keeps the user's cloud-store token pair across runs in a file only the user
// can read (0600, written atomically), where no keyring takes it.
#pragma once

#include <QPair>
#include <QString>

// The pair in the file; empty when there is none or it cannot be read.
QPair<QString, QString> ReadCloudTokenFile(const QString& fileName);
// Writes the pair (an empty pair removes the file). False when it failed.
bool WriteCloudTokenFile(const QString& fileName, const QString& token, const QString& secret);
