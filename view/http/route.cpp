#include "view/http/route.h"

#include <boost/beast/http/field.hpp>
#include <optional>
#include <string>
#include <utility>

#include "view/history/history_json.h"
#include "view/http/gate.h"
#include "view/http/home_screen.h"
#include "view/page/view_page.h"

namespace view {

namespace http = boost::beast::http;

namespace {
Answer ServeView(const Request& request, const Query&, const Snapshot&) {
    Response response;
    response.set("Content-Security-Policy",
                 "default-src 'none'; script-src 'unsafe-inline'; style-src "
                 "'unsafe-inline'; connect-src 'self'; img-src 'self' data:; manifest-src "
                 "'self'; media-src data:");
    response.set(http::field::cache_control, "no-cache");
    return Finish(request, std::move(response), http::status::ok, kViewPage,
                  "text/html; charset=utf-8");
}

Answer ServeScreen(const Request& request, const Query&, const Snapshot& snapshot) {
    Response response;
    response.set(http::field::cache_control, "no-store");
    return Finish(request, std::move(response), http::status::ok, std::string(snapshot.screen_json),
                  "application/json");
}

Answer ServePage(const Request& request, const Query&, const Snapshot& snapshot) {
    Response response;
    response.set(http::field::cache_control, "no-store");
    std::string bytes;
    if (!snapshot.read_page || !snapshot.read_page(&bytes))
        return Finish(request, std::move(response), http::status::not_found, "no page yet\n",
                      kPlainText);
    // A row holds whatever the host sent: no script in it may ever run, and
    // nothing it names is fetched, which would tell others who looks and when.
    // Its bytes are as the host wrote them, whatever the view reads them as.
    response.set("Content-Security-Policy",
                 "sandbox; default-src 'none'; style-src 'unsafe-inline'");
    return Finish(request, std::move(response), http::status::ok, std::move(bytes),
                  "text/html; charset=windows-1252");
}

// A picture's version=N: the kept screen in *kept, or the answer that refuses
// it (400 malformed, 404 no longer kept); no version: nullopt, *kept empty.
std::optional<Answer> KeptVersionAsked(const Request& request, const Query& query,
                                       const Snapshot& snapshot, std::optional<KeptScreen>* kept) {
    std::optional<std::uint64_t> version;
    std::string reason;
    if (!ParseVersionParameter(query, &version, &reason))
        return Finish(request, Response(), http::status::bad_request, reason + "\n", kPlainText);
    if (!version) return std::nullopt;
    if (snapshot.history) *kept = snapshot.history->Find(*version);
    if (!*kept)
        return Finish(request, Response(), http::status::not_found,
                      "version " + std::to_string(*version) + " is not kept\n", kPlainText);
    return std::nullopt;
}

// The picture is drawn later, off the I/O thread: the answer says how.
Answer ServePicture(const Request& request, const Query& query, const Snapshot& snapshot) {
    PictureOptions options;
    std::string reason;
    if (!ParsePictureQuery(query, PictureDefaults(snapshot.display, snapshot.encoding), &options,
                           &reason))
        return Finish(request, Response(), http::status::bad_request, reason + "\n", kPlainText);
    std::optional<KeptScreen> kept;
    if (auto refused = KeptVersionAsked(request, query, snapshot, &kept))
        return std::move(*refused);
    Response response;
    response.set(http::field::cache_control, "no-store");
    Answer answer = Finish(request, std::move(response), http::status::ok, "", "image/png");
    answer.picture = options;
    answer.picture_of = std::move(kept);
    return answer;
}

// The screens seen, from the kept history.
Answer ServeHistory(const Request& request, const Query& query, const Snapshot& snapshot) {
    HistoryQuery span;
    std::string reason;
    if (!ParseHistoryQuery(query, &span, &reason))
        return Finish(request, Response(), http::status::bad_request, reason + "\n", kPlainText);
    Response response;
    response.set(http::field::cache_control, "no-store");
    return Finish(request, std::move(response), http::status::ok,
                  snapshot.history ? HistoryJson(*snapshot.history, span)
                                   : HistoryJson(ScreenHistory(), span),
                  "application/json");
}

Answer ServeEvents(const Request& request, const Query&, const Snapshot& snapshot) {
    if (snapshot.streams_full) {
        Response response;
        response.set(http::field::retry_after, "5");
        Request closing = request;
        closing.keep_alive(false);
        return Finish(closing, std::move(response), http::status::service_unavailable,
                      "too many event streams\n", kPlainText);
    }
    Answer answer;
    Response& response = answer.response;
    response.result(http::status::ok);
    response.version(request.version());
    response.set(http::field::server, kServerName);
    response.set(http::field::content_type, "text/event-stream");
    response.set(http::field::cache_control, "no-store");
    response.set("X-Content-Type-Options", "nosniff");
    // An HTTP/1.0 client reads the stream to the connection's end; a newer
    // one gets it in chunks.
    const bool chunked = request.version() >= 11;
    response.keep_alive(chunked && request.keep_alive());
    response.chunked(chunked);
    answer.head = true;
    if (request.method() == http::verb::head) {
        // The header a stream starts with, and nothing more.
        answer.keep_alive = response.keep_alive();
        return answer;
    }
    answer.stream = true;
    return answer;
}

// The view's own address with the token, for a QR code a phone can open. Only
// a request that got past the token check comes here; without a token there
// is nothing to share. The host is the one this browser reached the view by.
Answer ServeShare(const Request& request, const Query&, const Snapshot& snapshot) {
    const auto host = request[http::field::host];
    const std::string_view name(host.data(), host.size());
    if (snapshot.token.empty() || name.empty() ||
        name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                               "0123456789.-:[]") != std::string_view::npos)
        return Finish(request, Response(), http::status::not_found, "not found\n", kPlainText);
    Response response;
    response.set(http::field::cache_control, "no-store");
    return Finish(
        request, std::move(response), http::status::ok,
        "{\"url\":\"http://" + std::string(name) + "/?token=" + std::string(snapshot.token) + "\"}",
        "application/json");
}

template <int side>
Answer ServeIconOf(const Request& request, const Query&, const Snapshot& snapshot) {
    return ServeIcon(request, snapshot, side);
}

struct Resource {
    std::string_view path;
    Answer (*serve)(const Request& request, const Query& query, const Snapshot& snapshot);
    std::string about;  // what it is, for --help
};

#define LUMIVANE_ICON_RESOURCE(side)              \
    {LUMIVANE_ICON_PATH(side), ServeIconOf<side>, \
     "the view's icon, " #side                    \
     " pixels square, for "                       \
     "a phone's home screen"},

const Resource kResources[] = {
    {"/", ServeView, "the live view"},
    {"/events", ServeEvents, "the screen as a stream of server-sent 'screen' events"},
    {"/screen.json", ServeScreen,
     "{\"rows\": [...4 texts], \"version\": N, \"found\": true|false, \"page\": \"<absolute "
     "path>\", \"codes\": [...4 rows of bytes], \"display\": {\"size\", \"encoding\", "
     "\"theme\"}}"},
    {"/screen.png", ServePicture,
     "the display's picture; ?size=, encoding=, theme=, scale=, version= (a kept change)"},
    {"/index.htm", ServePage,
     "the page file's bytes, unchanged (no script runs, nothing is fetched)"},
    {"/share.json", ServeShare,
     "{\"url\": the view's address with its token}, for the page's QR code; 404 where no token "
     "is needed"},
    {"/manifest.webmanifest", ServeManifest,
     "what a phone needs to put the view on its home screen as an app"},
    LUMIVANE_ICON_SIDES(LUMIVANE_ICON_RESOURCE, LUMIVANE_ICON_RESOURCE){
        "/history.json", ServeHistory,
        "the kept changes, oldest first: ?since=MS&until=MS&limit=N (ms since 1970; at most " +
            std::to_string(kMaxHistoryAnswer) +
            " an answer): {\"versions\": [{\"version\", \"time\", \"codes\"}...], \"more\": "
            "true|false}"},
};
#undef LUMIVANE_ICON_RESOURCE

// The resource at the request's path answers, to GET and HEAD alone.
Answer Dispatch(const Request& request, const RequestTarget& target, const Snapshot& snapshot) {
    for (const Resource& resource : kResources) {
        if (target.path != resource.path) continue;
        if (request.method() != http::verb::get && request.method() != http::verb::head) {
            Response response;
            response.set(http::field::allow, "GET, HEAD");
            return Finish(request, std::move(response), http::status::method_not_allowed,
                          "method not allowed\n", kPlainText);
        }
        return resource.serve(request, target.query, snapshot);
    }
    return Finish(request, Response(), http::status::not_found, "not found\n", kPlainText);
}
}  // namespace

Answer Route(const Request& request, const Snapshot& snapshot) {
    const Gate gate(request, snapshot.token, snapshot.port);
    std::optional<Answer> refused = gate.Refused();
    Answer answer = refused ? std::move(*refused) : Dispatch(request, gate.target(), snapshot);
    gate.SetPolicies(&answer);
    return answer;
}

std::vector<ServedPath> ServedPaths() {
    std::vector<ServedPath> paths;
    for (const Resource& resource : kResources) paths.push_back({resource.path, resource.about});
    return paths;
}

}  // namespace view
