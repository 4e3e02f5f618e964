/*
 * Times the view's cold picture beside cheaper encoders of the same pixels. For each of `screens`
 * seeded random screens, it renders a PNG with RenderPng, decodes that PNG back into one palette
 * index a byte plus its palette, and on those pixels times libpng's fastest setting, zlib alone on
 * packed unfiltered rows, and the view's own writer at several deflate levels. Each encoder keeps
 * a wall time, a thread CPU time and an output size per screen in its Times, and these become
 * medians in the returned PictureFloor.
 */
#include "bench/picture_floor.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <functional>
#include <iterator>
#include <random>
#include <string>

#include "view/lcd/lcd_picture.h"
#include "view/lcd/png_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

// Sorts a copy; with an even count it takes the upper middle, so 4 values give index 2, the third
// smallest.
template <typename T>
T Median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A full 80x4 screen of codes from 0x20 up, different for each `seed`.
view::Rows Screen(unsigned seed) {
    // The same seed always gives the same screen, so a run's screens repeat from run to run.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> code(0x20, 0xff);
    view::Rows rows;
    // Each row gets 80 codes appended, so it must start empty.
    for (std::string& row : rows)
        for (int column = 0; column < 80; ++column) row.push_back(static_cast<char>(code(random)));
    return rows;
}

struct Decoded {
    // Starts 0 by 0; Decode replaces it with the PNG's size.
    view::IndexedPicture pixels{0, 0, 0};
    std::array<view::Rgb, 4> palette{};
};

void ReadFromString(png_structp png, png_bytep out, png_size_t length) {
    // The I/O pointer pairs the PNG bytes with the offset read so far; each call copies the next
    // `length` bytes and moves the offset on.
    auto* source = static_cast<std::pair<const std::string*, std::size_t>*>(png_get_io_ptr(png));
    std::copy_n(source->first->data() + source->second, length, out);
    source->second += length;
}

// The view's PNG read back into one palette index a byte.
Decoded Decode(const std::string& file) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::pair<const std::string*, std::size_t> source{&file, 0};
    png_set_read_fn(png, &source, ReadFromString);
    png_read_info(png, info);
    // Unpacks 2-bit pixels to one byte each, so a decoded row fits IndexedPicture's byte per
    // pixel.
    png_set_packing(png);
    Decoded decoded;
    decoded.pixels = view::IndexedPicture(static_cast<int>(png_get_image_width(png, info)),
                                          static_cast<int>(png_get_image_height(png, info)), 0);
    png_colorp colours = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &colours, &count);
    // At most four entries fit the palette; any further ones are dropped, and missing ones stay
    // zero.
    for (int i = 0; i < count && i < 4; ++i)
        decoded.palette[i] = {colours[i].red, colours[i].green, colours[i].blue};
    for (int y = 0; y < decoded.pixels.height(); ++y)
        png_read_row(png, decoded.pixels.Row(y), nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return decoded;
}

void AppendToString(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), length);
}

// libpng's fastest: deflate level 1, no filter, the same palette and depth.
std::string LibpngFast(const Decoded& decoded) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, AppendToString, nullptr);
    // Bit depth 2 with a palette, as in the view's PNG, so sizes compare like for like.
    png_set_IHDR(png, info, static_cast<png_uint_32>(decoded.pixels.width()),
                 static_cast<png_uint_32>(decoded.pixels.height()), 2, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[4];
    for (int i = 0; i < 4; ++i)
        colours[i] = {decoded.palette[i].r, decoded.palette[i].g, decoded.palette[i].b};
    png_set_PLTE(png, info, colours, 4);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    // The rows hold one index a byte; packing lets libpng fold four of them into each byte.
    png_set_packing(png);
    for (int y = 0; y < decoded.pixels.height(); ++y) png_write_row(png, decoded.pixels.Row(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The rows as a PNG of two bits a pixel holds them, unfiltered.
std::vector<unsigned char> PackedRows(const view::IndexedPicture& pixels) {
    // Two bits a pixel, rounded up to whole bytes: width 240 gives 480 bits, so 60 bytes. Each row
    // also gets one leading byte, left 0, for filter type none.
    const std::size_t stride = (static_cast<std::size_t>(pixels.width()) * 2 + 7) / 8;
    std::vector<unsigned char> rows(static_cast<std::size_t>(pixels.height()) * (stride + 1), 0);
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x)
            rows[y * (stride + 1) + 1 + x / 4] |=
                static_cast<unsigned char>(pixels.Row(y)[x] << (6 - 2 * (x % 4)));
    return rows;
}

// Only the calling thread's CPU time, so other threads on the machine do not inflate it.
double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Times of one encoder over the screens.
struct Times {
    std::vector<double> wall, cpu;
    std::vector<std::size_t> bytes;
    void Run(const std::function<std::size_t()>& encode) {
        const auto start = Clock::now();
        const double cpu_start = ThreadCpuMs();
        bytes.push_back(encode());
        cpu.push_back(ThreadCpuMs() - cpu_start);
        wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
};

}  // namespace

PictureFloor MeasurePictureFloor(int scale, int screens) {
    view::PictureOptions options;
    options.size = {80, 4};
    options.scale = scale;
    // The order of names is the order of `times`: 0 RenderPng, 1 libpng, 2 zlib, then one per
    // entry of kLevels.
    std::vector<std::string> names = {"lumivane-view's RenderPng, cold (drawing included)",
                                      "libpng 1.6, level 1, no filter, same palette (the floor)",
                                      "zlib level 1 on the unfiltered 2-bit rows alone"};
    constexpr int kLevels[] = {1, 2, 4, 6, 9};
    for (const int level : kLevels)
        names.push_back("the view's PNG writer alone at deflate level " + std::to_string(level) +
                        (level == view::kPngDeflateLevel ? " (the view's)" : ""));
    std::vector<Times> times(names.size());
    PictureFloor floor{
        scale, screens, view::PictureWidth(options), view::PictureHeight(options), {}};
    for (int screen = 0; screen < screens; ++screen) {
        // Seeds start at 1, so screen 0 uses seed 1.
        const view::Rows rows = Screen(static_cast<unsigned>(screen + 1));
        std::string png;
        // Each screen is new to the renderer: nothing of it is kept.
        times[0].Run([&] { return (png = view::RenderPng(rows, options)).size(); });
        // Decoding happens outside any timing, and every later encoder reads the same decoded
        // pixels.
        const Decoded decoded = Decode(png);
        times[1].Run([&] { return LibpngFast(decoded).size(); });
        // Packing is done before timing, so the zlib figure covers compress2 alone.
        const std::vector<unsigned char> packed = PackedRows(decoded.pixels);
        times[2].Run([&] {
            std::vector<unsigned char> out(compressBound(static_cast<uLong>(packed.size())));
            // compress2 sets `length` to the compressed size, which stands as this encoder's byte
            // count.
            uLongf length = static_cast<uLongf>(out.size());
            compress2(out.data(), &length, packed.data(), static_cast<uLong>(packed.size()), 1);
            return static_cast<std::size_t>(length);
        });
        for (std::size_t i = 0; i < std::size(kLevels); ++i)
            times[3 + i].Run([&] {
                return view::EncodeIndexedPng(decoded.pixels, decoded.palette, kLevels[i]).size();
            });
    }
    // Each median is taken on its own, so an encoder's time, CPU time and size may come from
    // different screens.
    for (std::size_t i = 0; i < names.size(); ++i)
        floor.encoders.push_back(
            {names[i], Median(times[i].wall), Median(times[i].cpu), Median(times[i].bytes)});
    return floor;
}
