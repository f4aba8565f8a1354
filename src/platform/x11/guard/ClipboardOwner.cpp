#include "platform/x11/guard/ClipboardOwner.h"

#include <X11/Xatom.h>

namespace vdkguard {

namespace {

// Room for the request header and the property's names in a change of property.
constexpr long kRequestOverhead = 1024;

} // namespace

TClipboardOwner::TClipboardOwner(Display* dpy, Window window, Atom selection, TKeptClipboard content)
    : fDpy(dpy), fWindow(window), fSelection(selection)
{
    fTargets = XInternAtom(dpy, "TARGETS", False);
    fTimestamp = XInternAtom(dpy, "TIMESTAMP", False);
    long maxBytes = XExtendedMaxRequestSize(dpy);
    if (maxBytes == 0)
        maxBytes = XMaxRequestSize(dpy);
    maxBytes = maxBytes * 4 - kRequestOverhead;
    for (TKeptTarget& t : content) {
        // A form too large for one answer is left out rather than sent broken.
        if (long(t.Data.size()) > maxBytes)
            continue;
        fServed.push_back({XInternAtom(dpy, t.Target.c_str(), False), XInternAtom(dpy, t.Type.c_str(), False),
                           std::move(t.Data)});
    }
    // The server time of the take, for TIMESTAMP: an empty append reports it.
    XSelectInput(dpy, window, PropertyChangeMask);
    XChangeProperty(dpy, window, fTimestamp, XA_INTEGER, 32, PropModeAppend, nullptr, 0);
    XEvent ev;
    XWindowEvent(dpy, window, PropertyChangeMask, &ev);
    fSince = ev.xproperty.time;
}

bool TClipboardOwner::convert(Atom target, Atom& type, int& format, std::string& data) const
{
    if (target == fTargets) {
        std::vector<long> atoms{long(fTargets), long(fTimestamp)};
        for (const TServed& s : fServed)
            atoms.push_back(long(s.Target));
        // Xlib takes 32-bit items as longs.
        data.assign(reinterpret_cast<const char*>(atoms.data()), atoms.size() * sizeof(long));
        type = XA_ATOM;
        format = 32;
        return true;
    }
    if (target == fTimestamp) {
        const long since = long(fSince);
        data.assign(reinterpret_cast<const char*>(&since), sizeof since);
        type = XA_INTEGER;
        format = 32;
        return true;
    }
    for (const TServed& s : fServed) {
        if (s.Target == target) {
            data = s.Data;
            type = s.Type;
            format = 8;
            return true;
        }
    }
    return false;
}

void TClipboardOwner::Answer(const XSelectionRequestEvent& request)
{
    // Requestors from before ICCCM name no property: the target is used then.
    const Atom property = request.property != None ? request.property : request.target;
    Atom type = None;
    int format = 8;
    std::string data;
    const bool ok = request.owner == fWindow && request.selection == fSelection
                    && convert(request.target, type, format, data);
    if (ok) {
        const int items = int(format == 32 ? data.size() / sizeof(long) : data.size());
        XChangeProperty(fDpy, request.requestor, property, type, format, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data.data()), items);
    }
    XEvent notify{};
    notify.xselection.type = SelectionNotify;
    notify.xselection.display = fDpy;
    notify.xselection.requestor = request.requestor;
    notify.xselection.selection = request.selection;
    notify.xselection.target = request.target;
    notify.xselection.property = ok ? property : None;
    notify.xselection.time = request.time;
    XSendEvent(fDpy, request.requestor, False, NoEventMask, &notify);
    XFlush(fDpy);
}

} // namespace vdkguard
