/*
 * Builds every answer the same way: Finish puts the shared fields, keep-alive and body length on a
 * response, and the other two call it with their own status and body.
 */
#include "view/http/answer.h"

#include <boost/beast/http/field.hpp>
#include <utility>

namespace view {

namespace http = boost::beast::http;

Answer Finish(const Request& request, Response response, http::status status, std::string body,
              const std::string& content_type) {
    response.result(status);
    response.version(request.version());
    response.set(http::field::server, kServerName);
    response.set(http::field::content_type, content_type);
    response.set("X-Content-Type-Options", "nosniff");
    // Keep-alive holds only when the client asked for it and the status is below 400, so a 503
    // from PicturesBusy, for one, ends the connection.
    response.keep_alive(request.keep_alive() && static_cast<int>(status) < 400);
    response.body() = std::move(body);
    response.prepare_payload();
    Answer answer;
    answer.keep_alive = response.keep_alive();
    answer.response = std::move(response);
    // For HEAD the Content-Length set above still counts the whole body, but only the header goes
    // out.
    answer.head = request.method() == http::verb::head;
    return answer;
}

Answer PicturesBusy(const Request& request) {
    Response response;
    response.set(http::field::retry_after, "1");
    return Finish(request, std::move(response), http::status::service_unavailable,
                  "too many pictures at once\n", kPlainText);
}

Answer Refusal(http::status status) {
    // No request was parsed here, so an HTTP/1.1 one without keep-alive is built: Finish then
    // answers in 1.1, ends the connection and, as its method is not HEAD, sends the body.
    Request request;
    request.version(11);
    request.keep_alive(false);
    return Finish(request, Response(), status, std::string(http::obsolete_reason(status)) + "\n",
                  kPlainText);
}

}  // namespace view
