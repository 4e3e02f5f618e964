// Who may see what, decided once for each request before anything is served:
// the name the request reached the view by, the token it carries, and whether
// the page it asks for may be framed by another site.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "view/http/answer.h"
#include "view/http/query.h"

namespace view {

class Gate {
public:
    // `token`: what every request must carry, empty when none is needed;
    // `port`: where the view listens, which names the token's cookie. The
    // gate reads `request` and the token where they are: both outlive it.
    Gate(const Request& request, std::string_view token, unsigned short port);
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    // What the request asks for: its path and query, an absolute target's too.
    const RequestTarget& target() const { return target_; }

    // The answer that turns the request away (400 no Host, 421 a name not
    // this computer's, 403 no token) or moves the token from its URL into a
    // cookie (303); nullopt when it is let in.
    std::optional<Answer> Refused() const;

    // Says on `answer` who may frame it and whether a link may carry its
    // address on.
    void SetPolicies(Answer* answer) const;

private:
    enum class Verdict { kIn, kNoHost, kNotThisComputer, kTokenToCookie, kNoToken };

    Verdict Decide(const Request& request);

    const Request& request_;
    const std::string_view token_;
    const unsigned short port_;
    std::string absolute_;  // an absolute-form target's path and query, which target_ reads
    RequestTarget target_;
    // A bare view for a stream or a dashboard, framed by another site, gets
    // no cookie: it carries the token in each of its URLs, bare=1 beside it,
    // and is answered as it asked, with no turn through a cookie.
    bool bare_with_token_ = false;
    Verdict verdict_ = Verdict::kIn;
};

}  // namespace view
