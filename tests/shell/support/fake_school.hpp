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
    // "https://127.0.0.1:PORT", with a self-issued certificate that the app does not trust.
    const std::string& https() const { return https_; }

    // The body of the answer to GET `path` at http(), such as "/__fake/log"; throws when there is
    // none within a few seconds.
    std::string get(std::string_view path) const;

    // The address at `base` of a page made of `html`.
    static std::string page(std::string_view base, std::string_view html);

    // The address of an attachment named `name` whose content is `body` repeated `repeat` times.
    // With `pause`, the server sends the first half, and the rest when asked at
    // http() + "/__fake/resume"; at http() + "/__fake/cut" it closes the connection instead.
    std::string download(std::string_view name, std::string_view body, int repeat = 1,
                         bool pause = false) const;

  private:
    std::unique_ptr<ChildProcess> server_;
    std::string http_;
    std::string https_;
};

std::string percent_encoded(std::string_view text);

}  // namespace corvena::testing
