#include "glob.hpp"

#include <vector>

namespace corvena::standin {
namespace {

struct Token {
    enum Kind { literal, one, any } kind;
    wchar_t character = 0;
};

std::vector<Token> tokens_of(std::wstring_view pattern) {
    std::vector<Token> tokens;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const wchar_t c = pattern[i];
        if (c == L'\\' && i + 1 < pattern.size()) {
            tokens.push_back({Token::literal, pattern[++i]});
        } else if (c == L'*') {
            tokens.push_back({Token::any});
        } else if (c == L'?') {
            tokens.push_back({Token::one});
        } else {
            tokens.push_back({Token::literal, c});
        }
    }
    return tokens;
}

}  // namespace

bool glob_matches(std::wstring_view pattern, std::wstring_view text) {
    const std::vector<Token> tokens = tokens_of(pattern);
    std::size_t t = 0;  // next token
    std::size_t i = 0;  // next character of the text
    // Where the last `*` was and the text position it currently stands for, to retry with one
    // more character when a later token fails.
    std::size_t star = tokens.size();
    std::size_t star_text = 0;
    while (i < text.size()) {
        if (t < tokens.size() && tokens[t].kind == Token::any) {
            star = t++;
            star_text = i;
        } else if (t < tokens.size() &&
                   (tokens[t].kind == Token::one || tokens[t].character == text[i])) {
            ++t;
            ++i;
        } else if (star < tokens.size()) {
            t = star + 1;
            i = ++star_text;
        } else {
            return false;
        }
    }
    while (t < tokens.size() && tokens[t].kind == Token::any) ++t;
    return t == tokens.size();
}

std::wstring_view without_fragment(std::wstring_view uri) {
    return uri.substr(0, uri.find(L'#'));
}

}  // namespace corvena::standin
