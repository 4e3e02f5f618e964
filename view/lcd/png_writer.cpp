#include "view/lcd/png_writer.h"

#include <zlib.h>

#include <cstring>

namespace view {

namespace {
constexpr int kBitsPerPixel = 2;
constexpr std::uint8_t kFilterNone = 0;
constexpr std::uint8_t kFilterUp = 2;
constexpr std::uint8_t kColourTypePalette = 3;

void AppendBigEndian(std::string* out, std::uint32_t value) {
    const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    out->append(bytes, 4);
}

void AppendChunk(std::string* out, const char* type, const std::string& data) {
    AppendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typed = out->size();
    out->append(type, 4);
    out->append(data);
    const auto* start = reinterpret_cast<const Bytef*>(out->data() + typed);
    AppendBigEndian(out, static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), start,
                                                          static_cast<uInt>(data.size() + 4))));
}

// The rows as PNG's filter stage gives them to deflate.
std::vector<std::uint8_t> FilteredRows(const IndexedPicture& picture) {
    const std::size_t stride = (static_cast<std::size_t>(picture.width()) * kBitsPerPixel + 7) / 8;
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(picture.height()) * (stride + 1), 0);
    const std::size_t width = static_cast<std::size_t>(picture.width());
    for (int y = 0; y < picture.height(); ++y) {
        std::uint8_t* out = &rows[static_cast<std::size_t>(y) * (stride + 1)];
        const std::uint8_t* in = picture.Row(y);
        // A row like the one above is all zeros after "Up": left as it is.
        if (y > 0 && std::memcmp(in, picture.Row(y - 1), width) == 0) {
            out[0] = kFilterUp;
            continue;
        }
        out[0] = kFilterNone;
        std::size_t x = 0;
        for (; x + 4 <= width; x += 4)
            out[1 + x / 4] =
                static_cast<std::uint8_t>(in[x] << 6 | in[x + 1] << 4 | in[x + 2] << 2 | in[x + 3]);
        for (int shift = 6; x < width; ++x, shift -= 2)
            out[1 + x / 4] |= static_cast<std::uint8_t>(in[x] << shift);
    }
    return rows;
}
}  // namespace

IndexedPicture::IndexedPicture(int width, int height, std::uint8_t fill)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height, fill) {}

void IndexedPicture::Fill(int x, int y, int w, int h, std::uint8_t index) {
    for (int row = y; row < y + h; ++row)
        std::memset(Row(row) + x, index, static_cast<std::size_t>(w));
}

std::string EncodeIndexedPng(const IndexedPicture& picture, const std::array<Rgb, 4>& palette,
                             int level) {
    std::string png("\x89PNG\r\n\x1a\n", 8);

    std::string header;
    AppendBigEndian(&header, static_cast<std::uint32_t>(picture.width()));
    AppendBigEndian(&header, static_cast<std::uint32_t>(picture.height()));
    header += {static_cast<char>(kBitsPerPixel), static_cast<char>(kColourTypePalette), 0, 0, 0};
    AppendChunk(&png, "IHDR", header);

    std::string colours;
    for (const Rgb& colour : palette)
        colours +=
            {static_cast<char>(colour.r), static_cast<char>(colour.g), static_cast<char>(colour.b)};
    AppendChunk(&png, "PLTE", colours);

    // Deflated straight into the IDAT chunk's place; its length is known after.
    std::vector<std::uint8_t> rows = FilteredRows(picture);
    z_stream stream{};
    deflateInit(&stream, level);
    const std::size_t length_at = png.size();
    AppendBigEndian(&png, 0);
    png += "IDAT";
    const std::size_t data_start = png.size();
    png.resize(data_start + deflateBound(&stream, static_cast<uLong>(rows.size())));
    stream.next_in = rows.data();
    stream.avail_in = static_cast<uInt>(rows.size());
    stream.next_out = reinterpret_cast<Bytef*>(&png[data_start]);
    stream.avail_out = static_cast<uInt>(png.size() - data_start);
    deflate(&stream, Z_FINISH);
    const auto length = static_cast<std::uint32_t>(stream.total_out);
    deflateEnd(&stream);
    png.resize(data_start + length);
    for (int i = 0; i < 4; ++i) png[length_at + i] = static_cast<char>(length >> (24 - 8 * i));
    const auto* typed = reinterpret_cast<const Bytef*>(png.data() + length_at + 4);
    AppendBigEndian(&png, static_cast<std::uint32_t>(
                              crc32(crc32(0, nullptr, 0), typed, static_cast<uInt>(length + 4))));

    AppendChunk(&png, "IEND", "");
    return png;
}

}  // namespace view
