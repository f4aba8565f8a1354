// The guard's answers to paste requests once it serves the user's clipboard
// content itself.
#pragma once

#include "platform/x11/guard/ClipboardKeep.h"

#include <X11/Xlib.h>

namespace vdkguard {

// Answers paste requests for the content from a window that owns the selection.
class TClipboardOwner {
public:
    TClipboardOwner(Display* dpy, Window window, Atom selection, TKeptClipboard content);
    void Answer(const XSelectionRequestEvent& request);

private:
    bool convert(Atom target, Atom& type, int& format, std::string& data) const;

    Display* fDpy;
    Window fWindow;
    Atom fSelection;
    Atom fTargets, fTimestamp;
    Time fSince = CurrentTime;
    struct TServed {
        Atom Target, Type;
        std::string Data;
    };
    std::vector<TServed> fServed;
};

} // namespace vdkguard
