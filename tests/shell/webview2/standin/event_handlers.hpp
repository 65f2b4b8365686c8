#pragma once

#include "com_object.hpp"

#include <eventtoken.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace corvena::standin {

// Tokens are unique across all events of all objects.
[[nodiscard]] INT64 next_token();

// The app's handlers of one event, held (AddRef'd) from add_ until remove_ or Close. add_ and
// remove_ are logged as {"call":method,"token":N} (remove_ with "found"), and with the "target"
// when one is given (a frame's events).
template <class Handler>
class EventHandlers {
  public:
    explicit EventHandlers(std::string target = {}) : target_(std::move(target)) {}
    EventHandlers(const EventHandlers&) = delete;
    EventHandlers& operator=(const EventHandlers&) = delete;
    ~EventHandlers() { clear(); }

    HRESULT add(const char* method, Handler* handler, EventRegistrationToken* token) {
        if (!handler || !token) return E_POINTER;
        token->value = next_token();
        entries_.emplace_back(token->value, handler);
        handler_registered();
        log(line(method, token->value));
        return S_OK;
    }

    HRESULT remove(const char* method, EventRegistrationToken token) {
        const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const auto& entry) {
            return entry.first == token.value;
        });
        Json logged = line(method, token.value);
        logged["found"] = found != entries_.end();
        log(logged);
        if (found == entries_.end()) return S_OK;  // as the engine: unknown tokens are ignored
        ComPtr<Handler> released = std::move(found->second);
        entries_.erase(found);
        handler_released();
        return S_OK;
    }

    void clear() {
        auto entries = std::move(entries_);
        entries_.clear();
        for (std::size_t i = 0; i < entries.size(); ++i) handler_released();
    }

    // Calls each handler registered now that is still registered when its turn comes;
    // `proceed` is asked before each (false: the view was closed meanwhile).
    template <class Call, class Proceed>
    void raise(Call call, Proceed proceed) const {
        const auto entries = entries_;
        for (const auto& [token, handler] : entries) {
            if (!proceed()) return;
            if (std::none_of(entries_.begin(), entries_.end(),
                             [&](const auto& entry) { return entry.first == token; })) {
                continue;
            }
            call(handler.Get());
        }
    }

  private:
    Json line(const char* method, INT64 token) const {
        Json logged{{"call", method}};
        if (!target_.empty()) logged["target"] = target_;
        logged["token"] = token;
        return logged;
    }

    std::string target_;
    std::vector<std::pair<INT64, ComPtr<Handler>>> entries_;
};

}  // namespace corvena::standin
