// The basic URL parser: a state machine over the UTF-8 input, one byte at a time. Every state
// acts on ASCII characters only, so the bytes of a non-ASCII code point are treated alike and
// percent-encoded one by one, as the code point's UTF-8 encoding would be.
#include <algorithm>
#include <cstddef>
#include <string>

#include "core/url/code_points.hpp"
#include "core/url/host_parser.hpp"
#include "core/url/percent_encode.hpp"
#include "core/url/url.hpp"
#include "core/url/utf8.hpp"

namespace corvena::url {
namespace {

using namespace detail;

enum class State {
    scheme_start,
    scheme,
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    host,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
};

constexpr int eof = -1;

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(
        a, b, [](char x, char y) { return to_ascii_lower(x) == to_ascii_lower(y); });
}

bool is_single_dot_segment(std::string_view s) {
    return s == "." || equals_ignoring_ascii_case(s, "%2e");
}

bool is_double_dot_segment(std::string_view s) {
    return s == ".." || equals_ignoring_ascii_case(s, ".%2e") ||
           equals_ignoring_ascii_case(s, "%2e.") || equals_ignoring_ascii_case(s, "%2e%2e");
}

// Leading and trailing C0 controls and spaces go, and so do tabs and newlines anywhere.
std::string preprocess(std::string_view input) {
    while (!input.empty() && is_c0_control_or_space(input.front())) input.remove_prefix(1);
    while (!input.empty() && is_c0_control_or_space(input.back())) input.remove_suffix(1);
    std::string cleaned;
    cleaned.reserve(input.size());
    for (const char c : input) {
        if (!is_ascii_tab_or_newline(c)) cleaned += c;
    }
    return to_valid_utf8(cleaned);
}

class Parser {
  public:
    Parser(std::string_view input, const Url* base) : input_(preprocess(input)), base_(base) {}

    std::optional<Url> run() {
        for (;; ++pointer_) {
            c_ = pointer_ < size() ? static_cast<unsigned char>(input_[index()]) : eof;
            if (!step()) return std::nullopt;
            if (pointer_ >= size()) return std::move(url_);
        }
    }

  private:
    std::ptrdiff_t size() const { return static_cast<std::ptrdiff_t>(input_.size()); }
    std::size_t index() const { return static_cast<std::size_t>(pointer_); }
    // The input after the current character.
    std::string_view remaining() const {
        return pointer_ + 1 < size() ? std::string_view(input_).substr(index() + 1) : "";
    }
    // The input from the current character on.
    std::string_view rest() const {
        return pointer_ < size() ? std::string_view(input_).substr(index()) : "";
    }
    char ch() const { return static_cast<char>(c_); }
    bool is(char expected) const { return c_ == static_cast<unsigned char>(expected); }
    bool is_slash() const { return is('/') || (url_.special() && is('\\')); }
    bool ends_authority() const { return c_ == eof || is_slash() || is('?') || is('#'); }
    void back() { --pointer_; }

    void start_query() {
        url_.query = "";
        state_ = State::query;
    }
    void start_fragment() {
        url_.fragment = "";
        state_ = State::fragment;
    }

    void shorten_path() {
        if (url_.scheme == "file" && url_.path.size() == 1 &&
            is_normalized_windows_drive_letter(url_.path[0])) {
            return;
        }
        if (!url_.path.empty()) url_.path.pop_back();
    }

    bool step() {
        switch (state_) {
            case State::scheme_start:
                return scheme_start();
            case State::scheme:
                return scheme();
            case State::no_scheme:
                return no_scheme();
            case State::special_relative_or_authority:
                return special_relative_or_authority();
            case State::path_or_authority:
                return path_or_authority();
            case State::relative:
                return relative();
            case State::relative_slash:
                return relative_slash();
            case State::special_authority_slashes:
                return special_authority_slashes();
            case State::special_authority_ignore_slashes:
                return special_authority_ignore_slashes();
            case State::authority:
                return authority();
            case State::host:
                return host();
            case State::port:
                return port();
            case State::file:
                return file();
            case State::file_slash:
                return file_slash();
            case State::file_host:
                return file_host();
            case State::path_start:
                return path_start();
            case State::path:
                return path();
            case State::opaque_path:
                return opaque_path();
            case State::query:
                return query();
            case State::fragment:
                return fragment();
        }
        return false;
    }

    bool scheme_start() {
        if (c_ != eof && is_ascii_alpha(ch())) {
            buffer_ += to_ascii_lower(ch());
            state_ = State::scheme;
        } else {
            state_ = State::no_scheme;
            back();
        }
        return true;
    }

    bool scheme() {
        if (c_ != eof && (is_ascii_alphanumeric(ch()) || is('+') || is('-') || is('.'))) {
            buffer_ += to_ascii_lower(ch());
        } else if (is(':')) {
            url_.scheme = std::move(buffer_);
            buffer_.clear();
            if (url_.scheme == "file") {
                state_ = State::file;
            } else if (url_.special() && base_ && base_->scheme == url_.scheme) {
                state_ = State::special_relative_or_authority;
            } else if (url_.special()) {
                state_ = State::special_authority_slashes;
            } else if (remaining().starts_with('/')) {
                state_ = State::path_or_authority;
                ++pointer_;
            } else {
                url_.opaque_path = "";
                state_ = State::opaque_path;
            }
        } else {
            // Not a scheme after all: start over without one.
            buffer_.clear();
            state_ = State::no_scheme;
            pointer_ = -1;
        }
        return true;
    }

    bool no_scheme() {
        if (!base_ || (base_->has_opaque_path() && !is('#'))) return false;
        if (base_->has_opaque_path()) {
            url_.scheme = base_->scheme;
            url_.opaque_path = base_->opaque_path;
            url_.query = base_->query;
            start_fragment();
        } else {
            state_ = base_->scheme == "file" ? State::file : State::relative;
            back();
        }
        return true;
    }

    bool special_relative_or_authority() {
        if (is('/') && remaining().starts_with('/')) {
            state_ = State::special_authority_ignore_slashes;
            ++pointer_;
        } else {
            state_ = State::relative;
            back();
        }
        return true;
    }

    bool path_or_authority() {
        if (is('/')) {
            state_ = State::authority;
        } else {
            state_ = State::path;
            back();
        }
        return true;
    }

    bool relative() {
        url_.scheme = base_->scheme;
        if (is_slash()) {
            state_ = State::relative_slash;
            return true;
        }
        url_.username = base_->username;
        url_.password = base_->password;
        url_.host = base_->host;
        url_.port = base_->port;
        url_.path = base_->path;
        url_.query = base_->query;
        if (is('?')) {
            start_query();
        } else if (is('#')) {
            start_fragment();
        } else if (c_ != eof) {
            url_.query.reset();
            shorten_path();
            state_ = State::path;
            back();
        }
        return true;
    }

    bool relative_slash() {
        if (url_.special() && (is('/') || is('\\'))) {
            state_ = State::special_authority_ignore_slashes;
        } else if (is('/')) {
            state_ = State::authority;
        } else {
            url_.username = base_->username;
            url_.password = base_->password;
            url_.host = base_->host;
            url_.port = base_->port;
            state_ = State::path;
            back();
        }
        return true;
    }

    bool special_authority_slashes() {
        state_ = State::special_authority_ignore_slashes;
        if (is('/') && remaining().starts_with('/')) {
            ++pointer_;
        } else {
            back();
        }
        return true;
    }

    bool special_authority_ignore_slashes() {
        if (!is('/') && !is('\\')) {
            state_ = State::authority;
            back();
        }
        return true;
    }

    bool authority() {
        if (is('@')) {
            if (at_sign_seen_) buffer_.insert(0, "%40");
            at_sign_seen_ = true;
            for (const char b : buffer_) {
                if (b == ':' && !password_token_seen_) {
                    password_token_seen_ = true;
                    continue;
                }
                append_percent_encoded(password_token_seen_ ? url_.password : url_.username,
                                       std::string_view(&b, 1), EncodeSet::userinfo);
            }
            buffer_.clear();
        } else if (ends_authority()) {
            if (at_sign_seen_ && buffer_.empty()) return false;  // credentials without a host
            // Read the text after the last "@" again, as the host.
            pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
            buffer_.clear();
            state_ = State::host;
        } else {
            buffer_ += ch();
        }
        return true;
    }

    bool set_host_from_buffer() {
        auto parsed = detail::parse_host(buffer_, !url_.special());
        if (!parsed) return false;
        url_.host = std::move(*parsed);
        buffer_.clear();
        return true;
    }

    bool host() {
        if (is(':') && !inside_brackets_) {
            if (buffer_.empty()) return false;
            if (!set_host_from_buffer()) return false;
            state_ = State::port;
        } else if (ends_authority()) {
            back();
            if (url_.special() && buffer_.empty()) return false;
            if (!set_host_from_buffer()) return false;
            state_ = State::path_start;
        } else {
            if (is('[')) inside_brackets_ = true;
            if (is(']')) inside_brackets_ = false;
            buffer_ += ch();
        }
        return true;
    }

    bool port() {
        if (c_ != eof && is_ascii_digit(ch())) {
            buffer_ += ch();
        } else if (ends_authority()) {
            if (!buffer_.empty()) {
                unsigned long value = 0;
                for (const char d : buffer_) {
                    value = value * 10 + static_cast<unsigned long>(d - '0');
                    if (value > 65535) return false;
                }
                const auto number = static_cast<std::uint16_t>(value);
                if (number == default_port(url_.scheme)) {
                    url_.port.reset();
                } else {
                    url_.port = number;
                }
                buffer_.clear();
            }
            state_ = State::path_start;
            back();
        } else {
            return false;
        }
        return true;
    }

    bool file() {
        url_.scheme = "file";
        url_.host = "";
        if (is('/') || is('\\')) {
            state_ = State::file_slash;
        } else if (base_ && base_->scheme == "file") {
            url_.host = base_->host;
            url_.path = base_->path;
            url_.query = base_->query;
            if (is('?')) {
                start_query();
            } else if (is('#')) {
                start_fragment();
            } else if (c_ != eof) {
                url_.query.reset();
                if (starts_with_windows_drive_letter(rest())) {
                    url_.path.clear();
                } else {
                    shorten_path();
                }
                state_ = State::path;
                back();
            }
        } else {
            state_ = State::path;
            back();
        }
        return true;
    }

    bool file_slash() {
        if (is('/') || is('\\')) {
            state_ = State::file_host;
            return true;
        }
        if (base_ && base_->scheme == "file") {
            url_.host = base_->host;
            if (!starts_with_windows_drive_letter(rest()) && !base_->path.empty() &&
                is_normalized_windows_drive_letter(base_->path[0])) {
                url_.path.push_back(base_->path[0]);
            }
        }
        state_ = State::path;
        back();
        return true;
    }

    bool file_host() {
        if (c_ != eof && !is('/') && !is('\\') && !is('?') && !is('#')) {
            buffer_ += ch();
            return true;
        }
        back();
        if (is_windows_drive_letter(buffer_)) {
            // "file://C:/": the drive letter is the first path segment; the buffer carries it
            // into the path state.
            state_ = State::path;
        } else if (buffer_.empty()) {
            url_.host = "";
            state_ = State::path_start;
        } else {
            if (!set_host_from_buffer()) return false;
            if (url_.host == "localhost") url_.host = "";
            state_ = State::path_start;
        }
        return true;
    }

    bool path_start() {
        if (url_.special()) {
            state_ = State::path;
            if (!is('/') && !is('\\')) back();
        } else if (is('?')) {
            start_query();
        } else if (is('#')) {
            start_fragment();
        } else if (c_ != eof) {
            state_ = State::path;
            if (!is('/')) back();
        }
        return true;
    }

    bool path() {
        if (c_ != eof && !is_slash() && !is('?') && !is('#')) {
            append_percent_encoded(buffer_, std::string_view(&input_[index()], 1), EncodeSet::path);
            return true;
        }
        if (is_double_dot_segment(buffer_)) {
            shorten_path();
            if (!is_slash()) url_.path.emplace_back();
        } else if (is_single_dot_segment(buffer_)) {
            if (!is_slash()) url_.path.emplace_back();
        } else {
            if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer_)) {
                buffer_[1] = ':';
            }
            url_.path.push_back(std::move(buffer_));
        }
        buffer_.clear();
        if (is('?')) start_query();
        if (is('#')) start_fragment();
        return true;
    }

    bool opaque_path() {
        if (is('?')) {
            start_query();
        } else if (is('#')) {
            start_fragment();
        } else if (is(' ')) {
            // A space just before the query or fragment is encoded, so that it survives as
            // part of the path should those be removed.
            const auto next = remaining();
            *url_.opaque_path += next.starts_with('?') || next.starts_with('#') ? "%20" : " ";
        } else if (c_ != eof) {
            append_percent_encoded(*url_.opaque_path, std::string_view(&input_[index()], 1),
                                   EncodeSet::c0_control);
        }
        return true;
    }

    bool query() {
        if (is('#')) {
            start_fragment();
        } else if (c_ != eof) {
            append_percent_encoded(*url_.query, std::string_view(&input_[index()], 1),
                                   url_.special() ? EncodeSet::special_query : EncodeSet::query);
        }
        return true;
    }

    bool fragment() {
        if (c_ != eof) {
            append_percent_encoded(*url_.fragment, std::string_view(&input_[index()], 1),
                                   EncodeSet::fragment);
        }
        return true;
    }

    const std::string input_;
    const Url* const base_;
    Url url_;
    State state_ = State::scheme_start;
    std::string buffer_;
    bool at_sign_seen_ = false;
    bool inside_brackets_ = false;
    bool password_token_seen_ = false;
    std::ptrdiff_t pointer_ = 0;
    int c_ = eof;
};

}  // namespace

std::optional<Url> parse(std::string_view input, const Url* base) {
    return Parser(input, base).run();
}

}  // namespace corvena::url
