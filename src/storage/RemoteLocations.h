// The locations of the remote storage kinds as the program's pages ask for
// them (a web address, an FTP location, the cloud folder's files), without
// their stores.
#pragma once

#include "core/TextHelpers.h"

#include <QString>
#include <QStringList>

#include <functional>

// The files of the cloud store's application folder, its sub-folders
// included; false with Error when they could not be listed (the user's
// authorisation runs first when the program holds no access).
bool ListCloudFiles(QStringList& files, QString& error, const std::function<void(const QString&)>& onStatus = {});
// Called on the main thread each time the user's own command reached the
// cloud store (signed in): changes kept for it can go out now. Empty: none.
void SetCloudReached(std::function<void()> reached);
// Withdraws the grant at the cloud store, forgets it and asks the user to
// grant access again (another account may be chosen in the browser); false
// when it was not granted.
bool ChangeCloudAccount(const std::function<void(const QString&)>& onStatus = {});

// Whether a text can be a web address of a phrase file: https://, http:// or
// www. in front and ".vkp" at the end (any case).
bool CheckURLFileName(const QString& text);
// Whether an FTP location names a phrase file.
bool CheckFTPFileName(const QString& text);
// The address of a URL location: "www." gets "https://" in front.
QString URLOfLocation(const QString& location);
// A location text of FTP whose user and password are percent-encoded, so that
// an "@" or ":" in them no longer splits the text in the wrong place.
QString ComposeFTPLocation(const vdk::TFTPLocation& location);
// Reads a location text, decoding a percent-encoded login (older texts without "%" read as before).
vdk::TFTPLocation ParseFTPLocationText(const QString& location);
// A web address the store would fetch without encryption (plain http).
bool IsPlainHttpAddress(const QString& address);
// Something is stored at the FTP location now (a blocking look, no content).
bool FTPFileExists(const QString& location);
