// A picture of at most four colours as a PNG of two bits a pixel: the panel's
// pictures are a handful of flat colours, so their pixels are a palette's
// indices and most of their rows repeat the row above.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace view {

struct Rgb {
    std::uint8_t r, g, b;
};

// Pixels as palette indices (0 to 3), one byte each, row after row.
class IndexedPicture {
public:
    IndexedPicture(int width, int height, std::uint8_t fill);
    int width() const { return width_; }
    int height() const { return height_; }
    std::uint8_t* Row(int y) { return &pixels_[static_cast<std::size_t>(y) * width_]; }
    const std::uint8_t* Row(int y) const { return &pixels_[static_cast<std::size_t>(y) * width_]; }
    void Fill(int x, int y, int w, int h, std::uint8_t index);

private:
    int width_;
    int height_;
    std::vector<std::uint8_t> pixels_;
};

// How hard deflate works on the rows: zlib's level, chosen by measurement
// (bench/README.md); the same picture and level always give the same bytes.
constexpr int kPngDeflateLevel = 2;

// Writes row `y` of a picture, `width` palette indices, at `row`.
using RowDrawer = std::function<void(int y, std::uint8_t* row)>;

// The PNG of the picture whose rows `draw` gives, top first, with `palette`:
// two bits a pixel, each row that repeats the one above filtered to zeros
// ("Up"), every other row unfiltered. Only two rows are held at a time.
std::string EncodeIndexedPng(int width, int height, const RowDrawer& draw,
                             const std::array<Rgb, 4>& palette, int level = kPngDeflateLevel);
std::string EncodeIndexedPng(const IndexedPicture& picture, const std::array<Rgb, 4>& palette,
                             int level = kPngDeflateLevel);

}  // namespace view
