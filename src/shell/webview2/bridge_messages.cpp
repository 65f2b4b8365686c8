#include "shell/webview2/bridge_messages.hpp"

#include <algorithm>
#include <iostream>
#include <utility>

#include "os/win32/wide_text.hpp"
#include "shell/bridge_message.hpp"
#include "shell/window_host.hpp"

namespace corvena::shell::webview2 {

struct BridgeMessages::Frame {
    ComPtr<ICoreWebView2Frame2> frame;
    std::vector<EventRegistration> registrations;
    std::shared_ptr<bool> destroyed = std::make_shared<bool>(false);
};

BridgeMessages::BridgeMessages(ICoreWebView2* core, WindowHost& host, std::string window_label)
    : core_(core), host_(host), window_label_(std::move(window_label)) {}

BridgeMessages::~BridgeMessages() {
    for (auto& frame : frames_) frame->registrations.clear();
    registrations_.clear();
}

std::expected<std::unique_ptr<BridgeMessages>, HRESULT> BridgeMessages::install(
    ICoreWebView2* core, WindowHost& host, std::string window_label) {
    std::unique_ptr<BridgeMessages> messages(
        new BridgeMessages(core, host, std::move(window_label)));
    std::weak_ptr<BridgeMessages*> self = messages->self_;
    ComPtr<ICoreWebView2> view(core);

    auto on_message = make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
        IID_ICoreWebView2WebMessageReceivedEventHandler,
        [self, view](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
            const auto alive = self.lock();
            if (!alive) return S_OK;
            (*alive)->received(
                args,
                [view](const std::string& json) {
                    view->PostWebMessageAsJson(os::to_wide(json).c_str());
                },
                [] { return true; });
            return S_OK;
        });
    EventRegistrationToken token{};
    if (const HRESULT added = core->add_WebMessageReceived(on_message.get(), &token);
        FAILED(added)) {
        return std::unexpected(added);
    }
    messages->registrations_.emplace_back(
        token, [view](EventRegistrationToken t) { view->remove_WebMessageReceived(t); });

    // Frames' messages come through the frames themselves.
    auto frames = view.query<ICoreWebView2_4>(IID_ICoreWebView2_4);
    if (!frames) {
        std::cerr << "The WebView2 Runtime is too old for frames (no ICoreWebView2_4): calls from "
                     "frames go unanswered\n";
        return messages;
    }
    auto on_frame = make_handler<ICoreWebView2FrameCreatedEventHandler>(
        IID_ICoreWebView2FrameCreatedEventHandler,
        [self](ICoreWebView2*, ICoreWebView2FrameCreatedEventArgs* args) -> HRESULT {
            const auto alive = self.lock();
            return alive ? (*alive)->frame_created(args) : S_OK;
        });
    if (const HRESULT added = frames->add_FrameCreated(on_frame.get(), &token); FAILED(added)) {
        return std::unexpected(added);
    }
    messages->registrations_.emplace_back(
        token, [frames](EventRegistrationToken t) { frames->remove_FrameCreated(t); });
    return messages;
}

HRESULT BridgeMessages::frame_created(ICoreWebView2FrameCreatedEventArgs* args) {
    // Frames that have gone are let go here, outside their own handlers.
    std::erase_if(frames_, [](const auto& frame) { return *frame->destroyed; });

    ComPtr<ICoreWebView2Frame> created;
    if (FAILED(args->get_Frame(created.put())) || !created) return S_OK;
    auto entry = std::make_unique<Frame>();
    entry->frame = created.query<ICoreWebView2Frame2>(IID_ICoreWebView2Frame2);
    if (!entry->frame) return S_OK;
    ComPtr<ICoreWebView2Frame2> frame = entry->frame;
    std::weak_ptr<BridgeMessages*> self = self_;
    std::weak_ptr<bool> destroyed = entry->destroyed;

    auto on_message = make_handler<ICoreWebView2FrameWebMessageReceivedEventHandler>(
        IID_ICoreWebView2FrameWebMessageReceivedEventHandler,
        [self, frame, destroyed](ICoreWebView2Frame*,
                                 ICoreWebView2WebMessageReceivedEventArgs* message) -> HRESULT {
            const auto alive = self.lock();
            if (!alive) return S_OK;
            auto still_there = [frame, destroyed] {
                const auto gone = destroyed.lock();
                BOOL is_destroyed = FALSE;
                return gone && !*gone && SUCCEEDED(frame->IsDestroyed(&is_destroyed)) &&
                       !is_destroyed;
            };
            (*alive)->received(
                message,
                [frame, still_there](const std::string& json) {
                    if (still_there()) frame->PostWebMessageAsJson(os::to_wide(json).c_str());
                },
                still_there);
            return S_OK;
        });
    EventRegistrationToken token{};
    if (SUCCEEDED(frame->add_WebMessageReceived(on_message.get(), &token))) {
        entry->registrations.emplace_back(
            token, [frame](EventRegistrationToken t) { frame->remove_WebMessageReceived(t); });
    }
    auto on_destroyed = make_handler<ICoreWebView2FrameDestroyedEventHandler>(
        IID_ICoreWebView2FrameDestroyedEventHandler,
        [destroyed](ICoreWebView2Frame*, IUnknown*) -> HRESULT {
            if (const auto flag = destroyed.lock()) *flag = true;
            return S_OK;
        });
    if (SUCCEEDED(frame->add_Destroyed(on_destroyed.get(), &token))) {
        entry->registrations.emplace_back(
            token, [frame](EventRegistrationToken t) { frame->remove_Destroyed(t); });
    }
    frames_.push_back(std::move(entry));
    return S_OK;
}

void BridgeMessages::received(ICoreWebView2WebMessageReceivedEventArgs* args, Answer answer,
                              std::function<bool()> still_there) {
    CoTaskMemString json;
    if (FAILED(args->get_WebMessageAsJson(json.put()))) return;
    auto call = parse_bridge_message(json.utf8());
    if (!call) return;  // not a call: nothing to answer

    CoTaskMemString source;
    std::optional<std::string> origin;
    if (SUCCEEDED(args->get_Source(source.put())) && !source.empty()) {
        origin = document_origin(source.utf8());
    }
    const auto id = call->id;
    auto respond = [answer, id](bool ok, const std::string& value_json) {
        answer(bridge_message_answer(id, ok, value_json));
    };
    // The arguments go on as the message carried them.
    auto body = std::make_shared<BridgeMessageCall>(std::move(*call));
    host_.bridge_call(
        {.window_label = window_label_,
         .origin = std::move(origin),
         .still_there = std::move(still_there)},
        body->command,
        [body](std::size_t) -> std::optional<CommandCall> {
            if (body->too_large) return std::nullopt;
            CommandCall made;
            made.body = std::move(body->body);
            return made;
        },
        std::move(respond));
}

}  // namespace corvena::shell::webview2
