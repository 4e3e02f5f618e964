/*
 * Checks the access token a request carries. FindToken tries the query's "token" value first and
 * then the cookie named for this view's port, comparing each with TokenMatches. QueryWithoutToken
 * rebuilds the query for a redirect without the token, and TokenCookieValue builds the Set-Cookie
 * that keeps the token afterwards.
 */
#include "view/http/token.h"

#include <cstddef>
#include <string>

namespace view {

namespace {
// The value of the cookie `name` in a Cookie header's "a=1; b=2"; nullopt
// when absent.
std::optional<std::string_view> CookieValue(std::string_view cookies, std::string_view name) {
    while (!cookies.empty()) {
        const std::size_t end = cookies.find(';');
        std::string_view cookie = cookies.substr(0, end);
        while (!cookie.empty() && cookie.front() == ' ') cookie.remove_prefix(1);
        // The '=' must come right after the name, so that for the name "x_8" a cookie "x_80=…" is
        // not taken.
        if (cookie.size() > name.size() && cookie.substr(0, name.size()) == name &&
            cookie[name.size()] == '=')
            return cookie.substr(name.size() + 1);
        if (end == std::string_view::npos) break;
        cookies.remove_prefix(end + 1);
    }
    return std::nullopt;
}
}  // namespace

std::string TokenCookieName(unsigned short port) {
    return std::string(kTokenCookie) + "_" + std::to_string(port);
}

bool TokenMatches(std::string_view guess, std::string_view token) {
    // A length mismatch marks a difference up front, and the loop still runs over the token's full
    // length.
    unsigned char difference = guess.size() == token.size() ? 0 : 1;
    for (std::size_t i = 0; i < token.size(); ++i)
        difference |= static_cast<unsigned char>(token[i] ^ (i < guess.size() ? guess[i] : 0));
    return difference == 0;
}

TokenPlace FindToken(const Query& query, std::string_view cookies, std::string_view token,
                     unsigned short port) {
    const auto given = query.Find(kTokenParameter);
    // The query is tried first, so a valid token in the URL reports kQuery even when the cookie
    // also matches.
    if (given && TokenMatches(*given, token)) return TokenPlace::kQuery;
    const auto cookie = CookieValue(cookies, TokenCookieName(port));
    if (cookie && TokenMatches(*cookie, token)) return TokenPlace::kCookie;
    return TokenPlace::kNowhere;
}

std::string QueryWithoutToken(const Query& query) {
    std::string kept;
    for (const QueryPair& pair : query.pairs()) {
        // For example, "a=1&token=x&&b" becomes "?a=1&b". A bare "token" with no '=' is kept.
        if (pair.text.empty() || (pair.has_value && pair.key == kTokenParameter)) continue;
        kept += (kept.empty() ? "?" : "&") + std::string(pair.text);
    }
    return kept;
}

std::string TokenCookieValue(std::string_view token, unsigned short port) {
    return TokenCookieName(port) + "=" + std::string(token) +
           "; Max-Age=" + std::to_string(kTokenCookieSeconds) +
           "; HttpOnly; SameSite=Strict; Path=/";
}

}  // namespace view
