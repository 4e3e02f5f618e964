// What the view answers to one whole request, decided without a socket: the
// response, and whether the connection goes on or turns into an event stream.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "view/history/screen_history.h"
#include "view/http/answer.h"
#include "view/http/query.h"
#include "view/lcd/display_options.h"
#include "view/lcd/encodings.h"

namespace view {

// Reads the page file's bytes; false when there is no page to serve.
using PageReader = std::function<bool(std::string* bytes)>;

// What a request may be answered from, as it stands at the moment it came.
struct Snapshot {
    std::string_view screen_json;                // the screen as /screen.json serves it
    Encoding encoding = Encoding::kWindows1252;  // how the page's bytes are read
    DisplayOptions display;                      // the view's own size, theme and scale
    bool streams_full = false;                   // no room for another event stream
    PageReader read_page;                        // the page file, for /index.htm
    std::string_view token;                  // what every request must carry; empty: none needed
    const ScreenHistory* history = nullptr;  // the screens kept; none: nothing kept
    unsigned short port = 0;  // where the view listens, which names its token's cookie
};

// The answer to a whole request. Only a fixed set of names is ever served:
// nothing in a path is looked up on disk. The gate (gate.h) lets the request
// in or answers it first: with a token, a request without it gets 403, and
// one with it in its URL a cookie and the URL without it.
Answer Route(const Request& request, const Snapshot& snapshot);

// A path the view serves, and what it is, as --help tells of it.
struct ServedPath {
    std::string_view path;
    std::string about;
};
// Every path the view serves, in the order of its route table.
std::vector<ServedPath> ServedPaths();

}  // namespace view
