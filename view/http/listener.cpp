/*
 * Accepts connections for the view. Listen opens, binds and listens on an endpoint, and Accept
 * then loops on async_accept. Each accepted socket starts an HttpSession when SharedState makes
 * room for it. Close shuts the acceptor. The stopped flag and the connection cap live in the state
 * shared with the sessions.
 */
#include "view/http/listener.h"

#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <utility>

#include "platform/programs/platform.h"
#include "view/http/http_session.h"

namespace view {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using boost::system::error_code;

Listener::Listener(std::shared_ptr<SharedState> state)
    : state_(std::move(state)), acceptor_(state_->io) {}

bool Listener::Listen(const tcp::endpoint& endpoint, std::string* error) {
    // Each step runs only if every step before it succeeded; on the first failure its message goes
    // to `error` and the acceptor is closed.
    error_code failed;
    acceptor_.open(endpoint.protocol(), failed);
    // Address reuse is set only where the platform asks for it, and before bind, which it must
    // precede to take effect.
    if (!failed && platform::programs::kReuseListenAddress)
        acceptor_.set_option(net::socket_base::reuse_address(true), failed);
    if (!failed) acceptor_.bind(endpoint, failed);
    if (!failed) acceptor_.listen(net::socket_base::max_listen_connections, failed);
    if (failed) {
        *error = failed.message();
        error_code ignored;
        acceptor_.close(ignored);
        return false;
    }
    return true;
}

tcp::endpoint Listener::LocalEndpoint() const {
    error_code ignored;
    // Errors are ignored, so a closed or failed acceptor yields a default endpoint.
    return acceptor_.local_endpoint(ignored);
}

void Listener::Accept() {
    // The handler holds a shared pointer to the listener, keeping it alive while an accept is
    // pending.
    acceptor_.async_accept([self = shared_from_this()](error_code error, tcp::socket socket) {
        // Once stopped, the loop ends here, and any accepted socket closes as it goes out of
        // scope.
        if (self->state_->stopped) return;
        if (!error) {
            // At the cap, an idle connection goes; when none is idle, this one.
            if (self->state_->MakeRoom())
                std::make_shared<HttpSession>(self->state_, std::move(socket))->Run();
            // The next accept starts whether or not this connection got room; a refused socket
            // closes when the handler returns.
            return self->Accept();
        }
        // Out of descriptors, say: try again shortly rather than spin.
        auto retry =
            std::make_shared<net::steady_timer>(self->state_->io, std::chrono::milliseconds(100));
        retry->async_wait([self, retry](error_code) {
            if (!self->state_->stopped) self->Accept();
        });
    });
}

void Listener::Close() {
    // Closing cancels a pending accept, whose handler then runs with an error.
    error_code ignored;
    acceptor_.close(ignored);
}

}  // namespace view
