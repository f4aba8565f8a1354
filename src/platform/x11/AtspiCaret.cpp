#include "platform/x11/AtspiCaret.h"

#include <QtGlobal>

#include <atspi/atspi.h>

namespace vdk {

namespace {
constexpr int kAnswerMs = 300;
}

struct TAtspiCaret::TState {
    std::mutex mutex;
    std::condition_variable cond;
    bool started = false;
    bool available = false;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    AtspiAccessible* focused = nullptr; // caret thread only
    std::function<void(const TRect&)> onCaret; // under mutex
};

namespace {

bool caretRectOf(AtspiAccessible* acc, TRect& rect)
{
    if (!acc)
        return false;
    AtspiText* text = atspi_accessible_get_text_iface(acc);
    if (!text)
        return false;
    GError* error = nullptr;
    const gint offset = atspi_text_get_caret_offset(text, &error);
    bool ok = false;
    if (!error && offset >= 0) {
        AtspiRect* r = atspi_text_get_character_extents(text, offset, ATSPI_COORD_TYPE_SCREEN, &error);
        if (!error && r && (r->width > 0 || r->height > 0)) {
            rect = {r->x, r->y, r->x + qMax(1, r->width), r->y + r->height};
            ok = true;
        }
        if (r)
            g_free(r);
    }
    if (error)
        g_error_free(error);
    g_object_unref(text);
    return ok;
}

void onEvent(AtspiEvent* event, void* data)
{
    auto* state = static_cast<TAtspiCaret::TState*>(data);
    if (!event->source)
        return;
    const bool focusLost = g_str_has_prefix(event->type, "object:state-changed") && event->detail1 == 0;
    if (focusLost)
        return;
    if (state->focused)
        g_object_unref(state->focused);
    state->focused = static_cast<AtspiAccessible*>(g_object_ref(event->source));
    std::function<void(const TRect&)> notify;
    {
        std::lock_guard lock(state->mutex);
        notify = state->onCaret;
    }
    TRect rect;
    if (notify && caretRectOf(state->focused, rect))
        notify(rect);
}

struct TRequest {
    std::shared_ptr<TAtspiCaret::TState> state;
    qint64 pid;
    bool done = false;
    bool ok = false;
    TRect rect;
};

gboolean answer(gpointer data)
{
    auto* req = static_cast<TRequest*>(data);
    TAtspiCaret::TState* state = req->state.get();
    bool ok = false;
    TRect rect;
    if (state->focused) {
        GError* error = nullptr;
        const guint pid = atspi_accessible_get_process_id(state->focused, &error);
        if (!error && (req->pid <= 0 || qint64(pid) == req->pid))
            ok = caretRectOf(state->focused, rect);
        if (error)
            g_error_free(error);
    }
    std::lock_guard lock(state->mutex);
    req->ok = ok;
    req->rect = rect;
    req->done = true;
    state->cond.notify_all();
    return G_SOURCE_REMOVE;
}

} // namespace

TAtspiCaret::TAtspiCaret()
    : fState(std::make_shared<TState>())
{
    fThread = std::thread([this] { run(); });
    std::unique_lock lock(fState->mutex);
    fState->cond.wait(lock, [this] { return fState->started; });
}

TAtspiCaret::~TAtspiCaret()
{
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
    const bool ok = atspi_init() <= 1 && atspi_get_a11y_bus() != nullptr;
    GMainLoop* loop = nullptr;
    AtspiEventListener* listener = nullptr;
    if (ok) {
        atspi_set_main_context(context);
        atspi_set_timeout(kAnswerMs, kAnswerMs);
        listener = atspi_event_listener_new(onEvent, fState.get(), nullptr);
        atspi_event_listener_register(listener, "object:text-caret-moved", nullptr);
        atspi_event_listener_register(listener, "object:state-changed:focused", nullptr);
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
        atspi_event_listener_deregister(listener, "object:text-caret-moved", nullptr);
        atspi_event_listener_deregister(listener, "object:state-changed:focused", nullptr);
        g_object_unref(listener);
    }
    if (fState->focused)
        g_object_unref(fState->focused);
    fState->focused = nullptr;
    if (loop)
        g_main_loop_unref(loop);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
}

bool TAtspiCaret::CaretOf(TWindowId window, TRect& rect)
{
    if (!Available())
        return false;
    auto req = std::make_shared<TRequest>();
    req->state = fState;
    req->pid = window && DesktopWindows() ? DesktopWindows()->WindowPid(window) : 0;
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
