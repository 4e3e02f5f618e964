/*
 * Refresh records the watch's current state in the history and rebuilds the served JSON and its
 * event message, each as a new immutable shared string. HoldSnapshot bundles those strings, the
 * token and a history copy, so that a request can be answered on another thread from a Snapshot
 * whose views stay valid. Broadcast, MakeRoom and CloseAll walk the weak maps of sessions and
 * streams, locking each entry and skipping those already gone. ConnectionCap derives the
 * connection limit from the descriptor limit.
 */
#include "view/http/shared_state.h"

#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "platform/programs/platform.h"
#include "view/history/history_json.h"
#include "view/http/event_stream.h"
#include "view/http/http_session.h"

namespace view {

std::string ScreenJson(const ScreenState& state, const std::string& page, Encoding encoding,
                       const DisplayOptions& display) {
    nlohmann::ordered_json json;
    json["rows"] = state.rows;
    json["version"] = state.version;
    json["found"] = state.found;
    json["page"] = page;
    std::string codes;
    AppendCodesJson(state.bytes, &codes);
    // The codes come back as JSON text and are parsed so that they nest as arrays rather than as
    // one quoted string.
    json["codes"] = nlohmann::ordered_json::parse(codes);
    json["display"] = {{"size", DisplaySizeName(display.size)},
                       {"encoding", EncodingName(encoding)},
                       {"theme", ThemeName(display.theme)}};
    // The replace handler turns invalid UTF-8 in a row into U+FFFD instead of throwing.
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string EventMessage(const std::string& name, const std::string& data) {
    std::string message = "event: " + name + "\n";
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = data.find('\n', start);
        // When end is npos, substr runs to the end of the data, so "a\nb" gives "data: a" and
        // "data: b", and data ending in '\n' gives a last empty "data: " line.
        message += "data: " + data.substr(start, end - start) + "\n";
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // The blank line ends the message for the client.
    return message + "\n";
}

SharedState::SharedState(boost::asio::io_context& io, PageWatch& watch, ServerLimits limits,
                         DisplayOptions display)
    : io(io),
      watch(watch),
      limits(limits),
      display(display),
      history(limits.history),
      pictures(io),
      keep_alive_timer(io),
      page_name(watch.page().u8string()) {
    // Calling Refresh here means screen_json and screen_event are set before any request or stream
    // can read them.
    Refresh();
}

void SharedState::Refresh() {
    const ScreenState& screen = watch.state();
    // A state of version 0 is never kept in the history.
    if (screen.version > 0) history.Add(screen.version, NowMs(), screen.bytes);
    // A new string replaces the old one rather than changing it, so snapshots and queued events
    // that still hold the old pointer keep a consistent copy.
    screen_json = std::make_shared<const std::string>(
        ScreenJson(watch.state(), page_name, watch.encoding(), display));
    screen_event = std::make_shared<const std::string>(EventMessage("screen", *screen_json));
}

std::shared_ptr<const HeldSnapshot> SharedState::HoldSnapshot() {
    // A copy stays current until a change is kept or an old one dropped,
    // each of which moves the first position or the count.
    if (!history_copy_ || history_copy_->first_position() != history.first_position() ||
        history_copy_->size() != history.size())
        history_copy_ = std::make_shared<const ScreenHistory>(history);
    auto held = std::make_shared<HeldSnapshot>();
    held->screen_json = screen_json;
    held->token = token;
    held->history = history_copy_;
    Snapshot& snapshot = held->snapshot;
    // These views point into held's own members, not into this object, so the Snapshot stays valid
    // for as long as held lives.
    snapshot.screen_json = *held->screen_json;
    snapshot.encoding = watch.encoding();
    snapshot.display = display;
    // At max_streams, /events is refused with 503.
    snapshot.streams_full = streams.size() >= limits.max_streams;
    snapshot.token = held->token;
    snapshot.history = held->history.get();
    snapshot.port = port;
    // The page path is captured by value, and the file is read only when the request is answered.
    snapshot.read_page = [page = watch.page()](std::string* bytes) {
        return platform::programs::ReadWholeFile(page, bytes);
    };
    return held;
}

void SharedState::Broadcast(const std::shared_ptr<const std::string>& message) {
    // Live streams are collected before any Push, so the walk over the map is over before any
    // stream is called.
    std::vector<std::shared_ptr<EventStream>> targets;
    for (const auto& entry : streams)
        if (auto stream = entry.second.lock()) targets.push_back(std::move(stream));
    for (const auto& stream : targets) stream->Push(message);
}

std::size_t ConnectionCap(std::size_t descriptors) {
    constexpr std::size_t kOwnDescriptors = 64;  // listener, poller, standard streams, page
    // Zero means no known limit, and the default cap applies.
    if (descriptors == 0) return ServerLimits{}.max_connections;
    // For example, 1024 descriptors give 1024 - 64 = 960, and 100 descriptors (no more than 128)
    // give 100 / 2 = 50.
    return descriptors > 2 * kOwnDescriptors ? descriptors - kOwnDescriptors : descriptors / 2;
}

bool SharedState::MakeRoom() {
    // Sessions and event streams count together against the one cap.
    if (sessions.size() + streams.size() < limits.max_connections) return true;
    std::shared_ptr<HttpSession> oldest;
    for (const auto& entry : sessions) {
        auto session = entry.second.lock();
        // Only sessions still waiting for a request qualify, and the lowest accept number is the
        // oldest.
        if (session && session->waiting() && (!oldest || session->number() < oldest->number()))
            oldest = std::move(session);
    }
    if (!oldest) return false;
    oldest->Close();
    return true;
}

void SharedState::CloseAll() {
    stopped = true;
    if (follow) follow->Stop();
    keep_alive_timer.cancel();
    pictures.Stop();
    // Answers on their way still come back, to connections closed by then.
    answers.stop();
    // Join waits until the answer threads are done before the connections are closed.
    answers.join();
    std::vector<std::shared_ptr<HttpSession>> open_sessions;
    for (const auto& entry : sessions)
        if (auto session = entry.second.lock()) open_sessions.push_back(std::move(session));
    std::vector<std::shared_ptr<EventStream>> open_streams;
    for (const auto& entry : streams)
        if (auto stream = entry.second.lock()) open_streams.push_back(std::move(stream));
    for (const auto& session : open_sessions) session->Close();
    for (const auto& stream : open_streams) stream->Close();
}

}  // namespace view
