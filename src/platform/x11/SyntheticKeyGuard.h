// Starts, once per process, the small helper program (vondraskellin-keyguard)
// that undoes what synthesised input and pastes leave on the desktop when this
// process ends without undoing it itself (killed, or crashed past its signal
// handlers): keys still held down, spare keycodes still carrying symbols
// borrowed for characters the layout lacks, and the user's clipboard taken
// for a paste. It watches a socket whose other end only this process holds,
// which also carries the borrowed keycodes and the user's clipboard content.
#pragma once

#include "platform/Clipboard.h"

#include <QString>

namespace vdk {

// False when the helper cannot be found or started (the reason is in Error).
bool StartSyntheticKeyGuard(QString* error = nullptr);

// A spare keycode (one without symbols of its own) now carries borrowed symbols.
void NoteBorrowedKeycode(quint8 keycode);
// Every borrowed keycode has its own symbols back.
void NoteBorrowedKeycodesRestored();
// The clipboard content to give back should this process end while it holds
// the clipboard; empty when there is none to give back. Starts the helper.
void KeepClipboardOnExit(const TClipboardContent& content);

} // namespace vdk
