// What the view answers to a request, as a response and what the connection
// does after it, and the answers made the same way everywhere.
#pragma once

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>
#include <optional>
#include <string>

#include "view/history/screen_history.h"
#include "view/lcd/display_options.h"

namespace view {

using Request = boost::beast::http::request<boost::beast::http::string_body>;
using Response = boost::beast::http::response<boost::beast::http::string_body>;

struct Answer {
    Response response;
    bool head = false;        // send the response's header only (HEAD, or a stream's start)
    bool keep_alive = false;  // read the next request after it; otherwise linger and close
    bool stream = false;      // the header starts an event stream, which takes the connection
    // The body is the screen's picture with these options, drawn off the I/O
    // thread before the response goes out.
    std::optional<PictureOptions> picture;
    // The picture is of this kept version rather than of the screen now.
    std::optional<KeptScreen> picture_of;
};

constexpr char kServerName[] = "lumivane-view";
constexpr char kPlainText[] = "text/plain; charset=utf-8";

// Finishes `response`, its own fields already set: the fields every answer
// carries, then the body and its length. A refusal (400 and up) ends the
// connection.
Answer Finish(const Request& request, Response response, boost::beast::http::status status,
              std::string body, const std::string& content_type);

// The answer to a picture request while too many pictures wait to be drawn.
Answer PicturesBusy(const Request& request);

// The answer to bytes that are not a request the view takes (malformed, a
// header or body too large): `status` and the end of the connection.
Answer Refusal(boost::beast::http::status status);

}  // namespace view
