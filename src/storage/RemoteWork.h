// Running a remote transfer away from the main thread: the main thread waits
// in a local event loop (the window stays responsive) while a worker makes the
// blocking call; a worker thread makes the call itself. And the way back: a
// call a worker must make on the main thread (the authorisation page).
#pragma once

#include <functional>

namespace vdkremote {

// Runs Work on a worker when called on the main thread, waiting for it with
// the events running; exceptions come back to the caller. On any other thread
// Work runs in place.
void RunOffMainThread(const std::function<void()>& work);
// Runs Work on the main thread and waits for it (in place on the main thread).
void RunOnMainThread(const std::function<void()>& work);
bool OnMainThread();

} // namespace vdkremote
