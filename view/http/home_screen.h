// What a phone needs to put the view on its home screen as an app: the web
// app manifest and its icons, drawn in the view's theme.
#pragma once

#include <string>

#include "view/http/route.h"
#include "view/lcd/display_options.h"
#include "view/lcd/display_tables.h"

namespace view {

struct IconSize {
    int side;          // pixels
    const char* path;  // where the view serves it
};
#define LUMIVANE_ICON_SIZE(side) {side, LUMIVANE_ICON_PATH(side)},
constexpr IconSize kIconSizes[] = {LUMIVANE_ICON_SIDES(LUMIVANE_ICON_SIZE, LUMIVANE_ICON_SIZE)};
#undef LUMIVANE_ICON_SIZE

// The manifest. An app opened from a home screen starts at its start_url,
// token and all, as the printed address does: its browser may keep the
// cookies of the one it was added from apart. Only a token holder gets here,
// so the token goes to none other.
Answer ServeManifest(const Request& request, const Query& query, const Snapshot& snapshot);

// The icon of `side` pixels (one of kIconSizes) in the view's theme.
Answer ServeIcon(const Request& request, const Snapshot& snapshot, int side);

// Draws every icon of `theme`, which the view then serves without drawing:
// at start, before the first request. An icon not drawn yet is drawn when
// first asked for.
void DrawIcons(Theme theme);

}  // namespace view
