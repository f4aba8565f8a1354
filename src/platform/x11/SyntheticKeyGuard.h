// Starts, once per process, the small helper program (vondraskellin-keyguard)
// that undoes what synthesised input leaves on the desktop when this process
// ends without undoing it itself (killed, or crashed past its signal
// handlers): keys still held down, and spare keycodes still carrying symbols
// borrowed for characters the layout lacks. It watches a socket whose other end
// only this process holds, which also carries the borrowed keycodes.
#pragma once

#include <QString>

namespace vdk {

// False when the helper cannot be found or started (the reason is in Error).
bool StartSyntheticKeyGuard(QString* error = nullptr);

// A spare keycode (one without symbols of its own) now carries borrowed symbols.
void NoteBorrowedKeycode(quint8 keycode);
// Every borrowed keycode has its own symbols back.
void NoteBorrowedKeycodesRestored();

} // namespace vdk
