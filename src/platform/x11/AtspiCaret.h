// The caret through accessibility (AT-SPI): a thread of its own follows focus
// and caret-moved events and answers where the caret of a window's program is.
// Works only for programs that expose accessibility (GTK, Qt, browsers) and only
// with an accessibility bus, whose switch it turns on while it runs.
#pragma once

#include "platform/CaretLocation.h"

#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vdk {

class TAtspiCaret : public TCaretSource {
public:
    TAtspiCaret();
    ~TAtspiCaret() override;
    TAtspiCaret(const TAtspiCaret&) = delete;
    TAtspiCaret& operator=(const TAtspiCaret&) = delete;

    // False when there is no accessibility bus.
    bool Available() const;
    // Asks the caret thread; gives up after a short time so that an unresponsive
    // program cannot hold the caller.
    bool CaretOf(TWindowId window, TRect& rect) override;
    // Follows the focus events: the role of the focused object is password text.
    bool FocusIsPassword() override;

    // Called on the caret thread with each caret location that events report;
    // the owner hands it to the main thread.
    void SetOnCaret(std::function<void(const TRect& rect)> onCaret);
    // Called on the caret thread with the address of each document a browser
    // reports loaded (empty when it gives none); null: not listening.
    void SetOnDocumentLoaded(std::function<void(const QString& url)> onLoaded);

    struct TState;

private:
    void run();
    std::shared_ptr<TState> fState;
    std::thread fThread;
    bool fSwitchedOn = false; // we switched the desktop's accessibility on
};

} // namespace vdk
