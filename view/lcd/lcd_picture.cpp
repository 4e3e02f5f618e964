/*
 * Draws the panel as a two-bit indexed PNG. Each theme's colours come from LUMIVANE_THEMES, and
 * the panel's parts come from its quarter-dot geometry, rounded up to whole pixels at the chosen
 * scale. PanelRows produces one pixel row at a time for EncodeIndexedPng and copies each
 * character's cell from CellSprites, which draws any code the first time it is asked for. DotAt,
 * PictureWidth and PictureHeight share that geometry, so the drawn picture, its size and the pixel
 * budget all agree. The same row drawer makes the home-screen icons, centring a small panel in a
 * square.
 */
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

// Expects digits and lowercase a to f, as the theme table writes them.
constexpr int HexDigit(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }
constexpr std::uint8_t HexByte(const char* two) {
    return static_cast<std::uint8_t>(HexDigit(two[0]) * 16 + HexDigit(two[1]));
}
// "#rrggbb", as the page takes it too.
constexpr Rgb ColourOf(const char* hex) {
    // Skips the '#' and reads three pairs of hex digits.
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
    // A theme missing from the table gets the default palette.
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
    // Five dots with four gaps between them; the height works the same way with eight dots and
    // seven gaps.
    int char_width() const { return 5 * dot + 4 * dot_gap; }
    int char_height() const { return 8 * dot + 7 * dot_gap; }
};

// Two characters stand a dot and a gap apart, so char_gap is dot plus dot_gap. At scale 3 this
// gives dot 3, dot_gap 1, char_gap 4, margin 9 and bezel 12, so a cell is 19 by 31 pixels.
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
    // Keeps a reference to options, so the options must outlive the sprites.
    CellSprites(const PictureOptions& options)
        : options_(options), geometry_(GeometryOf(options.scale)) {}
    int width() const { return geometry_.char_width(); }
    int height() const { return geometry_.char_height(); }
    // Draws a code only the first time it is asked for; the 256 slots cover every byte value.
    const IndexedPicture& Of(std::uint8_t code) {
        if (!drawn_[code]) drawn_[code].emplace(Draw(code));
        return *drawn_[code];
    }

private:
    IndexedPicture Draw(std::uint8_t code) const {
        const Geometry& g = geometry_;
        IndexedPicture cell(width(), height(), kBacklightColour);
        // A code for a user-defined character has no glyph to show, so the cell gets a one-pixel
        // outline in the unlit colour.
        if (IsUserDefined(code)) {  // no glyph here: its outline
            cell.Fill(0, 0, width(), 1, kDotOffColour);
            cell.Fill(0, height() - 1, width(), 1, kDotOffColour);
            cell.Fill(0, 0, 1, height(), kDotOffColour);
            cell.Fill(width() - 1, 0, 1, height(), kDotOffColour);
            return cell;
        }
        const unsigned char* glyph = Glyph(options_.rom, code);
        // Bit 4 of each glyph row is the leftmost dot. Each dot is placed at a multiple of dot
        // plus dot_gap, and the gaps keep the backlight colour.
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

// The panel within its bezel, a row at a time, at (left, top) of a picture of
// `width` pixels filled with the bezel's colour.
class PanelRows {
public:
    // panel_width_ and panel_height_ are the whole panel including its bezel; left_ and top_ place
    // the panel inside a wider picture, as for an icon.
    PanelRows(const Rows& bytes, const PictureOptions& options, int left, int top, int width)
        : bytes_(bytes),
          options_(options),
          geometry_(GeometryOf(options.scale)),
          sprites_(options),
          left_(left),
          top_(top),
          width_(width),
          panel_width_(PictureWidth(options)),
          panel_height_(PictureHeight(options)) {}

    void Draw(int y, std::uint8_t* row) {
        // The whole row starts as bezel, so rows above and below the panel, and the sides of a
        // centred icon, stay bezel.
        std::memset(row, kBezelColour, static_cast<std::size_t>(width_));
        const Geometry& g = geometry_;
        const int panel_y = y - top_;
        // Rows in the top or bottom bezel keep only the bezel; the other rows get backlight
        // between the side bezels.
        if (panel_y < g.bezel || panel_y >= panel_height_ - g.bezel) return;
        std::memset(row + left_ + g.bezel, kBacklightColour,
                    static_cast<std::size_t>(panel_width_ - 2 * g.bezel));
        const int cells_y = panel_y - g.bezel - g.margin;
        const int pitch = g.char_height() + g.char_gap;
        if (cells_y < 0 || cells_y / pitch >= options_.size.rows ||
            cells_y % pitch >= g.char_height())
            return;
        const int char_row = cells_y / pitch;
        const std::string& text = bytes_[char_row];
        for (int column = 0; column < options_.size.columns; ++column) {
            const auto code = static_cast<std::uint8_t>(
                static_cast<std::size_t>(column) < text.size() ? text[column] : ' ');
            const IndexedPicture& cell = sprites_.Of(code);
            // The cell's top-left corner relative to the panel, shifted by left_ when it is
            // copied.
            const DotBox corner = DotAt(options_, char_row, column, 0, 0);
            std::memcpy(row + left_ + corner.x, cell.Row(cells_y % pitch),
                        static_cast<std::size_t>(cell.width()));
        }
    }

private:
    const Rows& bytes_;
    const PictureOptions& options_;
    const Geometry geometry_;
    CellSprites sprites_;
    const int left_, top_, width_;
    const int panel_width_, panel_height_;
};

// The picture of `width` x `height` pixels with the panel at (left, top).
std::string PanelPng(const Rows& bytes, const PictureOptions& options, int left, int top, int width,
                     int height) {
    PanelRows rows(bytes, options, left, top, width);
    return EncodeIndexedPng(
        width, height, [&rows](int y, std::uint8_t* row) { rows.Draw(y, row); },
        PngPalette(options.theme));
}
}  // namespace

// At scale 3, the character in row 0, column 1 starts at x = 12 + 9 + 1 × (19 + 4) = 44.
DotBox DotAt(const PictureOptions& options, int row, int column, int dot_x, int dot_y) {
    const Geometry g = GeometryOf(options.scale);
    const int left = g.bezel + g.margin + column * (g.char_width() + g.char_gap);
    const int top = g.bezel + g.margin + row * (g.char_height() + g.char_gap);
    return {left + dot_x * (g.dot + g.dot_gap), top + dot_y * (g.dot + g.dot_gap), g.dot};
}

int PictureWidth(const PictureOptions& options) {
    const Geometry g = GeometryOf(options.scale);
    const int columns = options.size.columns;
    // At 20x4 and scale 3 the width is 2 × 21 + 20 × 19 + 19 × 4 = 498 and the height is 42 + 4 ×
    // 31 + 3 × 4 = 178.
    return 2 * (g.bezel + g.margin) + columns * g.char_width() + (columns - 1) * g.char_gap;
}

int PictureHeight(const PictureOptions& options) {
    const Geometry g = GeometryOf(options.scale);
    const int rows = options.size.rows;
    return 2 * (g.bezel + g.margin) + rows * g.char_height() + (rows - 1) * g.char_gap;
}

std::uint64_t PicturePixels(const PictureOptions& options) {
    // Multiplies in 64 bits so the product does not overflow an int.
    return static_cast<std::uint64_t>(PictureWidth(options)) *
           static_cast<std::uint64_t>(PictureHeight(options));
}

// The full 80x4 screen at kBudgetScale; the ROM and theme do not change its pixel count.
PictureOptions LargestPicture() {
    PictureOptions largest;
    largest.size = {kMaxColumns, kRowCount};
    largest.scale = kBudgetScale;
    return largest;
}

std::uint64_t PixelBudget() { return PicturePixels(LargestPicture()); }

// The refusal names the asked-for size, scale and pixel dimensions, and the budget with the size
// and scale that define it.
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
    return PanelPng(bytes, options, 0, 0, PictureWidth(options), PictureHeight(options));
}

// A 2x1 panel showing "LV". The scale goes up while the next scale still fits the side both across
// and down, and the panel is then centred in the square.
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
    return PanelPng({"LV", "", "", ""}, options, (side - PictureWidth(options)) / 2,
                    (side - PictureHeight(options)) / 2, side, side);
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
    // A theme missing from the table gets the default backlight, as PaletteOf does.
    return {kBacklights[0].css, LUMIVANE_BEZEL_COLOUR};
}

}  // namespace view
