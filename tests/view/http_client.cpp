/*
 * Sends HTTP requests to a loopback server with Boost.Beast on one shared io_context, and each
 * blocking wait drives that context by hand until its own handler has run or the stream's deadline
 * has fired. Request and RawRequest open a fresh connection per call, write the bytes and parse
 * one response into a Reply with lower-cased field names; a failed connect, write or read gives a
 * default Reply with status 0. EventClient keeps one /events connection and reads its header in
 * the constructor. Next, ReceivedWithin and ClosedWithin then read more of the body into that same
 * parser, and Next hands out events from the offset consumed_.
 */
#include "tests/view/http_client.h"

#include <boost/asio/write.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <cctype>
#include <limits>

namespace viewtest {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// Function-local static, made on first use and shared by every client in the test program; nothing
// runs it except the waits below.
net::io_context& SharedContext() {
    static net::io_context io;
    return io;
}

namespace {
constexpr std::chrono::seconds kReplyLimit{10};

std::string Lower(std::string text) {
    // std::tolower gets the char cast to unsigned char, since a negative char value is undefined
    // for it.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

tcp::endpoint Loopback(std::uint16_t port) { return {net::ip::make_address("127.0.0.1"), port}; }

// Runs the asynchronous operation that `start` begins for at most `limit`.
// Out of time, the stream is closed and the result is beast::error::timeout.
template <typename Start>
beast::error_code RunWithLimit(beast::tcp_stream& stream, std::chrono::steady_clock::duration limit,
                               Start start) {
    net::io_context& io = SharedContext();
    bool done = false;
    beast::error_code result;
    // The tcp_stream's own timer: on expiry it closes the socket and the pending operation
    // completes with beast::error::timeout.
    stream.expires_after(limit);
    // The handler writes to locals of this frame, so the loop below has to keep going until it has
    // fired.
    start([&](beast::error_code error, std::size_t) {
        result = error;
        done = true;
    });
    // A context that ran out of work in an earlier wait stays stopped, and run_one would then
    // return 0 at once; restart clears that.
    io.restart();
    // Runs one handler at a time and stops as soon as this operation's handler has run, or when
    // run_one reports no work left.
    while (!done && io.run_one() != 0) {
    }
    return result;
}

// The same wait as RunWithLimit, written out because async_connect's handler takes only an error,
// not an error and a size.
bool Connect(beast::tcp_stream& stream, std::uint16_t port) {
    net::io_context& io = SharedContext();
    bool done = false;
    beast::error_code result;
    stream.expires_after(kReplyLimit);
    stream.async_connect(Loopback(port), [&](beast::error_code error) {
        result = error;
        done = true;
    });
    io.restart();
    while (!done && io.run_one() != 0) {
    }
    return !result;
}

Reply ReadReply(beast::tcp_stream& stream, bool head) {
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // 1 << 20 is 1048576 bytes; a longer body makes the read fail, and the Reply comes back with
    // status 0.
    parser.body_limit(1 << 20);
    // A HEAD response carries Content-Length but no body; without skip the parser would wait for
    // those bytes until the 10 s limit.
    parser.skip(head);
    const beast::error_code error = RunWithLimit(
        stream, kReplyLimit, [&](auto done) { http::async_read(stream, buffer, parser, done); });
    Reply reply;
    if (error) return reply;
    const auto& response = parser.get();
    reply.status = response.result_int();
    for (const auto& field : response)
        reply.fields[Lower(std::string(field.name_string()))] = std::string(field.value());
    reply.body = response.body();
    return reply;
}

Reply Exchange(std::uint16_t port, const std::string& bytes, bool head) {
    beast::tcp_stream stream(SharedContext());
    if (!Connect(stream, port)) return {};
    const beast::error_code error = RunWithLimit(stream, kReplyLimit, [&](auto done) {
        net::async_write(stream, net::buffer(bytes), done);
    });
    if (error) return {};
    return ReadReply(stream, head);
}
}  // namespace

std::string Reply::Field(const std::string& name) const {
    const auto found = fields.find(Lower(name));
    return found == fields.end() ? "<none>" : found->second;
}

Reply Request(std::uint16_t port, const std::string& target, const std::string& method) {
    return Exchange(
        port, method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
        method == "HEAD");
}

Reply RawRequest(std::uint16_t port, const std::string& bytes) {
    return Exchange(port, bytes, false);
}

EventClient::EventClient(std::uint16_t port) : stream_(SharedContext()) {
    // No body cap, since an event stream's body keeps growing for as long as the connection lasts.
    parser_.body_limit(std::numeric_limits<std::uint64_t>::max());
    // On a failed connect status_ stays 0, so Next returns nullopt at once.
    if (!Connect(stream_, port)) return;
    const std::string request =
        "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n";
    beast::error_code error = RunWithLimit(stream_, kReplyLimit, [&](auto done) {
        net::async_write(stream_, net::buffer(request), done);
    });
    if (!error)
        error = RunWithLimit(stream_, kReplyLimit, [&](auto done) {
            // Only the header is read here; any body bytes that arrive with it stay in buffer_ for
            // the parser's later reads.
            http::async_read_header(stream_, buffer_, parser_, done);
        });
    if (!error) status_ = parser_.get().result_int();
}

std::optional<Event> EventClient::Next(std::chrono::milliseconds limit) {
    // Covers 0 from a failed setup and -1 after a read error as well as any non-200 answer.
    if (status_ != 200) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Events end at an empty line; comment lines (": ...") carry none.
        const std::string& body = parser_.get().body();
        // Example: a body of "event: a\ndata: x\n\n" gives end 16, a block of its first 17 bytes,
        // and consumed_ 18.
        const std::size_t end = body.find("\n\n", consumed_);
        if (end != std::string::npos) {
            // The block keeps its final '\n', so every line in it ends with one and the inner find
            // always returns a real position.
            const std::string block = body.substr(consumed_, end + 1 - consumed_);
            consumed_ = end + 2;
            Event event;
            std::size_t start = 0;
            while (start < block.size()) {
                const std::size_t line_end = block.find('\n', start);
                const std::string line = block.substr(start, line_end - start);
                start = line_end + 1;
                if (line.rfind("event: ", 0) == 0) event.name = line.substr(7);
                // Several data lines join with '\n' between them.
                if (line.rfind("data: ", 0) == 0)
                    event.data += (event.data.empty() ? "" : "\n") + line.substr(6);
            }
            // A block of comment lines alone yields no name and no data and is passed over.
            if (!event.name.empty() || !event.data.empty()) return event;
            continue;
        }
        // The time left is recomputed on each pass, so a series of small reads cannot run past
        // `limit` in total.
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::milliseconds(0)) return std::nullopt;
        const beast::error_code error = RunWithLimit(stream_, left, [&](auto done) {
            http::async_read_some(stream_, buffer_, parser_, done);
        });
        if (error) {
            // A timeout or end of stream marks the client failed, so every later Next returns
            // nullopt without reading.
            status_ = -1;
            return std::nullopt;
        }
    }
}

bool EventClient::ReceivedWithin(const std::function<bool(const std::string&)>& done,
                                 std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Checked before each read, so a condition already met returns true with no I/O.
    while (!done(Received())) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::milliseconds(0)) return false;
        const beast::error_code error = RunWithLimit(stream_, left, [&](auto done_reading) {
            http::async_read_some(stream_, buffer_, parser_, done_reading);
        });
        // A read error, end of stream included, ends the wait; the answer then rests on what
        // already arrived.
        if (error) return done(Received());
    }
    return true;
}

bool EventClient::ClosedWithin(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::milliseconds(0)) return false;
        const beast::error_code error = RunWithLimit(stream_, left, [&](auto done) {
            http::async_read_some(stream_, buffer_, parser_, done);
        });
        // Only running out of time means still open; end of stream, a reset or any other error
        // counts as closed.
        if (error == beast::error::timeout) return false;
        if (error) return true;
    }
}

}  // namespace viewtest
