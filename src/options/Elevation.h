// Administrator rights for the start-with-the-desktop entry shared by all
// users. There is no elevation prompt to ask for them here: an administrator's
// process acts on the shared folder directly, any other process is told that
// the operation is not available, through the same error reports a failing
// server would give.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace vdkelev {

constexpr quint32 kOk = 0;
constexpr quint32 kFail = 0x80004005u;

// True for a process with an effective user id of 0.
bool IsProcessElevated();

// What adds and deletes the program's shared entry; results as above.
class IElevationServer {
public:
    virtual ~IElevationServer() = default;
    virtual quint32 AddShortcut(bool variant, const QString& programFile) = 0;
    virtual quint32 DeleteShortcut(bool variant, const QString& programFile) = 0;
};

// Acts on the shared autostart folder; the variant flag makes no difference.
class TAutostartServer : public IElevationServer {
public:
    explicit TAutostartServer(QString commonFolder);
    quint32 AddShortcut(bool variant, const QString& programFile) override;
    quint32 DeleteShortcut(bool variant, const QString& programFile) override;

private:
    QString fFolder;
};

// Makes the server; raises EVdkException when it cannot be had.
using TServerFactory = std::function<std::unique_ptr<IElevationServer>(bool useElevation)>;
// The production factory: the shared folder's server for an administrator or
// without elevation; with elevation for anyone else it raises "not available".
std::unique_ptr<IElevationServer> CreateElevatedServer(bool useElevation);

// Report failures in error boxes (texts 919 to 922) and show nothing on success.
void AddShortcutElevated(QWidget* owner, bool useElevation, bool variant, const TServerFactory& factory = {});
void DeleteShortcutElevated(QWidget* owner, bool useElevation, bool variant, const TServerFactory& factory = {});

} // namespace vdkelev
