/*
 * Plays one iframe from both sides. Events come in through receive_message and destroy, which log
 * first and then call the registered handlers one by one, stopping once the session is closed. The
 * app's own calls pass through enter, and a failure there is returned before anything else
 * happens.
 */
#include "frame.hpp"

#include "event_args.hpp"

namespace corvena::standin {

// target() is already called in this initializer list. It reads number_, which is declared before
// the two handler lists and so is initialised by then; frame number 3 gives both lists the target
// "frame:3".
Frame::Frame(SessionPtr session, int number, std::wstring name)
    : session_(std::move(session)),
      number_(number),
      name_(std::move(name)),
      web_message_received_(target()),
      destroyed_handlers_(target()) {}

void Frame::receive_message(const std::optional<std::wstring>& source, const std::wstring& json) {
    log({{"event", "web_message"},
         {"target", target()},
         {"source", source ? Json(to_utf8(*source)) : Json(nullptr)},
         {"json", to_utf8(json)}});
    // A handler may release the last outside reference to this frame. The extra one keeps the
    // object, and the handler list being walked, alive until the raise is over.
    const ComPtr<Frame> keep(this);
    const auto args = make<WebMessageReceivedEventArgs>(source, json);
    web_message_received_.raise([&](auto* handler) { handler->Invoke(this, args.Get()); },
                                [&] { return !session_->closed; });
}

void Frame::destroy() {
    if (destroyed_) return;
    // Set before the handlers run, so one that asks IsDestroyed gets TRUE and a nested destroy()
    // returns at once instead of raising the event twice.
    destroyed_ = true;
    log({{"event", "frame_destroyed"}, {"frame", number_}});
    const ComPtr<Frame> keep(this);
    destroyed_handlers_.raise([&](auto* handler) { handler->Invoke(this, nullptr); },
                              [&] { return !session_->closed; });
}

// Letting go of the handlers is not destruction: Destroyed is not raised and destroyed_ keeps its
// value.
void Frame::close() {
    web_message_received_.clear();
    destroyed_handlers_.clear();
}

HRESULT Frame::get_Name(LPWSTR* name) {
    if (const HRESULT hr = enter("get_Name"); FAILED(hr)) return hr;
    return copy_out(name_, name);
}

HRESULT Frame::add_Destroyed(ICoreWebView2FrameDestroyedEventHandler* handler,
                             EventRegistrationToken* token) {
    if (const HRESULT hr = enter("add_Destroyed"); FAILED(hr)) return hr;
    return destroyed_handlers_.add("add_Destroyed", handler, token);
}

// Still works on a destroyed frame, as enter looks at the session. An unknown token also yields
// S_OK.
HRESULT Frame::remove_Destroyed(EventRegistrationToken token) {
    if (const HRESULT hr = enter("remove_Destroyed"); FAILED(hr)) return hr;
    return destroyed_handlers_.remove("remove_Destroyed", token);
}

HRESULT Frame::IsDestroyed(BOOL* destroyed) {
    if (const HRESULT hr = enter("IsDestroyed"); FAILED(hr)) return hr;
    if (!destroyed) return E_POINTER;
    *destroyed = destroyed_ ? TRUE : FALSE;
    return S_OK;
}

HRESULT Frame::PostWebMessageAsJson(LPCWSTR json) {
    if (const HRESULT hr = enter("PostWebMessageAsJson"); FAILED(hr)) return hr;
    // Comes before the log line, so a null message leaves no PostWebMessageAsJson entry.
    if (!json) return E_INVALIDARG;
    Json line{{"call", "PostWebMessageAsJson"}, {"target", target()}, {"json", to_utf8(json)}};
    // The key is present only for a destroyed frame. The refused message is logged too, which
    // shows that the app tried to send it.
    if (destroyed_) line["destroyed"] = true;
    log(line);
    return destroyed_ ? HRESULT_FROM_WIN32(ERROR_INVALID_STATE) : S_OK;
}

HRESULT Frame::add_WebMessageReceived(ICoreWebView2FrameWebMessageReceivedEventHandler* handler,
                                      EventRegistrationToken* token) {
    if (const HRESULT hr = enter("add_WebMessageReceived"); FAILED(hr)) return hr;
    return web_message_received_.add("add_WebMessageReceived", handler, token);
}

HRESULT Frame::remove_WebMessageReceived(EventRegistrationToken token) {
    if (const HRESULT hr = enter("remove_WebMessageReceived"); FAILED(hr)) return hr;
    return web_message_received_.remove("remove_WebMessageReceived", token);
}

bool Frame::answers(REFIID iid) const {
    return one_of(iid, {&IID_ICoreWebView2Frame, &IID_ICoreWebView2Frame2});
}

}  // namespace corvena::standin
