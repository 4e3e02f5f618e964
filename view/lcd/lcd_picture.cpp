#include "view/lcd/lcd_picture.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "view/lcd/png_writer.h"

namespace view {

namespace {
struct Palette {
    Rgb backlight;
    Rgb dot_on;
    Rgb dot_off;
};

constexpr int HexDigit(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }
constexpr std::uint8_t HexByte(const char* two) {
    return static_cast<std::uint8_t>(HexDigit(two[0]) * 16 + HexDigit(two[1]));
}
// "#rrggbb", as the page takes it too.
constexpr Rgb ColourOf(const char* hex) {
    return {HexByte(hex + 1), HexByte(hex + 3), HexByte(hex + 5)};
}

struct ThemePalette {
    Theme theme;
    Palette palette;
};
#define ENTRY(id, name, backlight, lit, unlit) \
    {Theme::id, {ColourOf(backlight), ColourOf(lit), ColourOf(unlit)}},
constexpr ThemePalette kPalettes[] = {LUMIVANE_THEMES(ENTRY)};
#undef ENTRY

// The bezel around the backlight, whatever the theme.
constexpr Rgb kBezel = ColourOf(LUMIVANE_BEZEL_COLOUR);

Palette PaletteOf(Theme theme) {
    for (const ThemePalette& entry : kPalettes)
        if (entry.theme == theme) return entry.palette;
    return kPalettes[0].palette;
}

// The panel's parts in quarters of a dot.
struct PanelQuarters {
#define PART(name, quarters) int name = quarters;
    LUMIVANE_PANEL_GEOMETRY(PART)
#undef PART
};
constexpr PanelQuarters kPanel{};

// A part of `quarters` quarters of a dot in pixels, rounded up.
constexpr int Pixels(int quarters, int scale) { return (quarters * scale + 3) / 4; }

// The panel's geometry in pixels, all from the dot size so that every scale
// looks alike: a gap between dots, a wider one between characters, a margin
// of backlight and the bezel around it.
struct Geometry {
    int dot, dot_gap, char_gap, margin, bezel;
    int char_width() const { return 5 * dot + 4 * dot_gap; }
    int char_height() const { return 8 * dot + 7 * dot_gap; }
};

Geometry GeometryOf(int scale) {
    const int dot = Pixels(kPanel.dot, scale);
    const int dot_gap = Pixels(kPanel.gap, scale);
    return {dot, dot_gap, dot + dot_gap, Pixels(kPanel.margin, scale), Pixels(kPanel.bezel, scale)};
}

// The picture's colours as indices of its palette.
enum Colour : std::uint8_t { kBezelColour, kBacklightColour, kDotOnColour, kDotOffColour };

std::array<Rgb, 4> PngPalette(Theme theme) {
    const Palette palette = PaletteOf(theme);
    return {kBezel, palette.backlight, palette.dot_on, palette.dot_off};
}

// Each character's cell, drawn once for the picture when it first appears
// and then copied wherever the character stands.
class CellSprites {
public:
    CellSprites(const PictureOptions& options)
        : options_(options), geometry_(GeometryOf(options.scale)) {}
    int width() const { return geometry_.char_width(); }
    int height() const { return geometry_.char_height(); }
    const IndexedPicture& Of(std::uint8_t code) {
        if (!drawn_[code]) drawn_[code].emplace(Draw(code));
        return *drawn_[code];
    }

private:
    IndexedPicture Draw(std::uint8_t code) const {
        const Geometry& g = geometry_;
        IndexedPicture cell(width(), height(), kBacklightColour);
        if (IsUserDefined(code)) {  // no glyph here: its outline
            cell.Fill(0, 0, width(), 1, kDotOffColour);
            cell.Fill(0, height() - 1, width(), 1, kDotOffColour);
            cell.Fill(0, 0, 1, height(), kDotOffColour);
            cell.Fill(width() - 1, 0, 1, height(), kDotOffColour);
            return cell;
        }
        const unsigned char* glyph = Glyph(options_.rom, code);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 5; ++x)
                cell.Fill(x * (g.dot + g.dot_gap), y * (g.dot + g.dot_gap), g.dot, g.dot,
                          (glyph[y] >> (4 - x)) & 1 ? kDotOnColour : kDotOffColour);
        return cell;
    }

    const PictureOptions& options_;
    const Geometry geometry_;
    std::array<std::optional<IndexedPicture>, 256> drawn_;
};

// The panel within its bezel, its top-left corner at (left, top) of `picture`.
void DrawPanel(IndexedPicture* picture, int left, int top, const Rows& bytes,
               const PictureOptions& options) {
    const Geometry g = GeometryOf(options.scale);
    const int width = PictureWidth(options);
    const int height = PictureHeight(options);
    picture->Fill(left, top, width, height, kBezelColour);
    picture->Fill(left + g.bezel, top + g.bezel, width - 2 * g.bezel, height - 2 * g.bezel,
                  kBacklightColour);
    CellSprites sprites(options);
    for (int row = 0; row < options.size.rows; ++row) {
        const std::string& text = bytes[row];
        for (int column = 0; column < options.size.columns; ++column) {
            const auto code = static_cast<std::uint8_t>(
                static_cast<std::size_t>(column) < text.size() ? text[column] : ' ');
            const IndexedPicture& cell = sprites.Of(code);
            const DotBox corner = DotAt(options, row, column, 0, 0);
            for (int y = 0; y < cell.height(); ++y)
                std::memcpy(picture->Row(top + corner.y + y) + left + corner.x, cell.Row(y),
                            static_cast<std::size_t>(cell.width()));
        }
    }
}
}  // namespace

DotBox DotAt(const PictureOptions& options, int row, int column, int dot_x, int dot_y) {
    const Geometry g = GeometryOf(options.scale);
    const int left = g.bezel + g.margin + column * (g.char_width() + g.char_gap);
    const int top = g.bezel + g.margin + row * (g.char_height() + g.char_gap);
    return {left + dot_x * (g.dot + g.dot_gap), top + dot_y * (g.dot + g.dot_gap), g.dot};
}

int PictureWidth(const PictureOptions& options) {
    const Geometry g = GeometryOf(options.scale);
    const int columns = options.size.columns;
    return 2 * (g.bezel + g.margin) + columns * g.char_width() + (columns - 1) * g.char_gap;
}

int PictureHeight(const PictureOptions& options) {
    const Geometry g = GeometryOf(options.scale);
    const int rows = options.size.rows;
    return 2 * (g.bezel + g.margin) + rows * g.char_height() + (rows - 1) * g.char_gap;
}

std::uint64_t PicturePixels(const PictureOptions& options) {
    return static_cast<std::uint64_t>(PictureWidth(options)) *
           static_cast<std::uint64_t>(PictureHeight(options));
}

PictureOptions LargestPicture() {
    PictureOptions largest;
    largest.size = {kMaxColumns, kRowCount};
    largest.scale = kBudgetScale;
    return largest;
}

std::uint64_t PixelBudget() { return PicturePixels(LargestPicture()); }

bool WithinPixelBudget(const PictureOptions& options, std::string* reason) {
    if (PicturePixels(options) <= PixelBudget()) return true;
    const PictureOptions largest = LargestPicture();
    *reason = "size " + DisplaySizeName(options.size) + " at scale " +
              std::to_string(options.scale) + ": " + std::to_string(PictureWidth(options)) + "x" +
              std::to_string(PictureHeight(options)) + " pixels, over the budget of " +
              std::to_string(PixelBudget()) + " (" + DisplaySizeName(largest.size) + " at scale " +
              std::to_string(largest.scale) + ")";
    return false;
}

std::string RenderPng(const Rows& bytes, const PictureOptions& options) {
    IndexedPicture picture(PictureWidth(options), PictureHeight(options), kBezelColour);
    DrawPanel(&picture, 0, 0, bytes, options);
    return EncodeIndexedPng(picture, PngPalette(options.theme));
}

std::string RenderIconPng(Theme theme, int side) {
    PictureOptions options;
    options.size = {2, 1};
    options.theme = theme;
    // The largest whole dot size that fits: the picture grows with it.
    for (options.scale = 1;;) {
        PictureOptions larger = options;
        ++larger.scale;
        if (PictureWidth(larger) > side || PictureHeight(larger) > side) break;
        options = larger;
    }
    IndexedPicture picture(side, side, kBezelColour);
    DrawPanel(&picture, (side - PictureWidth(options)) / 2, (side - PictureHeight(options)) / 2,
              {"LV", "", "", ""}, options);
    return EncodeIndexedPng(picture, PngPalette(theme));
}

ThemeColours ThemeCssColours(Theme theme) {
    struct Backlight {
        Theme theme;
        const char* css;
    };
#define ENTRY(id, name, backlight, lit, unlit) {Theme::id, backlight},
    constexpr Backlight kBacklights[] = {LUMIVANE_THEMES(ENTRY)};
#undef ENTRY
    for (const Backlight& entry : kBacklights)
        if (entry.theme == theme) return {entry.css, LUMIVANE_BEZEL_COLOUR};
    return {kBacklights[0].css, LUMIVANE_BEZEL_COLOUR};
}

}  // namespace view
