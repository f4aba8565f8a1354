#include "platform/x11/AtspiCaret.h"

#include <atomic>
#include <climits>

#include "core/OptionalLibrary.h"
#include "platform/CaretLine.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QtGlobal>

#include <atspi/atspi.h>

namespace vdk {

namespace {

constexpr int kAnswerMs = 300;
constexpr int kParagraphsPerMove = 40;

// The accessibility library and GObject under it, loaded when the caret is
// first asked through accessibility: most users never switch that on.
struct TAtspiApi {
    decltype(&::atspi_init) init = nullptr;
    decltype(&::atspi_get_a11y_bus) get_a11y_bus = nullptr;
    decltype(&::atspi_set_main_context) set_main_context = nullptr;
    decltype(&::atspi_set_timeout) set_timeout = nullptr;
    decltype(&::atspi_event_listener_new) event_listener_new = nullptr;
    decltype(&::atspi_event_listener_register) event_listener_register = nullptr;
    decltype(&::atspi_event_listener_deregister) event_listener_deregister = nullptr;
    decltype(&::atspi_accessible_get_text_iface) accessible_get_text_iface = nullptr;
    decltype(&::atspi_accessible_get_process_id) accessible_get_process_id = nullptr;
    decltype(&::atspi_text_get_caret_offset) text_get_caret_offset = nullptr;
    decltype(&::atspi_text_get_character_extents) text_get_character_extents = nullptr;
    decltype(&::atspi_text_get_character_count) text_get_character_count = nullptr;
    decltype(&::atspi_text_get_text) text_get_text = nullptr;
    decltype(&::atspi_get_desktop) get_desktop = nullptr;
    decltype(&::atspi_accessible_get_child_count) accessible_get_child_count = nullptr;
    decltype(&::atspi_accessible_get_child_at_index) accessible_get_child_at_index = nullptr;
    decltype(&::atspi_accessible_get_state_set) accessible_get_state_set = nullptr;
    decltype(&::atspi_state_set_contains) state_set_contains = nullptr;
    decltype(&::atspi_accessible_get_role) accessible_get_role = nullptr;
    decltype(&::atspi_accessible_get_document_iface) accessible_get_document_iface = nullptr;
    decltype(&::atspi_document_get_document_attribute_value) document_get_document_attribute_value = nullptr;
    decltype(&::atspi_event_get_type) event_get_type = nullptr;
    decltype(&::g_object_ref) object_ref = nullptr;
    decltype(&::g_object_unref) object_unref = nullptr;
    decltype(&::g_boxed_free) boxed_free = nullptr;
    bool Loaded = false;

    TAtspiApi()
    {
        static TOptionalLibrary library({QStringLiteral("libatspi.so.0")});
        // GObject comes with the library and is found through it.
        Loaded = library.Load() && library.Resolve(init, "atspi_init")
            && library.Resolve(get_a11y_bus, "atspi_get_a11y_bus")
            && library.Resolve(set_main_context, "atspi_set_main_context")
            && library.Resolve(set_timeout, "atspi_set_timeout")
            && library.Resolve(event_listener_new, "atspi_event_listener_new")
            && library.Resolve(event_listener_register, "atspi_event_listener_register")
            && library.Resolve(event_listener_deregister, "atspi_event_listener_deregister")
            && library.Resolve(accessible_get_text_iface, "atspi_accessible_get_text_iface")
            && library.Resolve(accessible_get_process_id, "atspi_accessible_get_process_id")
            && library.Resolve(text_get_caret_offset, "atspi_text_get_caret_offset")
            && library.Resolve(text_get_character_extents, "atspi_text_get_character_extents")
            && library.Resolve(text_get_character_count, "atspi_text_get_character_count")
            && library.Resolve(text_get_text, "atspi_text_get_text")
            && library.Resolve(get_desktop, "atspi_get_desktop")
            && library.Resolve(accessible_get_child_count, "atspi_accessible_get_child_count")
            && library.Resolve(accessible_get_child_at_index, "atspi_accessible_get_child_at_index")
            && library.Resolve(accessible_get_state_set, "atspi_accessible_get_state_set")
            && library.Resolve(state_set_contains, "atspi_state_set_contains")
            && library.Resolve(accessible_get_role, "atspi_accessible_get_role")
            && library.Resolve(accessible_get_document_iface, "atspi_accessible_get_document_iface")
            && library.Resolve(document_get_document_attribute_value, "atspi_document_get_document_attribute_value")
            && library.Resolve(event_get_type, "atspi_event_get_type")
            && library.Resolve(object_ref, "g_object_ref") && library.Resolve(object_unref, "g_object_unref")
            && library.Resolve(boxed_free, "g_boxed_free");
        if (!Loaded)
            qWarning("Accessibility caret unavailable: %s", qPrintable(library.Error()));
    }
};

// Loads the library on the first call; every caret thread shares it.
const TAtspiApi& Atspi()
{
    static const TAtspiApi api;
    return api;
}

} // namespace

struct TAtspiCaret::TState {
    std::mutex mutex;
    std::condition_variable cond;
    bool started = false;
    bool available = false;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    AtspiAccessible* focused = nullptr; // caret thread only
    std::atomic<bool> passwordFocused{false};
    // Set as the watcher closes: events still queued, which the library hands
    // over while it waits for its own answers, are dropped instead of followed
    // with calls into their (perhaps slow) programs, and no callback reaches
    // an owner that is going away.
    std::atomic<bool> closing{false};
    // A lookup of the caret waits for the events already queued (caret thread only).
    bool lookupPending = false;
    std::function<void(const TRect&)> onCaret; // under mutex
    std::function<void(const QString&)> onLoaded; // under mutex
};

namespace {

// A text object of another program; every answer is a call into it.
class TAtspiText : public TAccessibleText {
public:
    explicit TAtspiText(AtspiText* text) : fText(text) {}
    int CaretOffset() override { return Answer(Atspi().text_get_caret_offset(fText, &fError)); }
    int CharacterCount() override { return Answer(Atspi().text_get_character_count(fText, &fError)); }
    QString Text(int start, int end) override
    {
        gchar* utf8 = Atspi().text_get_text(fText, start, end, &fError);
        QString text;
        if (!Failed() && utf8) {
            // One unit per character, as the offsets count them.
            for (char32_t c : QString::fromUtf8(utf8).toUcs4())
                text += c > 0xFFFF ? QChar(QChar::ReplacementCharacter) : QChar(char16_t(c));
        }
        if (utf8)
            g_free(utf8);
        return text;
    }
    bool CharacterExtents(int offset, TRect& rect) override
    {
        AtspiRect* r = Atspi().text_get_character_extents(fText, offset, ATSPI_COORD_TYPE_SCREEN, &fError);
        const bool ok = !Failed() && r;
        if (ok)
            rect = {r->x, r->y, r->x + r->width, r->y + r->height};
        if (r)
            g_free(r);
        return ok;
    }

private:
    int Answer(int value) { return Failed() ? -1 : value; }
    bool Failed()
    {
        if (!fError)
            return false;
        g_error_free(fError);
        fError = nullptr;
        return true;
    }
    AtspiText* fText;
    GError* fError = nullptr;
};

bool caretRectOf(AtspiAccessible* acc, TRect& rect, const TCaretLineLimits& limits)
{
    if (!acc)
        return false;
    AtspiText* text = Atspi().accessible_get_text_iface(acc);
    if (!text)
        return false;
    TAtspiText asked(text);
    const bool ok = CaretLineRect(asked, rect, limits);
    Atspi().object_unref(text);
    return ok;
}

// The address a browser gives its document ("DocURL"); empty when it gives none.
QString documentUrl(AtspiAccessible* acc)
{
    AtspiDocument* doc = Atspi().accessible_get_document_iface(acc);
    if (!doc)
        return {};
    GError* error = nullptr;
    gchar* value = Atspi().document_get_document_attribute_value(doc, const_cast<gchar*>("DocURL"), &error);
    QString url;
    if (!error && value)
        url = QString::fromUtf8(value);
    if (value)
        g_free(value);
    if (error)
        g_error_free(error);
    Atspi().object_unref(doc);
    return url;
}

// A listener owns the event it is handed, with its type text and a reference
// to its source: an event kept was memory kept for every caret move.
struct TOwnedEvent {
    AtspiEvent* Event;
    ~TOwnedEvent() { Atspi().boxed_free(Atspi().event_get_type(), Event); }
};

void onDocumentEvent(AtspiEvent* event, void* data)
{
    const TOwnedEvent owned{event};
    auto* state = static_cast<TAtspiCaret::TState*>(data);
    if (state->closing)
        return;
    std::function<void(const QString&)> notify;
    {
        std::lock_guard lock(state->mutex);
        notify = state->onLoaded;
    }
    if (notify && event->source)
        notify(documentUrl(event->source));
}

gboolean lookUpCaret(gpointer data)
{
    auto* state = static_cast<TAtspiCaret::TState*>(data);
    state->lookupPending = false;
    if (state->closing)
        return G_SOURCE_REMOVE;
    std::function<void(const TRect&)> notify;
    {
        std::lock_guard lock(state->mutex);
        notify = state->onCaret;
    }
    TRect rect;
    // In an editor that stacks its paragraphs, only so many of them are put
    // back per lookup.
    if (notify && caretRectOf(state->focused, rect, {kParagraphsPerMove, INT_MAX}))
        notify(rect);
    return G_SOURCE_REMOVE;
}

void onEvent(AtspiEvent* event, void* data)
{
    const TOwnedEvent owned{event};
    auto* state = static_cast<TAtspiCaret::TState*>(data);
    if (!event->source || state->closing)
        return;
    const bool focusLost = g_str_has_prefix(event->type, "object:state-changed") && event->detail1 == 0;
    if (focusLost)
        return;
    if (state->focused)
        Atspi().object_unref(state->focused);
    state->focused = static_cast<AtspiAccessible*>(Atspi().object_ref(event->source));
    if (g_str_has_prefix(event->type, "object:state-changed")) {
        GError* error = nullptr;
        const AtspiRole role = Atspi().accessible_get_role(state->focused, &error);
        state->passwordFocused = !error && role == ATSPI_ROLE_PASSWORD_TEXT;
        if (error)
            g_error_free(error);
    }
    // Asking the program where its caret is takes round trips to it, and the
    // library queues the events that arrive meanwhile: asked at every caret
    // move of a typed phrase, the queue grew faster than it was read. Only
    // the newest caret counts, so one lookup follows the events queued now,
    // at idle priority, after the library has handed them all over.
    if (state->lookupPending)
        return;
    state->lookupPending = true;
    GSource* lookup = g_idle_source_new();
    g_source_set_priority(lookup, G_PRIORITY_DEFAULT_IDLE);
    g_source_set_callback(lookup, lookUpCaret, state, nullptr);
    g_source_attach(lookup, state->context);
    g_source_unref(lookup);
}

struct TRequest {
    std::shared_ptr<TAtspiCaret::TState> state;
    qint64 pid;
    TCaretLineLimits limits;
    bool done = false;
    bool ok = false;
    TRect rect;
};

qint64 processOf(AtspiAccessible* acc)
{
    GError* error = nullptr;
    const guint pid = Atspi().accessible_get_process_id(acc, &error);
    if (error) {
        g_error_free(error);
        return -1;
    }
    return qint64(pid);
}

bool hasFocus(AtspiAccessible* acc)
{
    AtspiStateSet* states = Atspi().accessible_get_state_set(acc);
    if (!states)
        return false;
    const bool focused = Atspi().state_set_contains(states, ATSPI_STATE_FOCUSED);
    Atspi().object_unref(states);
    return focused;
}

// The focused object under acc, depth first; budget bounds the objects asked, so that
// a program with a huge tree cannot hold the caret thread. A new reference, or null.
AtspiAccessible* focusedBelow(AtspiAccessible* acc, int depth, int& budget)
{
    if (--budget < 0 || depth > 40)
        return nullptr;
    if (hasFocus(acc))
        return static_cast<AtspiAccessible*>(Atspi().object_ref(acc));
    GError* error = nullptr;
    const gint count = Atspi().accessible_get_child_count(acc, &error);
    if (error) {
        g_error_free(error);
        return nullptr;
    }
    for (gint i = 0; i < count && budget > 0; ++i) {
        AtspiAccessible* child = Atspi().accessible_get_child_at_index(acc, i, &error);
        if (error) {
            g_error_free(error);
            error = nullptr;
        }
        if (!child)
            continue;
        AtspiAccessible* found = focusedBelow(child, depth + 1, budget);
        Atspi().object_unref(child);
        if (found)
            return found;
    }
    return nullptr;
}

// The focused object of the program with that process id, asked of the program
// itself: a program that had the focus before we listened sent us no event.
AtspiAccessible* focusedOfProcess(qint64 pid)
{
    AtspiAccessible* desktop = Atspi().get_desktop(0);
    if (!desktop)
        return nullptr;
    AtspiAccessible* found = nullptr;
    GError* error = nullptr;
    const gint apps = Atspi().accessible_get_child_count(desktop, &error);
    if (error) {
        g_error_free(error);
        error = nullptr;
    }
    for (gint i = 0; i < apps && !found; ++i) {
        AtspiAccessible* app = Atspi().accessible_get_child_at_index(desktop, i, &error);
        if (error) {
            g_error_free(error);
            error = nullptr;
        }
        if (!app)
            continue;
        if (processOf(app) == pid) {
            int budget = 2000;
            found = focusedBelow(app, 0, budget);
        }
        Atspi().object_unref(app);
    }
    Atspi().object_unref(desktop);
    return found;
}

gboolean answer(gpointer data)
{
    auto* req = static_cast<TRequest*>(data);
    TAtspiCaret::TState* state = req->state.get();
    bool ok = false;
    TRect rect;
    if (state->focused && (req->pid <= 0 || processOf(state->focused) == req->pid))
        ok = caretRectOf(state->focused, rect, req->limits);
    if (!ok && req->pid > 0) {
        if (AtspiAccessible* focused = focusedOfProcess(req->pid)) {
            ok = caretRectOf(focused, rect, req->limits);
            if (state->focused)
                Atspi().object_unref(state->focused);
            state->focused = focused;
        }
    }
    std::lock_guard lock(state->mutex);
    req->ok = ok;
    req->rect = rect;
    req->done = true;
    state->cond.notify_all();
    return G_SOURCE_REMOVE;
}

} // namespace

namespace {

QDBusMessage statusCall(const QString& method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                          QStringLiteral("org.freedesktop.DBus.Properties"), method);
}

// Toolkits that ask (Qt) open their text objects to assistive programs only while
// the accessibility bus says one listens. Switched on; true when it was off before.
bool switchAccessibilityOn()
{
    constexpr int kBusMs = 1000;
    QDBusMessage get = statusCall(QStringLiteral("Get"));
    get << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    const QDBusMessage now = QDBusConnection::sessionBus().call(get, QDBus::Block, kBusMs);
    if (now.type() != QDBusMessage::ReplyMessage || now.arguments().isEmpty())
        return false;
    if (qvariant_cast<QDBusVariant>(now.arguments().at(0)).variant().toBool())
        return false;
    QDBusMessage set = statusCall(QStringLiteral("Set"));
    set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(true));
    return QDBusConnection::sessionBus().call(set, QDBus::Block, kBusMs).type() == QDBusMessage::ReplyMessage;
}

void switchAccessibilityOff()
{
    QDBusMessage set = statusCall(QStringLiteral("Set"));
    set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(false));
    QDBusConnection::sessionBus().call(set, QDBus::Block, 1000);
}

} // namespace

TAtspiCaret::TAtspiCaret()
    : fState(std::make_shared<TState>())
{
    fThread = std::thread([this] { run(); });
    {
        std::unique_lock lock(fState->mutex);
        fState->cond.wait(lock, [this] { return fState->started; });
    }
    if (Available())
        fSwitchedOn = switchAccessibilityOn();
}

TAtspiCaret::~TAtspiCaret()
{
    fState->closing = true;
    // Put back as we found it: other programs need not keep paying for it.
    if (fSwitchedOn)
        switchAccessibilityOff();
    {
        std::lock_guard lock(fState->mutex);
        if (fState->loop)
            g_main_loop_quit(fState->loop);
    }
    if (fThread.joinable())
        fThread.join();
}

void TAtspiCaret::SetOnCaret(std::function<void(const TRect&)> onCaret)
{
    std::lock_guard lock(fState->mutex);
    fState->onCaret = std::move(onCaret);
}

void TAtspiCaret::SetOnDocumentLoaded(std::function<void(const QString&)> onLoaded)
{
    std::lock_guard lock(fState->mutex);
    fState->onLoaded = std::move(onLoaded);
}

bool TAtspiCaret::Available() const
{
    std::lock_guard lock(fState->mutex);
    return fState->available;
}

void TAtspiCaret::run()
{
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    // Our own context, so that the library's D-Bus traffic runs on this thread
    // and never on the main thread's loop.
    const bool ok = Atspi().Loaded && Atspi().init() <= 1 && Atspi().get_a11y_bus() != nullptr;
    GMainLoop* loop = nullptr;
    AtspiEventListener* listener = nullptr;
    AtspiEventListener* documents = nullptr;
    if (ok) {
        Atspi().set_main_context(context);
        Atspi().set_timeout(kAnswerMs, kAnswerMs);
        listener = Atspi().event_listener_new(onEvent, fState.get(), nullptr);
        Atspi().event_listener_register(listener, "object:text-caret-moved", nullptr);
        Atspi().event_listener_register(listener, "object:state-changed:focused", nullptr);
        documents = Atspi().event_listener_new(onDocumentEvent, fState.get(), nullptr);
        Atspi().event_listener_register(documents, "document:load-complete", nullptr);
        loop = g_main_loop_new(context, FALSE);
    }
    {
        std::lock_guard lock(fState->mutex);
        fState->available = ok;
        fState->context = context;
        fState->loop = loop;
        fState->started = true;
        fState->cond.notify_all();
    }
    if (loop)
        g_main_loop_run(loop);
    {
        std::lock_guard lock(fState->mutex);
        fState->loop = nullptr;
        fState->available = false;
        fState->cond.notify_all();
    }
    if (listener) {
        Atspi().event_listener_deregister(listener, "object:text-caret-moved", nullptr);
        Atspi().event_listener_deregister(listener, "object:state-changed:focused", nullptr);
        Atspi().object_unref(listener);
    }
    if (documents) {
        Atspi().event_listener_deregister(documents, "document:load-complete", nullptr);
        Atspi().object_unref(documents);
    }
    if (fState->focused)
        Atspi().object_unref(fState->focused);
    fState->focused = nullptr;
    if (loop)
        g_main_loop_unref(loop);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
}

bool TAtspiCaret::FocusIsPassword()
{
    return fState && fState->passwordFocused.load();
}

bool TAtspiCaret::CaretOf(TWindowId window, TRect& rect)
{
    if (!Available())
        return false;
    auto req = std::make_shared<TRequest>();
    req->state = fState;
    req->pid = window && DesktopWindows() ? DesktopWindows()->WindowPid(window) : 0;
    // A caret below the window is none: the paragraphs above it need not all be asked.
    if (window && DesktopWindows()) {
        const QRect frame = DesktopWindows()->WindowRect(window);
        if (frame.isValid())
            req->limits.Bottom = frame.y() + frame.height();
    }
    // The request stays alive with the source even when we stop waiting.
    auto* held = new std::shared_ptr<TRequest>(req);
    g_main_context_invoke_full(
        fState->context, G_PRIORITY_DEFAULT,
        [](gpointer data) { return answer((*static_cast<std::shared_ptr<TRequest>*>(data)).get()); },
        held, [](gpointer data) { delete static_cast<std::shared_ptr<TRequest>*>(data); });
    std::unique_lock lock(fState->mutex);
    if (!fState->cond.wait_for(lock, std::chrono::milliseconds(kAnswerMs * 2),
                               [&] { return req->done || !fState->available; }))
        return false;
    if (!req->ok)
        return false;
    rect = req->rect;
    return true;
}

} // namespace vdk
