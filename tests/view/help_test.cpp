// --help against the route table: it names every path the view serves, in the
// table's order, and each path it names is one the view answers.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "view/http/route.h"
#include "view/http/token.h"
#include "view/options.h"

namespace view {
namespace {

namespace http = boost::beast::http;

// The paths the help lists: its lines that start with two spaces and a '/'.
std::vector<std::string> HelpPaths() {
    std::vector<std::string> paths;
    std::istringstream lines(HelpText());
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("  /", 0) == 0) paths.push_back(line.substr(2, line.find(' ', 2) - 2));
    return paths;
}

TEST(Help, ListsEveryPathTheViewServesAndNoOther) {
    std::vector<std::string> served;
    for (const ServedPath& path : ServedPaths()) served.emplace_back(path.path);
    EXPECT_EQ(HelpPaths(), served);

    // Each is answered, to a token holder with a page to serve.
    Snapshot snapshot;
    snapshot.token = "Tk9uZS1vZi15b3VyLWJpeg";
    snapshot.port = 8080;
    snapshot.read_page = [](std::string* bytes) {
        *bytes = "<html></html>\n";
        return true;
    };
    for (const std::string& path : HelpPaths()) {
        Request request(http::verb::get, path, 11);
        request.set(http::field::host, "127.0.0.1:8080");
        request.set(http::field::cookie, TokenCookieName(8080) + "=" + std::string(snapshot.token));
        EXPECT_EQ(Route(request, snapshot).response.result(), http::status::ok) << path;
    }
}

}  // namespace
}  // namespace view
