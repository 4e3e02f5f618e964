/*
 * Settles the access token and the start lines once the server's endpoint is bound. StartToken
 * keeps a token from the options, or makes a fresh random one for a bind beyond loopback when none
 * was given and --no-token is absent. StartUrl and PrintStartLines build http URLs from
 * UrlAddresses, which turns a wildcard bind into the machine's own addresses. The token goes in
 * each URL's query as "?token=".
 */
#include "view/startup.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <vector>

#include "platform/programs/platform.h"

namespace view {

namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

constexpr std::size_t kTokenBytes = 16;  // 128 bits

std::string UrlHost(const net::ip::address& address) {
    return address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
}

// 128 bits from the system's generator as URL-safe base64 (22 characters).
bool NewToken(std::string* token) {
    // Sixteen bytes are 128 bits: 21 full six-bit characters use 126 of them, and the 2 left over
    // make a 22nd character without '=' padding.
    unsigned char bytes[kTokenBytes];
    if (!platform::programs::RandomBytes(bytes, sizeof bytes)) return false;
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    token->clear();
    unsigned bits = 0;
    int count = 0;
    for (const unsigned char byte : bytes) {
        // Only the low `count` bits are ever read, so bits pushed out at the top of `bits` do not
        // matter.
        bits = (bits << 8) | byte;
        count += 8;
        while (count >= 6) {
            count -= 6;
            token->push_back(kAlphabet[(bits >> count) & 63]);
        }
    }
    // The two leftover bits are shifted up and padded with zeros to fill one last six-bit
    // character.
    if (count > 0) token->push_back(kAlphabet[(bits << (6 - count)) & 63]);
    return true;
}

// The addresses a URL can name: the bound one, or for a wildcard address the
// machine's own of the same family, loopback left out. A computer without a
// network yet has none; the wildcard itself opens nothing, so its loopback
// stands in: it opens the view on this computer at least.
std::vector<net::ip::address> UrlAddresses(const net::ip::address& bound) {
    // A concrete bind address is the only one to offer.
    if (!bound.is_unspecified()) return {bound};
    std::vector<net::ip::address> addresses;
    for (const std::string& text : platform::programs::LocalAddresses()) {
        boost::system::error_code invalid;
        const net::ip::address address = net::ip::make_address(text, invalid);
        // Only the bound family is kept, so an IPv4 wildcard lists IPv4 addresses alone.
        if (invalid || IsLoopback(address) || address.is_v6() != bound.is_v6()) continue;
        if (address.is_v6() && address.to_v6().is_link_local()) continue;  // needs a zone
        if (std::find(addresses.begin(), addresses.end(), address) == addresses.end())
            addresses.push_back(address);
    }
    if (addresses.empty())
        addresses.push_back(bound.is_v6() ? net::ip::address(net::ip::address_v6::loopback())
                                          : net::ip::address(net::ip::address_v4::loopback()));
    return addresses;
}

std::string Url(const net::ip::address& address, unsigned short port, const std::string& token) {
    return "http://" + UrlHost(address) + ":" + std::to_string(port) + "/" +
           (token.empty() ? "" : "?token=" + token);
}

}  // namespace

bool IsLoopback(const net::ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6()).is_loopback();
    return address.is_loopback();
}

bool StartToken(const Options& options, const tcp::endpoint& bound, std::string* token) {
    *token = options.token;
    const bool beyond_loopback = !IsLoopback(bound.address());
    // NewToken runs only for a bind beyond loopback with no token and no --no-token; on loopback a
    // given token is still kept.
    return !beyond_loopback || !token->empty() || options.no_token || NewToken(token);
}

std::string StartUrl(const tcp::endpoint& bound, const std::string& token) {
    // front() always has an element, because UrlAddresses returns the bound address or at least
    // the loopback fallback.
    return Url(UrlAddresses(bound.address()).front(), bound.port(), token);
}

void PrintStartLines(const tcp::endpoint& bound, const std::string& token,
                     const std::filesystem::path& page) {
    const bool beyond_loopback = !IsLoopback(bound.address());
    const std::vector<net::ip::address> addresses = UrlAddresses(bound.address());
    for (const net::ip::address& address : addresses)
        std::printf("Lumivane view: %s (page: %s)\n", Url(address, bound.port(), token).c_str(),
                    page.u8string().c_str());
    // A loopback first address under a wildcard bind can only be the fallback, because real
    // loopback addresses were filtered out.
    if (bound.address().is_unspecified() && IsLoopback(addresses.front()))
        std::printf(
            "This computer has no network address now: the address above opens the view on "
            "this computer only.\n");
    if (beyond_loopback && token.empty())
        std::printf(
            "The view is visible to the network: anyone who can reach port %u of this machine "
            "can watch the screen and read the page.\n",
            static_cast<unsigned>(bound.port()));
    else if (beyond_loopback)
        std::printf(
            "The view is visible to the network, to those who open the address above or hold "
            "its token: keep it to yourself.\n");
    // Flushed so the start lines show at once even when stdout is a pipe and fully buffered.
    std::fflush(stdout);
}

}  // namespace view
