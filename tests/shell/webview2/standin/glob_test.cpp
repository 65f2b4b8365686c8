/*
 * Checks the URI filter rules with a table of patterns and a few fragments. The cases cover
 * whole-text matching, wildcards, escapes and the retries that a star needs.
 */
#include "glob.hpp"

#include <gtest/gtest.h>

namespace corvena::standin {
namespace {

// The star cases exercise backtracking. For *ab against aab the star first stands for nothing, a
// matches, and b fails on the second a; the star then takes one character and ab fits the rest.
// *a*b fails on ab-ab-a because the text goes on after its last b.
TEST(StandinGlobTest, MatchesTheWholeUriWithWildcardsAndEscapes) {
    // Backslashes are doubled by C++: L"\\*" is the two-character pattern \*, which matches a
    // literal star.
    const struct {
        std::wstring_view pattern;
        std::wstring_view uri;
        bool matches;
    } cases[] = {
        {L"http://app.localhost/*", L"http://app.localhost/", true},
        {L"http://app.localhost/*", L"http://app.localhost/a/b.js?x=1", true},
        {L"http://app.localhost/*", L"http://app.localhost", false},
        {L"http://app.localhost/*", L"http://app.localhost.evil.example/", false},
        {L"http://app.localhost/*", L"https://app.localhost/", false},
        {L"http://app.localhost/*", L"xhttp://app.localhost/", false},
        {L"*://app.localhost/*", L"https://app.localhost/x", true},
        {L"http://app.localhost/index.html", L"http://app.localhost/index.html", true},
        {L"http://app.localhost/index.html", L"http://app.localhost/index.htmlx", false},
        {L"http://app.localhost/?.css", L"http://app.localhost/a.css", true},
        {L"http://app.localhost/?.css", L"http://app.localhost/.css", false},
        {L"http://app.localhost/?.css", L"http://app.localhost/ab.css", false},
        {L"*a*b*", L"xxaxxbxx", true},
        {L"*a*b", L"ab-ab-a", false},
        {L"*ab", L"aab", true},
        {L"a**b", L"ab", true},
        {L"*", L"", true},
        {L"", L"", true},
        {L"", L"x", false},
        {L"http://h/\\*", L"http://h/*", true},
        {L"http://h/\\*", L"http://h/x", false},
        {L"http://h/\\?", L"http://h/?", true},
        {L"http://h/\\?", L"http://h/x", false},
        {L"http://h/\\\\", L"http://h/\\", true},
        {L"http://h/\\", L"http://h/\\", true},
        {L"HTTP://APP.LOCALHOST/*", L"http://app.localhost/", false},
    };
    for (const auto& c : cases) {
        // The pointer difference is the index of the row, counted from 0, and names the failing
        // case.
        EXPECT_EQ(glob_matches(c.pattern, c.uri), c.matches) << "case " << &c - cases;
    }
}

TEST(StandinGlobTest, FiltersSeeTheUriWithoutItsFragment) {
    // The cut is made at the first #, so the later one goes with it, while the query stays.
    EXPECT_EQ(without_fragment(L"http://h/a?b#c#d"), L"http://h/a?b");
    EXPECT_EQ(without_fragment(L"http://h/a"), L"http://h/a");
    EXPECT_EQ(without_fragment(L"#x"), L"");
}

}  // namespace
}  // namespace corvena::standin
