#include "platform/x11/X11Clipboard.h"

#include "platform/OwnInput.h"
#include "platform/x11/SyntheticKeyGuard.h"
#include "platform/x11/X11Display.h"

#include <xcb/xcb.h>

#include <QClipboard>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vdk {

namespace {

const QString kPlainText = QStringLiteral("text/plain");
const QString kPlainUtf8 = QStringLiteral("text/plain;charset=utf-8");
// Room for the request header and the property's names in a change of property.
constexpr quint32 kRequestOverhead = 1024;

struct TFree {
    void operator()(void* p) const { std::free(p); }
};

// True when sequence a was issued at or after b (sequence numbers wrap).
bool atOrAfter(quint32 a, quint32 b)
{
    return qint32(a - b) >= 0;
}

using TEvent = std::unique_ptr<xcb_generic_event_t, TFree>;

// The next selection notice on c before the deadline; other events are dropped.
TEvent nextSelectionNotify(xcb_connection_t* c, const QDeadlineTimer& deadline)
{
    for (;;) {
        while (xcb_generic_event_t* ev = xcb_poll_for_event(c)) {
            if ((ev->response_type & 0x7f) == XCB_SELECTION_NOTIFY)
                return TEvent(ev);
            std::free(ev);
        }
        const qint64 left = deadline.remainingTime();
        if (left == 0 || xcb_connection_has_error(c))
            return {};
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&fd, 1, int(std::min<qint64>(left, 100)));
    }
}

} // namespace

TX11Clipboard::TX11Clipboard(const QByteArray& display)
{
    fQt.OnChanged = [this] {
        wantReadAhead();
        changed();
    };
    const QByteArray name = display.isEmpty() ? X11DisplayName() : display;
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(name.isEmpty() ? nullptr : name.constData(), &screenNumber);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0) {
        xcb_disconnect(c);
        return;
    }
    fConnection = c;
    fWindow = xcb_generate_id(c);
    const quint32 events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, fWindow, screens.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    // Every name a text or rich paste uses is known before the first one, so
    // that a write never waits for the server to name a target.
    const char* names[] = {"CLIPBOARD", "TARGETS", "TIMESTAMP", "MULTIPLE", "UTF8_STRING", "TEXT", "_VDK_CLIPBOARD_STAMP",
                           "text/plain", "text/plain;charset=utf-8", "text/html", "text/rtf", "image/png",
                           "INCR", "_VDK_READ_AHEAD"};
    xcb_intern_atom_cookie_t cookies[std::size(names)];
    for (size_t i = 0; i < std::size(names); ++i)
        cookies[i] = xcb_intern_atom(c, 0, quint16(std::strlen(names[i])), names[i]);
    for (size_t i = 0; i < std::size(names); ++i) {
        std::unique_ptr<xcb_intern_atom_reply_t, TFree> reply(xcb_intern_atom_reply(c, cookies[i], nullptr));
        if (reply)
            fAtoms.insert(QString::fromLatin1(names[i]), reply->atom);
    }
    const auto atom = [this](const char* name) { return fAtoms.value(QString::fromLatin1(name)); };
    fFixed = {atom("CLIPBOARD"), atom("TARGETS"), atom("TIMESTAMP"), atom("MULTIPLE"), atom("UTF8_STRING"),
              atom("TEXT"), atom("_VDK_CLIPBOARD_STAMP")};
    fMaxBytes = xcb_get_maximum_request_length(c) * 4;
    if (fAtoms.size() != qsizetype(std::size(names)) || fMaxBytes <= kRequestOverhead) {
        xcb_disconnect(c);
        fConnection = nullptr;
        return;
    }
    fThread.reset(QThread::create([this] { serve(); }));
    fThread->setObjectName(QStringLiteral("clipboard owner"));
    fThread->start();

    xcb_connection_t* r = xcb_connect(name.isEmpty() ? nullptr : name.constData(), nullptr);
    if (xcb_connection_has_error(r)) {
        xcb_disconnect(r);
        return;
    }
    fReadConnection = r;
    fReadWindow = xcb_generate_id(r);
    xcb_create_window(r, XCB_COPY_FROM_PARENT, fReadWindow, screens.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_flush(r);
    fReader.reset(QThread::create([this] { readAhead(); }));
    fReader->setObjectName(QStringLiteral("clipboard reader"));
    fReader->start();
    wantReadAhead(); // what the user copied before the program started
}

TX11Clipboard::~TX11Clipboard()
{
    if (!fConnection)
        return;
    if (fReader) {
        {
            std::lock_guard lock(fReadMutex);
            fReadStopping = true;
        }
        fReadWake.notify_all();
        fReader->wait();
        xcb_disconnect(fReadConnection);
    }
    // What the user may still want to paste outlives us with Qt's clipboard,
    // which also hands it to a clipboard manager at exit.
    if (ownHolds()) {
        TClipboardContent content;
        {
            std::lock_guard lock(fMutex);
            content = fContent;
        }
        fQt.Write(content);
    }
    {
        std::lock_guard lock(fMutex);
        fStopping = true;
    }
    xcb_client_message_event_t wake;
    std::memset(&wake, 0, sizeof wake);
    wake.response_type = XCB_CLIENT_MESSAGE;
    wake.format = 32;
    wake.window = fWindow;
    wake.type = fFixed.Stamp;
    xcb_send_event(fConnection, 0, fWindow, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&wake));
    xcb_flush(fConnection);
    fThread->wait();
    xcb_destroy_window(fConnection, fWindow);
    xcb_disconnect(fConnection);
}

void TX11Clipboard::wantReadAhead()
{
    if (!fReader)
        return;
    // A copy this process's own toolkit holds is read at expansion time: asked
    // from the reader, Qt would start a transfer of a large copy that only its
    // event loop can finish, and the reader does not wait for that.
    const bool ours = qGuiApp && QGuiApplication::clipboard()->ownsClipboard();
    {
        std::lock_guard lock(fReadMutex);
        ++fReadWanted;
        if (ours) {
            fReadDone = fReadWanted;
            fForeign = {};
        }
    }
    fReadWake.notify_all();
}

bool TX11Clipboard::ReadAheadDone()
{
    std::lock_guard lock(fReadMutex);
    return !fReader || fReadDone == fReadWanted;
}

void TX11Clipboard::readAhead()
{
    std::unique_lock lock(fReadMutex);
    for (;;) {
        fReadWake.wait(lock, [this] { return fReadStopping || fReadDone != fReadWanted; });
        if (fReadStopping)
            return;
        const quint64 generation = fReadWanted;
        lock.unlock();
        TForeign copy = fetchForeign(fReadConnection, fReadWindow, generation);
        lock.lock();
        // A change meanwhile may have been settled without a read (see wantReadAhead).
        fReadDone = std::max(fReadDone, generation);
        fForeign = std::move(copy);
    }
}

TX11Clipboard::TForeign TX11Clipboard::fetchForeign(xcb_connection_t* c, quint32 window, quint64 generation)
{
    TForeign copy;
    copy.Generation = generation;
    std::unique_ptr<xcb_get_selection_owner_reply_t, TFree> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, fFixed.Clipboard), nullptr));
    if (!owner)
        return copy;
    copy.Owner = owner->owner;
    if (copy.Owner == XCB_NONE) {
        copy.Complete = true;
        return copy;
    }
    if (copy.Owner == fWindow)
        return copy; // our own content is known without reading
    quint32 incr = 0, property = 0;
    {
        std::lock_guard lock(fMutex);
        incr = fAtoms.value(QStringLiteral("INCR"));
        property = fAtoms.value(QStringLiteral("_VDK_READ_AHEAD"));
    }
    const QDeadlineTimer deadline(kReadAheadMs);
    qsizetype room = kReadAheadLimit;
    // One target into bytes; false when it was refused, too large or sent in pieces.
    const auto fetch = [&](quint32 target, QByteArray& data, quint32* type = nullptr) {
        xcb_convert_selection(c, window, fFixed.Clipboard, target, property, XCB_CURRENT_TIME);
        xcb_flush(c);
        TEvent ev = nextSelectionNotify(c, deadline);
        if (!ev || reinterpret_cast<xcb_selection_notify_event_t*>(ev.get())->property == XCB_ATOM_NONE)
            return false;
        std::unique_ptr<xcb_get_property_reply_t, TFree> reply(xcb_get_property_reply(
            c, xcb_get_property(c, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, quint32(room / 4 + 1)),
            nullptr));
        if (!reply || reply->type == incr || reply->bytes_after > 0)
            return false;
        const int length = xcb_get_property_value_length(reply.get());
        if (length > room)
            return false;
        room -= length;
        data = QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
        if (type)
            *type = reply->type;
        return true;
    };
    QByteArray list;
    quint32 listType = 0;
    if (!fetch(fFixed.Targets, list, &listType) || listType != XCB_ATOM_ATOM)
        return copy;
    const auto* atoms = reinterpret_cast<const quint32*>(list.constData());
    const qsizetype count = list.size() / qsizetype(sizeof(quint32));
    QList<xcb_get_atom_name_cookie_t> cookies;
    for (qsizetype i = 0; i < count; ++i)
        cookies.append(xcb_get_atom_name(c, atoms[i]));
    // The formats as Qt's reading names them: MIME types, and text as text/plain.
    QList<QPair<quint32, QString>> formats;
    quint32 text = XCB_ATOM_NONE;
    for (qsizetype i = 0; i < count; ++i) {
        std::unique_ptr<xcb_get_atom_name_reply_t, TFree> name(xcb_get_atom_name_reply(c, cookies[i], nullptr));
        if (!name)
            continue;
        const QString format = QString::fromLatin1(xcb_get_atom_name_name(name.get()),
                                                   xcb_get_atom_name_name_length(name.get()));
        if (atoms[i] == fFixed.Utf8)
            text = atoms[i];
        else if (format.contains(QLatin1Char('/')) && format != QLatin1String("application/x-qt-image"))
            formats.append({atoms[i], format});
    }
    const bool hasPlain = std::any_of(formats.cbegin(), formats.cend(),
                                      [](const auto& f) { return f.second == kPlainText; });
    if (!hasPlain && text != XCB_ATOM_NONE)
        formats.prepend({text, kPlainText});
    for (const auto& [target, format] : formats) {
        QByteArray data;
        if (!fetch(target, data))
            return copy;
        copy.Content.append({format, data});
    }
    copy.Complete = true;
    return copy;
}

quint32 TX11Clipboard::currentOwner()
{
    std::unique_ptr<xcb_get_selection_owner_reply_t, TFree> reply(xcb_get_selection_owner_reply(
        fConnection, xcb_get_selection_owner(fConnection, fFixed.Clipboard), nullptr));
    return reply ? reply->owner : quint32(XCB_NONE);
}

TClipboardContent TX11Clipboard::ReadAll()
{
    if (fReader && !ownHolds()) {
        const quint32 owner = currentOwner();
        std::lock_guard lock(fReadMutex);
        if (fForeign.Complete && fForeign.Generation == fReadWanted && fForeign.Owner == owner)
            return fForeign.Content;
    }
    return TClipboard::ReadAll();
}

quint32 TX11Clipboard::atomFor(const QString& name)
{
    {
        std::lock_guard lock(fMutex);
        const auto it = fAtoms.constFind(name);
        if (it != fAtoms.cend())
            return *it;
    }
    const QByteArray latin = name.toLatin1();
    std::unique_ptr<xcb_intern_atom_reply_t, TFree> reply(xcb_intern_atom_reply(
        fConnection, xcb_intern_atom(fConnection, 0, quint16(latin.size()), latin.constData()), nullptr));
    if (!reply)
        return XCB_ATOM_NONE;
    std::lock_guard lock(fMutex);
    fAtoms.insert(name, reply->atom);
    return reply->atom;
}

bool TX11Clipboard::ownHolds() const
{
    std::lock_guard lock(fMutex);
    return fOwned && !fContent.isEmpty();
}

bool TX11Clipboard::anyOwner()
{
    std::unique_ptr<xcb_get_selection_owner_reply_t, TFree> reply(xcb_get_selection_owner_reply(
        fConnection, xcb_get_selection_owner(fConnection, fFixed.Clipboard), nullptr));
    return !reply || reply->owner != XCB_NONE;
}

QStringList TX11Clipboard::Formats()
{
    // An empty clipboard (as a paste's restore leaves one that was empty) is
    // told by one round trip of our own; Qt's reading would take several,
    // before every paste.
    if (!ownHolds())
        return fConnection && !anyOwner() ? QStringList() : fQt.Formats();
    std::lock_guard lock(fMutex);
    QStringList formats;
    for (const TClipboardItem& item : std::as_const(fContent))
        if (!formats.contains(item.Format))
            formats.append(item.Format);
    return formats;
}

QByteArray TX11Clipboard::Data(const QString& format)
{
    if (!ownHolds())
        return fQt.Data(format);
    std::lock_guard lock(fMutex);
    for (const TClipboardItem& item : std::as_const(fContent))
        if (item.Format == format)
            return item.Data;
    return {};
}

quint64 TX11Clipboard::Write(const TClipboardContent& content)
{
    qsizetype largest = 0;
    for (const TClipboardItem& item : content)
        largest = std::max(largest, item.Data.size());
    if (!fConnection || quint64(largest) > fMaxBytes - kRequestOverhead) {
        const quint64 qtMarker = fQt.Write(content);
        if (qtMarker == 0)
            return 0;
        {
            std::lock_guard lock(fMutex);
            fOwned = false;
            fContent.clear();
        }
        fQtMarker = qtMarker;
        return fMarker = ++fNextMarker;
    }
    if (content.isEmpty()) {
        // Qt would otherwise go on answering with the content it wrote.
        if (fQtMarker != 0)
            fQt.Write({});
        std::lock_guard lock(fMutex);
        fOwned = false;
        fContent.clear();
        fTargets.clear();
        xcb_set_selection_owner(fConnection, XCB_NONE, fFixed.Clipboard, XCB_CURRENT_TIME);
        xcb_flush(fConnection);
        fQtMarker = 0;
        return fMarker = ++fNextMarker;
    }

    // A requestor may look up the name of every target offered, one round trip
    // each, before it asks for one: text is offered as the two forms every
    // requestor knows, the other names it may ask for are answered unlisted,
    // and everything else is offered under its own name. TARGETS is listed,
    // as the convention asks of every list (one lookup, which requestors
    // cache); TIMESTAMP and MULTIPLE are answered, not offered.
    QHash<quint32, TServed> targets;
    QList<quint32> offered{fFixed.Targets};
    const auto add = [&](quint32 atom, qsizetype item, TForm form, bool offer) {
        if (atom == XCB_ATOM_NONE || targets.contains(atom))
            return;
        targets.insert(atom, {item, form});
        if (offer)
            offered.append(atom);
    };
    for (qsizetype i = 0; i < content.size(); ++i) {
        const QString& format = content[i].Format;
        if (format == kPlainText) {
            add(fFixed.Utf8, i, TForm::Utf8, true);
            add(XCB_ATOM_STRING, i, TForm::Latin1, true);
            add(atomFor(kPlainUtf8), i, TForm::Utf8, false);
            add(atomFor(kPlainText), i, TForm::Utf8, false);
            add(fFixed.Text, i, TForm::Utf8, false);
        } else {
            add(atomFor(format), i, TForm::Raw, true);
        }
    }

    std::unique_lock lock(fMutex);
    fContent = content;
    fTargets = std::move(targets);
    fOffered = std::move(offered);
    fFetches = 0;
    fRequests = 0;
    fOwned = true;
    // Taken at the server's time, which never fails.
    fOwnSequence = xcb_set_selection_owner(fConnection, fWindow, fFixed.Clipboard,
                                           XCB_CURRENT_TIME).sequence;
    // An empty append gives a property notice carrying the server time of the take.
    xcb_change_property(fConnection, XCB_PROP_MODE_APPEND, fWindow, fFixed.Stamp,
                        XCB_ATOM_INTEGER, 32, 0, nullptr);
    fQtMarker = 0;
    fMarker = ++fNextMarker;
    // The paste keys leave on another connection, and the server keeps no order
    // between connections: only a reply here tells that it has made us the
    // owner, so that the target's request, which follows the keys, finds us.
    // The owner thread waits on events, not replies, so the lock can go first.
    const xcb_get_input_focus_cookie_t sync = xcb_get_input_focus(fConnection);
    lock.unlock();
    std::free(xcb_get_input_focus_reply(fConnection, sync, nullptr));
    return fMarker;
}

void TX11Clipboard::KeepOnExit(const TClipboardContent& content)
{
    KeepClipboardOnExit(content);
}

bool TX11Clipboard::Holds(quint64 marker)
{
    if (marker == 0 || marker != fMarker)
        return false;
    return fQtMarker != 0 ? fQt.Holds(fQtMarker) : ownHolds();
}

bool TX11Clipboard::Fetched(quint64 marker)
{
    if (marker == 0 || marker != fMarker)
        return false;
    if (fQtMarker != 0)
        return fQt.Fetched(fQtMarker);
    std::lock_guard lock(fMutex);
    return fFetches > 0;
}

quint64 TX11Clipboard::Requests(quint64 marker)
{
    if (marker == 0 || marker != fMarker)
        return 0;
    if (fQtMarker != 0)
        return fQt.Requests(fQtMarker);
    std::lock_guard lock(fMutex);
    return fRequests;
}

void TX11Clipboard::serve()
{
    for (;;) {
        std::unique_ptr<xcb_generic_event_t, TFree> ev(xcb_wait_for_event(fConnection));
        if (!ev)
            return; // the connection broke
        switch (ev->response_type & 0x7f) {
        case XCB_SELECTION_REQUEST:
            // Once the target has its data, the key grabs lifted for the
            // paste may come back without competing with its requests.
            if (answer(*reinterpret_cast<xcb_selection_request_event_t*>(ev.get())))
                TOwnInput::Instance().PasteFetched();
            break;
        case XCB_SELECTION_CLEAR: {
            const auto* clear = reinterpret_cast<xcb_selection_clear_event_t*>(ev.get());
            std::lock_guard lock(fMutex);
            // A loss from before our latest take does not count against it.
            if (clear->selection == fFixed.Clipboard && atOrAfter(ev->full_sequence, fOwnSequence))
                fOwned = false;
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(ev.get());
            std::lock_guard lock(fMutex);
            if (notify->window == fWindow && notify->atom == fFixed.Stamp && atOrAfter(ev->full_sequence, fOwnSequence))
                fOwnedSince = notify->time;
            break;
        }
        case XCB_CLIENT_MESSAGE: {
            std::lock_guard lock(fMutex);
            if (fStopping)
                return;
            break;
        }
        default:
            break;
        }
    }
}

bool TX11Clipboard::convert(quint32 target, TConverted& out)
{
    {
        std::lock_guard lock(fMutex);
        const auto served = fTargets.constFind(target);
        if (target == fFixed.Targets) {
            out = {QByteArray(reinterpret_cast<const char*>(fOffered.constData()),
                              fOffered.size() * qsizetype(sizeof(quint32))),
                   XCB_ATOM_ATOM, 32};
        } else if (target == fFixed.Timestamp) {
            out = {QByteArray(reinterpret_cast<const char*>(&fOwnedSince), sizeof fOwnedSince), XCB_ATOM_INTEGER, 32};
        } else if (served != fTargets.cend()) {
            out = {fContent.at(served->item).Data, target, 8};
            // TEXT leaves the encoding to the owner, and says which it chose.
            if (served->form == TForm::Utf8 && target == fFixed.Text)
                out.Type = fFixed.Utf8;
            if (served->form == TForm::Latin1)
                out.Type = XCB_ATOM_STRING;
            ++fFetches;
        } else {
            return false;
        }
    }
    if (out.Type == XCB_ATOM_STRING)
        out.Data = QString::fromUtf8(out.Data).toLatin1();
    return true;
}

void TX11Clipboard::put(quint32 window, quint32 property, const TConverted& value)
{
    xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, window, property, value.Type, value.Format,
                        quint32(value.Data.size() / (value.Format / 8)), value.Data.constData());
}

bool TX11Clipboard::answer(const xcb_selection_request_event_t& request)
{
    bool ours = false;
    {
        std::lock_guard lock(fMutex);
        ours = fOwned && request.owner == fWindow && request.selection == fFixed.Clipboard;
        if (ours)
            ++fRequests;
    }
    // Requestors from before ICCCM name no property: the target is used then.
    const quint32 property = request.property != XCB_ATOM_NONE ? request.property : request.target;
    bool ok = false;
    int fetches = 0;
    {
        std::lock_guard lock(fMutex);
        fetches = fFetches;
    }
    if (ours && request.target == fFixed.Multiple && request.property != XCB_ATOM_NONE) {
        // Pairs of target and property on the requestor's window; a pair that
        // cannot be converted gets None as its property.
        std::unique_ptr<xcb_get_property_reply_t, TFree> pairs(xcb_get_property_reply(
            fConnection,
            xcb_get_property(fConnection, 0, request.requestor, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16),
            nullptr));
        if (pairs && pairs->format == 32) {
            const int count = xcb_get_property_value_length(pairs.get()) / 8;
            auto* atoms = static_cast<quint32*>(xcb_get_property_value(pairs.get()));
            for (int i = 0; i < count; ++i) {
                TConverted value;
                if (atoms[2 * i] != fFixed.Multiple && atoms[2 * i + 1] != XCB_ATOM_NONE && convert(atoms[2 * i], value))
                    put(request.requestor, atoms[2 * i + 1], value);
                else
                    atoms[2 * i + 1] = XCB_ATOM_NONE;
            }
            put(request.requestor, property,
                {QByteArray(reinterpret_cast<const char*>(atoms), count * 8), pairs->type, 32});
            ok = true;
        }
    } else if (ours) {
        TConverted value;
        ok = convert(request.target, value);
        if (ok)
            put(request.requestor, property, value);
    }
    xcb_selection_notify_event_t notify;
    std::memset(&notify, 0, sizeof notify);
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = ok ? property : quint32(XCB_ATOM_NONE);
    xcb_send_event(fConnection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
    xcb_flush(fConnection);
    std::lock_guard lock(fMutex);
    return fFetches != fetches;
}

} // namespace vdk
