#pragma once
// Carries bridge calls as web messages to the window host: from the top-level document (the web
// view's message event) and from frames (each frame's own), answered to the document that asked.
// The caller's origin is that of the sending document as the engine reports it, never the
// message's.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/webview2/com.hpp"

namespace corvena::shell {
class WindowHost;
}

namespace corvena::shell::webview2 {

class BridgeMessages {
  public:
    // Registers for the web view's messages and frames, whose calls come from the window labelled
    // `window_label`; reports what could not be registered.
    [[nodiscard]] static std::expected<std::unique_ptr<BridgeMessages>, HRESULT> install(
        ICoreWebView2* core, WindowHost& host, std::string window_label);

    BridgeMessages(const BridgeMessages&) = delete;
    BridgeMessages& operator=(const BridgeMessages&) = delete;
    ~BridgeMessages();

  private:
    struct Frame;
    using Answer = std::function<void(const std::string& json)>;

    BridgeMessages(ICoreWebView2* core, WindowHost& host, std::string window_label);
    void received(ICoreWebView2WebMessageReceivedEventArgs* args, Answer answer,
                  std::function<bool()> still_there);
    HRESULT frame_created(ICoreWebView2FrameCreatedEventArgs* args);

    ComPtr<ICoreWebView2> core_;
    WindowHost& host_;
    std::string window_label_;
    std::vector<EventRegistration> registrations_;
    std::vector<std::unique_ptr<Frame>> frames_;
    std::shared_ptr<BridgeMessages*> self_ = std::make_shared<BridgeMessages*>(this);
};

}  // namespace corvena::shell::webview2
