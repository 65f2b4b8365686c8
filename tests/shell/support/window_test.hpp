#pragma once
// Base of the tests that run the app in a real window: they need an X display (and a window
// manager for maximising), and are skipped without one.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "app_session.hpp"
#include "fake_school.hpp"

namespace corvena::testing {

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no X display";
    }

    FakeSchool& school() {
        if (!school_) school_ = std::make_unique<FakeSchool>();
        return *school_;
    }

    Profile profile_;

  private:
    std::unique_ptr<FakeSchool> school_;
};

// Promise-returning JavaScript that calls `name` with `args` (JavaScript text) through the
// bridge object of `target` and settles as ["ok", value] or ["err", error].
inline std::string invoke_js(const std::string& target, const std::string& name,
                             const std::string& args = "undefined") {
    return target + ".__DESK_BRIDGE.core.invoke(" + Json(name).dump() + ", " + args +
           ").then(v => ['ok', v], e => ['err', String(e)])";
}

}  // namespace corvena::testing
