#pragma once
// Carries bridge calls as web messages: from the top-level document (the web view's message
// event) and from frames (each frame's own), answered to the document that asked. The caller's
// origin is that of the sending document as the engine reports it, never the message's.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/bridge.hpp"
#include "shell/webview2/com.hpp"

namespace corvena::shell::webview2 {

class BridgeMessages {
  public:
    // The caller of a message from a document of `origin` (none when the engine gave no source).
    using CallerOf = std::function<BridgeCaller(std::optional<std::string> origin)>;

    // Registers for the web view's messages and frames; reports what could not be registered.
    [[nodiscard]] static std::expected<std::unique_ptr<BridgeMessages>, HRESULT> install(
        ICoreWebView2* core, BridgeQueue& queue, CallerOf caller_of,
        const PackagedOrigin& packaged);

    BridgeMessages(const BridgeMessages&) = delete;
    BridgeMessages& operator=(const BridgeMessages&) = delete;
    ~BridgeMessages();

  private:
    struct Frame;
    using Answer = std::function<void(const std::string& json)>;

    BridgeMessages(ICoreWebView2* core, BridgeQueue& queue, CallerOf caller_of,
                   const PackagedOrigin& packaged);
    void received(ICoreWebView2WebMessageReceivedEventArgs* args, Answer answer,
                  std::function<bool()> still_there);
    HRESULT frame_created(ICoreWebView2FrameCreatedEventArgs* args);

    ComPtr<ICoreWebView2> core_;
    BridgeQueue& queue_;
    CallerOf caller_of_;
    PackagedOrigin packaged_;
    std::vector<EventRegistration> registrations_;
    std::vector<std::unique_ptr<Frame>> frames_;
    std::shared_ptr<BridgeMessages*> self_ = std::make_shared<BridgeMessages*>(this);
};

}  // namespace corvena::shell::webview2
