#include "view/http/gate.h"

#include <boost/beast/http/field.hpp>
#include <utility>

#include "view/http/authority.h"
#include "view/http/token.h"

namespace view {

namespace http = boost::beast::http;

namespace {
constexpr char kForbiddenPage[] =
    "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
    "<title>Lumivane view: no token</title></head>\n<body><h1>This view needs its token</h1>\n"
    "<p>Open the address that lumivane-view printed when it started, the one that ends in "
    "<code>?token=&hellip;</code>. This browser will then remember it.</p></body></html>\n";

constexpr char kNotThisComputer[] =
    "lumivane-view answers only to an IP address or localhost without a token\n";

// Where a redirect may lead: `path` when it is one of the view's own, starting
// with exactly one '/' ("//host" or "/\\host" leads a browser off the view),
// otherwise the view's root.
std::string_view OwnPath(std::string_view path) {
    const bool own = !path.empty() && path[0] == '/' &&
                     (path.size() == 1 || (path[1] != '/' && path[1] != '\\'));
    return own ? path : std::string_view("/");
}
}  // namespace

Gate::Gate(const Request& request, std::string_view token, unsigned short port)
    : request_(request), token_(token), port_(port) {
    verdict_ = Decide(request);
}

Gate::Verdict Gate::Decide(const Request& request) {
    std::string_view target(request.target().data(), request.target().size());
    const auto host = request.find(http::field::host);
    // An absolute target names the authority in place of Host.
    std::string_view authority = host == request.end()
                                     ? std::string_view()
                                     : std::string_view(host->value().data(), host->value().size());
    const bool absolute = SplitAbsoluteTarget(target, &authority, &absolute_);
    target_ = ParseTarget(absolute ? std::string_view(absolute_) : target);
    if (host == request.end() && request.version() >= 11) return Verdict::kNoHost;
    // Without a token, a name other than this computer's may be one that a web
    // page pointed at it (DNS rebinding). With one, the phone uses any name.
    // HTTP/1.0 may name none, which no browser does.
    const bool named = host != request.end() || absolute;
    if (token_.empty())
        return named && !IsLocalAuthority(authority) ? Verdict::kNotThisComputer : Verdict::kIn;
    const auto cookies = request[http::field::cookie];
    const TokenPlace place =
        FindToken(target_.query, std::string_view(cookies.data(), cookies.size()), token_, port_);
    bare_with_token_ = place == TokenPlace::kQuery && target_.query.Has("bare=1");
    if (place == TokenPlace::kNowhere) return Verdict::kNoToken;
    return place == TokenPlace::kQuery && !bare_with_token_ ? Verdict::kTokenToCookie
                                                            : Verdict::kIn;
}

std::optional<Answer> Gate::Refused() const {
    Response response;
    switch (verdict_) {
        case Verdict::kIn:
            return std::nullopt;
        case Verdict::kNoHost:
            return Finish(request_, std::move(response), http::status::bad_request,
                          "no Host field\n", kPlainText);
        case Verdict::kNotThisComputer:
            return Finish(request_, std::move(response), http::status::misdirected_request,
                          kNotThisComputer, kPlainText);
        case Verdict::kTokenToCookie:
            response.set(http::field::location,
                         std::string(OwnPath(target_.path)) + QueryWithoutToken(target_.query));
            response.set(http::field::set_cookie, TokenCookieValue(token_, port_));
            response.set(http::field::cache_control, "no-store");
            return Finish(request_, std::move(response), http::status::see_other, "", kPlainText);
        case Verdict::kNoToken:
            break;
    }
    response.set(http::field::cache_control, "no-store");
    return Finish(request_, std::move(response), http::status::forbidden, kForbiddenPage,
                  "text/html; charset=utf-8");
}

void Gate::SetPolicies(Answer* answer) const {
    // Only a document can be framed to catch a click or show the screen in
    // another site: each refuses it, but for the bare view asked with its token.
    const auto type = answer->response[http::field::content_type];
    if (std::string_view(type.data(), type.size()).substr(0, 9) == "text/html") {
        const bool framed_bare = bare_with_token_ && target_.path == "/" &&
                                 answer->response.result() == http::status::ok;
        // One policy: the answer's own, if any, and who may frame it.
        std::string policy(answer->response["Content-Security-Policy"]);
        policy += policy.empty() ? "" : "; ";
        policy += framed_bare ? "frame-ancestors *" : "frame-ancestors 'none'";
        answer->response.set("Content-Security-Policy", policy);
    }
    // Where a token is needed, no link may carry the address on.
    if (!token_.empty()) answer->response.set("Referrer-Policy", "no-referrer");
}

}  // namespace view
