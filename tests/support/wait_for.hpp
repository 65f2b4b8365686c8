#pragma once
// Waiting in tests: one poll helper, as waitFor in app_window.mjs. Its limit only bounds a hang;
// a wait that fails names what never came and how long it waited. Header-only, for the Linux
// tests and for those run under Wine alike.

#include <algorithm>
#include <chrono>
#include <concepts>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace testing {
class AssertionResult;  // GoogleTest's; complete wherever a wait is asserted
}  // namespace testing

namespace corvena::testing {

using namespace std::chrono_literals;

// What a wait came to: true once its condition held; otherwise false, and error() says what never
// came. It reads as the bool that the waits gave before, and in EXPECT_TRUE or ASSERT_TRUE a
// failed wait's error is part of the failure's message.
class [[nodiscard]] Waited {
  public:
    static Waited held() { return Waited(std::nullopt); }
    static Waited failed(std::string error) { return Waited(std::move(error)); }

    operator bool() const { return !error_; }  // NOLINT(google-explicit-constructor)
    // Empty when the condition held.
    std::string error() const { return error_.value_or(""); }

    template <std::same_as<::testing::AssertionResult> Assertion>
    operator Assertion() const {  // NOLINT(google-explicit-constructor)
        Assertion result(!error_);
        if (error_) result << *error_;
        return result;
    }

  private:
    explicit Waited(std::optional<std::string> error) : error_(std::move(error)) {}

    std::optional<std::string> error_;
};

// Tests `condition` every `interval` until it holds, once more when `limit` has passed. A failure's
// error reads "no <what> within <limit>".
inline Waited wait_for(const std::function<bool()>& condition, std::string_view what,
                       std::chrono::milliseconds limit = 30s,
                       std::chrono::milliseconds interval = 20ms) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    for (;;) {
        if (condition()) return Waited::held();
        const auto now = Clock::now();
        if (now >= deadline) {
            const auto ms = limit.count();
            return Waited::failed(
                "no " + std::string(what) + " within " +
                (ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms"));
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(interval, deadline - now));
    }
}

}  // namespace corvena::testing
