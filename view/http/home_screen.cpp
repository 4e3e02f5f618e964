/*
 * Serves the web app manifest and its PNG icons in the current theme. The icons live in a fixed
 * table with one slot per theme and size pair. The picture renderer fills each slot once, either
 * the first time that icon is asked for or when DrawIcons fills a whole theme ahead. After that
 * the same string is copied into each answer.
 */
#include "view/http/home_screen.h"

#include <array>
#include <boost/beast/http/field.hpp>
#include <cstddef>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <utility>

#include "view/lcd/lcd_picture.h"

namespace view {

namespace http = boost::beast::http;

namespace {
// Counts the themes at compile time: each entry of the theme list expands to +1 after the 0, so
// three themes give 0 +1 +1 +1 = 3.
#define LUMIVANE_THEME_ONE(id, name, backlight, lit, unlit) +1
constexpr std::size_t kThemeCount = 0 LUMIVANE_THEMES(LUMIVANE_THEME_ONE);
#undef LUMIVANE_THEME_ONE
constexpr std::size_t kIconCount = kThemeCount * std::size(kIconSizes);

// The loop finds the size's index in kIconSizes. A side not in the table stops at the last index
// instead of running past it. With two sizes, a side matching the second gives slot 1, and theme 2
// gives 2 * 2 + 1 = 5.
std::size_t IconSlot(Theme theme, int side) {
    std::size_t slot = 0;
    while (slot + 1 < std::size(kIconSizes) && kIconSizes[slot].side != side) ++slot;
    return static_cast<std::size_t>(theme) * std::size(kIconSizes) + slot;
}

// The icons are drawn by the renderer of /screen.png, not at build time: the
// Windows program is cross-built, and its build cannot run a tool of its own
// to draw them. Each is drawn once; an answer is a copy.
const std::string& Icon(Theme theme, int side) {
    // call_once lets one thread draw a slot even when several answer threads ask at once; the
    // others wait, then read the filled string.
    static std::array<std::once_flag, kIconCount> drawn;
    static std::array<std::string, kIconCount> icons;
    const std::size_t slot = IconSlot(theme, side);
    std::call_once(drawn[slot], [&] { icons[slot] = RenderIconPng(theme, side); });
    return icons[slot];
}
}  // namespace

Answer ServeManifest(const Request& request, const Query&, const Snapshot& snapshot) {
    const ThemeColours colours = ThemeCssColours(snapshot.display.theme);
    std::string start = "/?kiosk=1";
    // The token rides in the start URL so the app opened from a home screen carries it; with no
    // token the start is just /?kiosk=1.
    if (!snapshot.token.empty()) start += "&token=" + std::string(snapshot.token);
    nlohmann::json icons = nlohmann::json::array();
    // One entry per size, so a side of 192 gives sizes "192x192".
    for (const IconSize& icon : kIconSizes)
        icons.push_back({{"src", icon.path},
                         {"sizes", std::to_string(icon.side) + "x" + std::to_string(icon.side)},
                         {"type", "image/png"}});
    const nlohmann::json manifest = {
        {"name", "Lumivane view"},
        {"short_name", "Lumivane"},
        {"id", "/"},
        {"start_url", start},
        {"scope", "/"},
        {"display", "fullscreen"},
        {"orientation", "landscape"},
        {"theme_color", colours.backlight},
        {"background_color", colours.bezel},
        {"icons", icons},
    };
    Response response;
    // Not stored, as it may hold the token and follows the theme of the moment.
    response.set(http::field::cache_control, "no-store");
    return Finish(request, std::move(response), http::status::ok, manifest.dump(),
                  "application/manifest+json");
}

Answer ServeIcon(const Request& request, const Snapshot& snapshot, int side) {
    Response response;
    // The browser must check again, since the icon follows the theme in the snapshot.
    response.set(http::field::cache_control, "no-cache");
    return Finish(request, std::move(response), http::status::ok,
                  Icon(snapshot.display.theme, side), "image/png");
}

void DrawIcons(Theme theme) {
    // The result is discarded: the call is made only to fill the slot.
    for (const IconSize& icon : kIconSizes) Icon(theme, icon.side);
}

}  // namespace view
