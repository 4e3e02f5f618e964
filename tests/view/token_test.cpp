// The token's check, and where a request carries it.
#include "view/http/token.h"

#include <gtest/gtest.h>

namespace view {
namespace {

constexpr char kToken[] = "Tk9uZS1vZi15b3VyLWJpeg";

// The cases differ from kToken by one changed first or last character, by one character missing or
// extra, or by being empty, so only an exact, full-length match passes.
TEST(TokenMatches, OnlyTheWholeToken) {
    const struct {
        const char* guess;
        bool matches;
    } cases[] = {
        {"Tk9uZS1vZi15b3VyLWJpeg", true},   {"Tk9uZS1vZi15b3VyLWJpez", false},
        {"Uk9uZS1vZi15b3VyLWJpeg", false},  {"Tk9uZS1vZi15b3VyLWJpe", false},
        {"Tk9uZS1vZi15b3VyLWJpegg", false}, {"", false},
    };
    // Streaming the guess names the failing case, since all the guesses look alike.
    for (const auto& c : cases) EXPECT_EQ(TokenMatches(c.guess, kToken), c.matches) << c.guess;
}

// A right query token wins even when the cookie is also right; a wrong query token falls back to
// the cookie. The cookie counts only under the name lumivane_token_ followed by exactly the given
// port, so a name that merely starts with it, like port 80801, fails.
TEST(FindToken, TheQueryFirstThenTheCookie) {
    const struct {
        const char* what;
        const char* query;
        const char* cookies;
        TokenPlace place;
    } cases[] = {
        {"nothing", "", "", TokenPlace::kNowhere},
        {"in the query", "token=Tk9uZS1vZi15b3VyLWJpeg", "", TokenPlace::kQuery},
        {"among other pairs", "a=1&token=Tk9uZS1vZi15b3VyLWJpeg&b=2", "", TokenPlace::kQuery},
        {"a wrong one in the query", "token=Tk9uZS1vZi15b3VyLWJpez", "", TokenPlace::kNowhere},
        {"in the cookie", "", "lumivane_token_8080=Tk9uZS1vZi15b3VyLWJpeg", TokenPlace::kCookie},
        {"among other cookies", "", "a=b; lumivane_token_8080=Tk9uZS1vZi15b3VyLWJpeg; c=d",
         TokenPlace::kCookie},
        {"a wrong query, the right cookie", "token=nope",
         "lumivane_token_8080=Tk9uZS1vZi15b3VyLWJpeg", TokenPlace::kCookie},
        {"both right", "token=Tk9uZS1vZi15b3VyLWJpeg", "lumivane_token_8080=Tk9uZS1vZi15b3VyLWJpeg",
         TokenPlace::kQuery},
        {"another cookie's value", "", "other_token=Tk9uZS1vZi15b3VyLWJpeg", TokenPlace::kNowhere},
        {"the cookie without a port", "", "lumivane_token=Tk9uZS1vZi15b3VyLWJpeg",
         TokenPlace::kNowhere},
        {"the cookie of another view", "", "lumivane_token_80801=Tk9uZS1vZi15b3VyLWJpeg",
         TokenPlace::kNowhere},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindToken(Query(c.query), c.cookies, kToken, 8080), c.place) << c.what;
}

// Dropping the token pair also drops empty pairs, and the "?" appears only when at least one pair
// remains.
TEST(QueryWithoutToken, KeepsEveryOtherPair) {
    EXPECT_EQ(QueryWithoutToken(Query("")), "");
    EXPECT_EQ(QueryWithoutToken(Query("token=x")), "");
    EXPECT_EQ(QueryWithoutToken(Query("a=1&token=x&b=2")), "?a=1&b=2");
    EXPECT_EQ(QueryWithoutToken(Query("token=x&&size=20x4")), "?size=20x4");
}

TEST(TokenCookieValue, NamedWithThePortAndKeptFor400Days) {
    // Max-Age is 400 days in seconds: 400 × 86400 = 34560000.
    EXPECT_EQ(TokenCookieValue(kToken, 8080),
              "lumivane_token_8080=Tk9uZS1vZi15b3VyLWJpeg; Max-Age=34560000; HttpOnly; "
              "SameSite=Strict; Path=/");
}

}  // namespace
}  // namespace view
