#pragma once
// The fake school server (tools/fake-school-server), run as a program for one test.

#include <memory>
#include <string>
#include <string_view>

#include "child_process.hpp"

namespace corvena::testing {

class FakeSchool {
  public:
    FakeSchool();  // throws when the server does not start
    ~FakeSchool();

    // "http://127.0.0.1:PORT"; the same server also answers as "http://localhost:PORT", which is
    // another origin.
    const std::string& http() const { return http_; }
    std::string http_other_origin() const;

    // The address at `base` of a page made of `html`.
    static std::string page(std::string_view base, std::string_view html);

  private:
    std::unique_ptr<ChildProcess> server_;
    std::string http_;
};

std::string percent_encoded(std::string_view text);

}  // namespace corvena::testing
