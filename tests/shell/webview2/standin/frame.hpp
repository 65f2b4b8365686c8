/*
 * Declares the iframe object that the app receives as an ICoreWebView2Frame2. It has two separate
 * ends of life: destroy() ends the document but leaves the object answering calls, while close()
 * drops the app's handlers. The shared session decides whether calls are accepted and whether a
 * raise goes on. The frame's number, given at construction, ties its log lines together through
 * target().
 */
#pragma once

#include "com_object.hpp"
#include "event_handlers.hpp"
#include "session.hpp"

#include <WebView2.h>

#include <optional>
#include <string>

namespace corvena::standin {

// An iframe of the top document, numbered from 1 in order of creation.
class Frame final : public ComObject<ICoreWebView2Frame2, Kind::Frame> {
  public:
    Frame(SessionPtr session, int number, std::wstring name);

    [[nodiscard]] int number() const { return number_; }
    // Reads the flag without passing through enter, so unlike IsDestroyed it also answers after
    // the session has closed.
    [[nodiscard]] bool destroyed() const { return destroyed_; }
    // Raises WebMessageReceived (logged as {"event":"web_message","target":"frame:N",...}).
    void receive_message(const std::optional<std::wstring>& source, const std::wstring& json);
    // The frame's document goes away: IsDestroyed turns true and Destroyed is raised.
    void destroy();
    // The controller closed: the app's handlers are let go.
    void close();

    // ICoreWebView2Frame
    HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) override;
    STANDIN_UNEXPECTED(add_NameChanged, ICoreWebView2FrameNameChangedEventHandler*,
                       EventRegistrationToken*)
    STANDIN_UNEXPECTED(remove_NameChanged, EventRegistrationToken)
    STANDIN_UNEXPECTED(AddHostObjectToScriptWithOrigins, LPCWSTR, VARIANT*, UINT32, LPCWSTR*)
    STANDIN_UNEXPECTED(RemoveHostObjectFromScript, LPCWSTR)
    HRESULT STDMETHODCALLTYPE add_Destroyed(ICoreWebView2FrameDestroyedEventHandler* handler,
                                            EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_Destroyed(EventRegistrationToken token) override;
    // Goes on answering after destruction for as long as the session is open, which lets the app
    // ask about a frame it still holds.
    HRESULT STDMETHODCALLTYPE IsDestroyed(BOOL* destroyed) override;
    // ICoreWebView2Frame2
    STANDIN_UNEXPECTED(add_NavigationStarting, ICoreWebView2FrameNavigationStartingEventHandler*,
                       EventRegistrationToken*)
    STANDIN_UNEXPECTED(remove_NavigationStarting, EventRegistrationToken)
    STANDIN_UNEXPECTED(add_ContentLoading, ICoreWebView2FrameContentLoadingEventHandler*,
                       EventRegistrationToken*)
    STANDIN_UNEXPECTED(remove_ContentLoading, EventRegistrationToken)
    STANDIN_UNEXPECTED(add_NavigationCompleted, ICoreWebView2FrameNavigationCompletedEventHandler*,
                       EventRegistrationToken*)
    STANDIN_UNEXPECTED(remove_NavigationCompleted, EventRegistrationToken)
    STANDIN_UNEXPECTED(add_DOMContentLoaded, ICoreWebView2FrameDOMContentLoadedEventHandler*,
                       EventRegistrationToken*)
    STANDIN_UNEXPECTED(remove_DOMContentLoaded, EventRegistrationToken)
    STANDIN_UNEXPECTED(ExecuteScript, LPCWSTR, ICoreWebView2ExecuteScriptCompletedHandler*)
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
    STANDIN_UNEXPECTED(PostWebMessageAsString, LPCWSTR)
    HRESULT STDMETHODCALLTYPE
    add_WebMessageReceived(ICoreWebView2FrameWebMessageReceivedEventHandler* handler,
                           EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) override;

  private:
    bool answers(REFIID iid) const override;
    // The start of each method: the session must be open (the frame itself may be destroyed).
    HRESULT enter(const char* method) const { return standin::enter(*session_, method); }
    // Builds the text from number_ on each call. The constructor uses it for the handler lists, so
    // their log lines and the frame's own carry the same target.
    [[nodiscard]] std::string target() const { return "frame:" + std::to_string(number_); }

    // Also consulted in the middle of a raise: when a handler closes the session, the handlers
    // after it are not called.
    SessionPtr session_;
    int number_;
    // Fixed at construction; no method of this class changes it.
    std::wstring name_;
    // Goes from false to true once, in destroy(), and is never reset.
    bool destroyed_ = false;
    // Must stay declared after number_, as members are initialised in order of declaration and
    // this one is built from target().
    EventHandlers<ICoreWebView2FrameWebMessageReceivedEventHandler> web_message_received_;
    // Raising Destroyed does not empty this list. Its handlers stay referenced until the app
    // removes them, close() is called or the frame itself goes away.
    EventHandlers<ICoreWebView2FrameDestroyedEventHandler> destroyed_handlers_;
};

}  // namespace corvena::standin
