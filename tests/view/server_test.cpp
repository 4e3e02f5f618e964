// The server on 127.0.0.1:0, watching the working directory of a freshly
// loaded driver module that the tests draw on, as the host would.
#include "view/http/server.h"

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/driver_session.h"
#include "tests/view/http_client.h"
#include "tests/view/server_fixture.h"

namespace fs = std::filesystem;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using nlohmann::json;
using viewtest::EventClient;
using viewtest::Reply;
using viewtest::Request;

namespace {

using namespace std::chrono_literals;

// Short waits so the tests run quickly; the limits themselves stay as shipped
// unless a test says otherwise.
view::ServerLimits TestLimits() {
    // Starts from the shipped limits and shortens only follow.poll_interval, so a page the driver
    // rewrites shows up on the server within about 10 ms instead of one full shipped interval.
    view::ServerLimits limits;
    limits.follow.poll_interval = 10ms;
    return limits;
}

// Each test loads a fresh driver session, points the server at that session's page file and then
// drives changes through the driver the way the host would. Results are read back over HTTP, or
// straight from the server's own thread for the stream count.
class ViewServer : public viewtest::ServerFixture {
protected:
    // The driver has to be initialised before anything draws or starts, because the page file
    // lives under its working directory. The expected version string comes back from the init call
    // itself.
    void SetUp() override {
        unsigned char flag = 0;
        ASSERT_EQ(driver_.CallInit(&flag), "Lumivane v0.1");
    }

    // Tests that need the page to exist before the server first looks at it, such as the index.htm
    // test, draw before calling Start.
    void Start(view::ServerLimits limits = TestLimits()) {
        StartServer(fs::absolute(PageFile()), limits);
    }

    // Writes `text` at column 1 of `row`, as the host does.
    void Draw(int row, const std::string& text) {
        // Column 1 is fixed, so a Draw replaces a row from its start. The assertion requires Write
        // to report 1, and a test stops at the first failed write.
        driver_.SetPosition(1, row);
        ASSERT_EQ(driver_.Write(text.c_str()), 1);
    }

    json Screen() {
        // This is one plain request with no retry. Callers that wait for a change poll through
        // ScreenShowingPage.
        const Reply reply = Request(port_, "/screen.json");
        EXPECT_EQ(reply.status, 200);
        // Parsing runs with exceptions off, so a bad body gives a discarded value instead of
        // throwing. Callers then reject that value through is_object.
        return json::parse(reply.body, nullptr, false);
    }

    // The rows of the page the driver wrote last, decoded.
    std::vector<std::string> PageRows() {
        std::vector<std::string> rows = testhost::PageRows(driver_.Page());
        for (std::string& row : rows) row = view::DecodeToUtf8(row, view::Encoding::kWindows1252);
        return rows;
    }

    // /screen.json once it shows these rows (by default the page's) and
    // `found` (null when it never does).
    json ScreenShowingPage(bool found = true, std::vector<std::string> rows = {}) {
        // An empty list means the rows of whatever page the driver wrote last, decoded from
        // Windows-1252 the same way the server decodes them.
        if (rows.empty()) rows = PageRows();
        // The server only notices a change when it polls the file, so this retries every 5 ms for
        // up to 5 s. It returns JSON null when the screen never matches, which callers test with
        // is_object or is_null.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < deadline) {
            json screen = Screen();
            if (screen.is_object() && screen["rows"] == rows && screen["found"] == found)
                return screen;
            std::this_thread::sleep_for(5ms);
        }
        return nullptr;
    }

    std::size_t StreamCount() {
        std::promise<std::size_t> count;
        // The count is read on the server's io_ thread. The future's get blocks the test thread
        // until that posted handler has run there, so the value is never read across threads.
        net::post(io_, [&] { count.set_value(server_->StreamCount()); });
        return count.get_future().get();
    }

    fs::path PageFile() const { return driver_.work_dir() / "logs" / "index.htm"; }

    testhost::DriverSession driver_;
};

TEST_F(ViewServer, ScreenJsonFollowsWrites) {
    Start();
    const json first = Screen();
    EXPECT_EQ(first["rows"], PageRows());
    // The driver wrote this first row during init, and the server reports it as version 1.
    EXPECT_EQ(PageRows()[0], "Quendalore Initialising");
    EXPECT_EQ(first["version"], 1);
    EXPECT_EQ(first["found"], true);
    EXPECT_EQ(first["page"], fs::absolute(PageFile()).u8string());

    int version = 1;
    // These texts carry Windows-1252 bytes 0xE9 and 0x80, quotes and a backslash. Each Draw raises
    // the version by one, so after the three texts the version is 4. Only a prefix of the row is
    // compared, because the shown row can run on past the drawn text.
    for (const char* text : {"Hello, <b>world</b>!", "caf\xe9 \x80 \"quoted\" \\ back",
                             "Hello again, with a longer text than before"}) {
        SCOPED_TRACE(text);
        Draw(1, text);
        const json screen = ScreenShowingPage();
        ASSERT_TRUE(screen.is_object());
        EXPECT_EQ(screen["version"], ++version);
        const std::string shown = screen["rows"][0];
        EXPECT_EQ(shown.rfind(view::DecodeToUtf8(text, view::Encoding::kWindows1252), 0), 0u);
    }

    // The page goes away: found turns false, the rows stay.
    const std::vector<std::string> last = PageRows();
    // Removing the page keeps the last rows and the version, here 4, and only turns found false.
    fs::remove(PageFile());
    const json gone = ScreenShowingPage(false, last);
    ASSERT_TRUE(gone.is_object());
    EXPECT_EQ(gone["version"], version);

    // The driver writes it again with the next change.
    Draw(2, "back");
    // The driver's next write puts the page back and counts as a change, so the version goes from
    // 4 to 5.
    const json back = ScreenShowingPage();
    ASSERT_TRUE(back.is_object());
    EXPECT_EQ(back["version"], version + 1);
}

TEST_F(ViewServer, EventStreamsGetEachChangeOnceInOrder) {
    Start();
    EventClient first(port_);
    EventClient second(port_);
    ASSERT_EQ(first.status(), 200);
    ASSERT_EQ(second.status(), 200);
    for (EventClient* client : {&first, &second}) {
        const auto event = client->Next();
        ASSERT_TRUE(event);
        EXPECT_EQ(event->name, "screen");
        EXPECT_EQ(json::parse(event->data)["version"], 1);
    }

    // Of the three draws per round, only the first changes row 3. The repeat is identical, and
    // "chan" matches the start of "change N". So each client gets exactly one event per round, and
    // its version runs from 2 up to 11.
    for (int change = 1; change <= 10; ++change) {
        const std::string text = "change " + std::to_string(change);
        Draw(3, text);
        // The same text once more, and a text inside what row 3 shows: no change.
        Draw(3, text);
        Draw(3, "chan");
        for (EventClient* client : {&first, &second}) {
            const auto event = client->Next();
            ASSERT_TRUE(event) << text;
            const json screen = json::parse(event->data);
            EXPECT_EQ(screen["rows"][2], text);
            EXPECT_EQ(screen["version"], 1 + change);
            EXPECT_EQ(screen["found"], true);
        }
    }

    // The page goes and comes back with the same rows: two events, one version.
    const std::string page = driver_.Page();
    // The page is removed and then rewritten with the same bytes. That gives two events, found
    // false and then found true, both at version 11, because only a change in the rows raises the
    // version.
    fs::remove(PageFile());
    auto gone = first.Next();
    ASSERT_TRUE(gone);
    EXPECT_EQ(json::parse(gone->data)["found"], false);
    EXPECT_EQ(json::parse(gone->data)["version"], 11);
    std::ofstream(PageFile(), std::ios::binary) << page;
    auto back = first.Next();
    ASSERT_TRUE(back);
    EXPECT_EQ(json::parse(back->data)["found"], true);
    EXPECT_EQ(json::parse(back->data)["version"], 11);
}

TEST_F(ViewServer, AnIdleStreamGetsKeepAliveComments) {
    view::ServerLimits limits = TestLimits();
    limits.keep_alive_interval = 50ms;
    Start(limits);
    EventClient client(port_);
    ASSERT_TRUE(client.Next());
    // Waits for two comments (20 s at most, which only a hung test takes);
    // no event comes meanwhile.
    const auto comments = [](const std::string& received) {
        // The header block ends in \r\n\r\n, which never contains "\n\n". So the first "\n\n" is
        // the end of the first event, and what follows is only keep-alive comments.
        return received.substr(received.find("\n\n") + 2);
    };
    const std::string comment = ": keep-alive\n\n";
    EXPECT_TRUE(client.ReceivedWithin(
        [&](const std::string& received) {
            return comments(received).size() >= 2 * comment.size();
        },
        20s));
    // A zero wait shows that nothing but comments came during that time.
    EXPECT_FALSE(client.Next(0ms));
    EXPECT_EQ(comments(client.Received()).substr(0, 2 * comment.size()), comment + comment);
}

TEST_F(ViewServer, IndexHtmIsThePageFileByteForByte) {
    // This draws before Start, so the page already holds markup and the raw bytes 0x80 and 0xFF
    // when it is first served.
    Draw(1, "<script>alert(1)</script> \x80\xff");
    Start();
    for (const char* method : {"GET", "HEAD"}) {
        SCOPED_TRACE(method);
        const Reply reply = Request(port_, "/index.htm", method);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.Field("Content-Security-Policy"),
                  "sandbox; default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'");
        EXPECT_EQ(reply.Field("Cache-Control"), "no-store");
        EXPECT_EQ(reply.Field("Content-Type"), "text/html; charset=windows-1252");
        EXPECT_EQ(reply.Field("Content-Length"), std::to_string(driver_.Page().size()));
        // HEAD gets the same Content-Length as GET but an empty body.
        EXPECT_EQ(reply.body, std::string(method) == "GET" ? driver_.Page() : "");
    }
    fs::remove(PageFile());
    EXPECT_EQ(Request(port_, "/index.htm").status, 404);
}

TEST_F(ViewServer, EveryPathGetsItsHeadersAndHeadTheSameWithoutBody) {
    Start();
    struct {
        const char* target;
        const char* content_type;
    } cases[] = {
        {"/", "text/html; charset=utf-8"},
        {"/screen.json", "application/json"},
        {"/screen.json?t=1", "application/json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const Reply get = Request(port_, c.target);
        const Reply head = Request(port_, c.target, "HEAD");
        EXPECT_EQ(get.status, 200);
        EXPECT_EQ(get.Field("Content-Type"), c.content_type);
        EXPECT_EQ(head.status, 200);
        // The whole field maps must match, Content-Length included, so HEAD describes exactly the
        // body that GET sends.
        EXPECT_EQ(head.fields, get.fields);
        EXPECT_EQ(head.body, "");
    }
    const Reply view = Request(port_, "/");
    // These are substring checks on the served view. It must open the event stream and write rows
    // through textContent, and the string innerHTML must not appear anywhere in it.
    EXPECT_NE(view.body.find("new EventSource(serverUrl(\"/events\"))"), std::string::npos);
    EXPECT_NE(view.body.find("textContent"), std::string::npos);
    EXPECT_EQ(view.body.find("innerHTML"), std::string::npos);

    // /events is checked with HEAD only, because a GET would stay open as a stream.
    const Reply events = Request(port_, "/events", "HEAD");
    EXPECT_EQ(events.status, 200);
    EXPECT_EQ(events.Field("Content-Type"), "text/event-stream");
    EXPECT_EQ(events.Field("Cache-Control"), "no-store");
}

TEST_F(ViewServer, OtherPathsMethodsAndMalformedRequestsAreRefused) {
    Start();
    const std::string big(9000, 'a');
    struct {
        const char* what;
        std::string request;
        int status;
        const char* allow;
    } cases[] = {
        {"the log by its name", "GET /logs/lumivane.log HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 404,
         ""},
        {"dot-dot", "GET /../logs/lumivane.log HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 404, ""},
        {"escaped dot-dot", "GET /%2e%2e/ HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 404, ""},
        {"escaped dot-dot to the log",
         "GET /%2e%2e/logs/lumivane.log HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 404, ""},
        {"the page below logs", "GET /logs/index.htm HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 404, ""},
        {"the page escaped", "GET /index%2ehtm HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 404, ""},
        {"the page with a slash", "GET /index.htm/ HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 404, ""},
        {"two slashes", "GET //index.htm HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 404, ""},
        {"absolute form, another name",
         "GET http://x/index.htm HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 421, ""},
        {"absolute form, the log",
         "GET http://127.0.0.1/logs/lumivane.log HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 404, ""},
        {"backslashes", "GET /..\\logs\\lumivane.log HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 404, ""},
        {"POST", "POST /screen.json HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\n\r\n{}",
         405, "GET, HEAD"},
        {"DELETE", "DELETE /index.htm HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 405, "GET, HEAD"},
        {"OPTIONS", "OPTIONS / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 405, "GET, HEAD"},
        {"POST elsewhere", "POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 404, ""},
        {"a long header", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Big: " + big + "\r\n\r\n", 431,
         ""},
        {"a long request line", "GET /" + big + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 431, ""},
        {"not HTTP", "HELLO THERE\r\n\r\n", 400, ""},
        {"no version", "GET /\r\n\r\n", 400, ""},
        {"a space in a field name", "GET / HTTP/1.1\r\nBad Field: 1\r\n\r\n", 400, ""},
        {"two lengths", "GET / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", 400,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Reply reply = viewtest::RawRequest(port_, c.request);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.Field("Allow"), *c.allow ? c.allow : "<none>");
        // "Quendalore" starts the page's first row, so no refusal may carry page content in its
        // body.
        EXPECT_EQ(reply.body.find("Quendalore"), std::string::npos);
    }
    // The server is none the worse for it.
    EXPECT_EQ(Request(port_, "/screen.json").status, 200);
}

TEST_F(ViewServer, AConnectionThatSendsNothingIsClosed) {
    view::ServerLimits limits = TestLimits();
    limits.request_timeout = 200ms;
    Start(limits);
    net::io_context io;
    tcp::socket idle(io);
    idle.connect({net::ip::make_address("127.0.0.1"), port_});
    const auto start = std::chrono::steady_clock::now();
    char byte;
    boost::system::error_code error;
    // With a 200 ms request timeout, the server should end this silent connection well within the
    // 5 s bound checked below.
    idle.read_some(net::buffer(&byte, 1), error);  // blocks until the server closes it
    EXPECT_EQ(error, net::error::eof);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // After the close, the server still answers other clients normally.
    EXPECT_EQ(Request(port_, "/screen.json").status, 200);
}

TEST_F(ViewServer, TheHundredAndFirstStreamGets503UntilOneCloses) {
    Start();
    std::vector<std::unique_ptr<EventClient>> clients;
    // All 100 streams are filled, and each one must get its first event before the next connects,
    // so the count is exact when the 101st asks.
    for (int i = 0; i < 100; ++i) {
        clients.push_back(std::make_unique<EventClient>(port_));
        ASSERT_EQ(clients.back()->status(), 200) << "stream " << i + 1;
        ASSERT_TRUE(clients.back()->Next());
    }
    EventClient refused(port_);
    EXPECT_EQ(refused.status(), 503);
    // The refusal only applies to streams, and plain requests are still answered.
    EXPECT_EQ(Request(port_, "/screen.json").status, 200);

    clients.pop_back();  // one client goes away
    // Closing the client reaches the server asynchronously, so this waits up to 500 × 5 ms = 2.5 s
    // for the count to drop.
    for (int i = 0; i < 500 && StreamCount() != 99; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(StreamCount(), 99u);
    EventClient welcome(port_);
    EXPECT_EQ(welcome.status(), 200);
    EXPECT_TRUE(welcome.Next());

    // Every stream still gets the next change.
    Draw(4, "all of you");
    for (auto& client : clients) {
        const auto event = client->Next();
        ASSERT_TRUE(event);
        EXPECT_EQ(json::parse(event->data)["rows"][3], "all of you");
    }
}

TEST_F(ViewServer, AClientThatStopsReadingIsDroppedWhileOthersKeepReceiving) {
    // A small socket buffer and queue, so it takes tens of changes, not
    // thousands, to fill them.
    view::ServerLimits limits = TestLimits();
    // The small send buffer and a queue of 16 let the stalled stream fill up after tens of changes
    // rather than thousands.
    limits.stream_send_buffer = 8192;
    limits.stream_queue_limit = 16;
    Start(limits);
    EventClient reader(port_);
    ASSERT_TRUE(reader.Next());

    // A client with a small receive window that asks for the stream and
    // never reads it.
    net::io_context io;
    tcp::socket stalled(io);
    stalled.open(tcp::v4());
    // A 1 KiB receive window stops the kernel from soaking up much of the stream on the client
    // side.
    stalled.set_option(net::socket_base::receive_buffer_size(1024));
    stalled.connect({net::ip::make_address("127.0.0.1"), port_});
    net::write(stalled,
               net::buffer(std::string("GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")));
    // This waits until both streams are registered, so the loop below starts with both being fed.
    for (int i = 0; i < 500 && StreamCount() != 2; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(StreamCount(), 2u);

    // Full rows make long events. Each change reaches the reader before the
    // next is drawn; the stalled client's share piles up until it is cut off.
    int change = 0;
    // The loop ends as soon as the server drops a stream, or after 1000 changes. Each text is cut
    // to 80 characters and cycles over rows 1 to 4.
    for (; change < 1000 && StreamCount() == 2; ++change) {
        const std::string text = "change " + std::to_string(change) + std::string(70, '#');
        Draw(1 + change % 4, text.substr(0, 80));
        const auto event = reader.Next();
        ASSERT_TRUE(event) << "change " << change;
        // The first draw here is change 0 on top of version 1, so change N must arrive as version
        // N + 2. The reader may not miss an event while the other stream is being dropped.
        ASSERT_EQ(json::parse(event->data)["version"], 2 + change);
    }
    EXPECT_EQ(StreamCount(), 1u) << "after " << change << " changes";
    std::printf("the stalled client was dropped after %d changes\n", change);

    // The reader goes on as before.
    Draw(1, "still here");
    const auto event = reader.Next();
    ASSERT_TRUE(event);
    EXPECT_EQ(json::parse(event->data)["rows"], PageRows());
    EXPECT_EQ(PageRows()[0].substr(0, 10), "still here");
}

TEST_F(ViewServer, ClientsThatVanishMidResponseDisturbNoOne) {
    Start();
    EventClient reader(port_);
    ASSERT_TRUE(reader.Next());

    // Clients that ask and reset the connection at once, before or while the
    // answer goes out: for the view, the page, and a stream.
    for (int round = 0; round < 10; ++round) {
        for (const char* target : {"/", "/index.htm", "/events", "/screen.json"}) {
            net::io_context io;
            tcp::socket gone(io);
            gone.connect({net::ip::make_address("127.0.0.1"), port_});
            const std::string request =
                std::string("GET ") + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
            net::write(gone, net::buffer(request));
            // A linger of zero makes close send a reset instead of a normal shutdown, while the
            // answer may still be going out.
            gone.set_option(net::socket_base::linger(true, 0));  // close with a reset
            gone.close();
        }
    }
    Draw(2, "after the resets");
    const auto event = reader.Next();
    ASSERT_TRUE(event);
    EXPECT_EQ(json::parse(event->data)["rows"], PageRows());
    EXPECT_EQ(Request(port_, "/screen.json").status, 200);
    // Each reset /events request may have registered a stream, so this waits up to 2.5 s for all
    // of them to be removed, leaving only the reader.
    for (int i = 0; i < 500 && StreamCount() != 1; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(StreamCount(), 1u);
}

TEST(ScreenJson, EscapesEveryRowAsJson) {
    view::ScreenState state;
    state.rows = {"\"quoted\" \\ back", "<b>&amp;</b>", "tab\there \x01", "caf\u00e9 \u20ac"};
    // These are the raw bytes behind those rows. In "codes" each byte becomes the character with
    // the same value, so 0xE9 gives é and 0x80 gives U+0080, while "rows" shows €.
    state.bytes = {"\"quoted\" \\ back", "<b>&amp;</b>", "tab\there \x01", "caf\xe9 \x80"};
    state.version = 7;
    state.found = true;
    // Without explicit options, the display reports 80x4, windows-1252 and green.
    EXPECT_EQ(view::ScreenJson(state, "/w/logs/index.htm"),
              "{\"rows\":[\"\\\"quoted\\\" \\\\ back\",\"<b>&amp;</b>\",\"tab\\there \\u0001\","
              "\"caf\u00e9 \u20ac\"],\"version\":7,\"found\":true,\"page\":\"/w/logs/index.htm\","
              "\"codes\":[\"\\\"quoted\\\" \\\\ back\",\"<b>&amp;</b>\",\"tab\\there \\u0001\","
              "\"caf\u00e9 \u0080\"],"
              "\"display\":{\"size\":\"80x4\",\"encoding\":\"windows-1252\",\"theme\":\"green\"}}");
}

// The bytes the host sent travel as "codes", one character per byte, so that
// the page can draw them from any ROM; the display names the view's options.
TEST(ScreenJson, CodesCarryEveryByteAndTheDisplayItsOptions) {
    view::ScreenState state;
    state.rows = {"25\u00b0C \u2588", "", "", ""};
    // The second row starts with a NUL byte, so its length is given explicitly. Codes must still
    // carry both of its bytes as U+0000 and U+0010.
    state.bytes = {
        "25\xdf"
        "C \xff",
        std::string("\x00\x10", 2), "", ""};
    state.version = 1;
    state.found = true;
    const json screen = json::parse(view::ScreenJson(state, "/p", view::Encoding::kHd44780A00,
                                                     {{20, 4}, view::Theme::kOled, 5}));
    EXPECT_EQ(screen["rows"][0], "25\u00b0C \u2588");
    EXPECT_EQ(screen["codes"], json({"25\u00df"
                                     "C \u00ff",
                                     std::string("\u0000\u0010", 2), "", ""}));
    // The display names only size, encoding and theme. The last option value, 5, does not appear
    // in it.
    EXPECT_EQ(screen["display"],
              json({{"size", "20x4"}, {"encoding", "hd44780-a00"}, {"theme", "oled"}}));
}

// /screen.png: the picture with the server's options, or a query's; a bad
// value gets 400 with its reason.
TEST_F(ViewServer, ScreenPngIsThePicture) {
    Start();
    Draw(1,
         "Temp 21\xdf"
         "C");
    // This waits until the server shows the new page, so the picture is drawn from the current
    // rows.
    ASSERT_FALSE(ScreenShowingPage().is_null());
    const Reply reply = Request(port_, "/screen.png?size=16x2&theme=amber&scale=2");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.fields.at("content-type"), "image/png");
    EXPECT_EQ(reply.fields.at("cache-control"), "no-store");
    view::PictureOptions options;
    options.size = {16, 2};
    options.theme = view::Theme::kAmber;
    options.scale = 2;
    const std::vector<std::string> page = testhost::PageRows(driver_.Page());
    // The expected picture is rendered from the page's raw bytes, not from rows decoded to UTF-8,
    // with the options the query named.
    EXPECT_EQ(reply.body, view::RenderPng({page[0], page[1], page[2], page[3]}, options));
    // A second request gives identical bytes, so rendering is deterministic for the same rows and
    // options.
    EXPECT_EQ(Request(port_, "/screen.png?size=16x2&theme=amber&scale=2").body, reply.body);

    const Reply refused = Request(port_, "/screen.png?size=16x5");
    EXPECT_EQ(refused.status, 400);
    // Five rows is outside 1 to 4, and the 400 body names the bad value and the allowed ranges.
    EXPECT_EQ(refused.body, "size '16x5': want COLSxROWS, columns 1-80 and rows 1-4\n");
}

TEST(EventMessage, OneDataLineForEachLine) {
    EXPECT_EQ(view::EventMessage("screen", "{\"a\":1}"), "event: screen\ndata: {\"a\":1}\n\n");
    // Each line of the data becomes its own data: field, and the message ends with a blank line.
    EXPECT_EQ(view::EventMessage("screen", "one\ntwo"), "event: screen\ndata: one\ndata: two\n\n");
}

}  // namespace
