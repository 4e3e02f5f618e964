/*
 * Writes a PNG of two bits a pixel with a palette of four colours. It writes the signature, IHDR
 * and PLTE, then one IDAT chunk that zlib's deflate fills as the caller's drawer produces each
 * row, then IEND. Each row is packed four pixels to a byte, and a row equal to the one before it
 * becomes a row of zeros under the "Up" filter. The IDAT length and CRC are patched in once the
 * compressed size is known.
 */
#include "view/lcd/png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace view {

namespace {
constexpr int kBitsPerPixel = 2;
constexpr std::uint8_t kFilterNone = 0;
constexpr std::uint8_t kFilterUp = 2;
constexpr std::uint8_t kColourTypePalette = 3;

// PNG stores its integers most significant byte first.
void AppendBigEndian(std::string* out, std::uint32_t value) {
    const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    out->append(bytes, 4);
}

// The CRC covers the type and the data but not the length. It is taken from the bytes already in
// *out, at an offset saved before the append, since the append may move the buffer.
void AppendChunk(std::string* out, const char* type, const std::string& data) {
    AppendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typed = out->size();
    out->append(type, 4);
    out->append(data);
    const auto* start = reinterpret_cast<const Bytef*>(out->data() + typed);
    AppendBigEndian(out, static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), start,
                                                          static_cast<uInt>(data.size() + 4))));
}

// Two bits a pixel, the leftmost in the high bits; the last byte's unused
// bits stay zero.
void Pack(const std::uint8_t* in, std::size_t width, std::uint8_t* out) {
    // At width 6, pixels 0 to 3 fill byte 0; byte 1 is zeroed and then gets pixel 4 shifted left
    // by 6 and pixel 5 shifted left by 4. Indices above 3 would spill into their neighbours' bits.
    std::size_t x = 0;
    for (; x + 4 <= width; x += 4)
        out[x / 4] =
            static_cast<std::uint8_t>(in[x] << 6 | in[x + 1] << 4 | in[x + 2] << 2 | in[x + 3]);
    if (x < width) out[x / 4] = 0;
    for (int shift = 6; x < width; ++x, shift -= 2)
        out[x / 4] |= static_cast<std::uint8_t>(in[x] << shift);
}

// Deflates into the end of `out` whatever it is given.
class Deflater {
public:
    // deflateInit writes the zlib wrapper around the deflate data, which is the format IDAT uses.
    Deflater(std::string* out, int level) : out_(out) { deflateInit(&stream_, level); }
    ~Deflater() { deflateEnd(&stream_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Grows the string by at least doubling, to no less than 65536 bytes, whenever fewer than 4096
    // bytes are free. Bytes past used_ are scratch space. The output pointer is taken again on
    // each pass because resizing can move the buffer, and the loop runs until deflate has taken
    // all the input.
    void Take(const std::uint8_t* data, std::size_t size) {
        stream_.next_in = const_cast<Bytef*>(data);
        stream_.avail_in = static_cast<uInt>(size);
        do {
            if (out_->size() - used_ < 4096)
                out_->resize(std::max<std::size_t>(2 * out_->size(), 65536));
            stream_.next_out = reinterpret_cast<Bytef*>(&(*out_)[used_]);
            stream_.avail_out = static_cast<uInt>(out_->size() - used_);
            const uInt before = stream_.avail_out;
            deflate(&stream_, Z_NO_FLUSH);
            used_ += before - stream_.avail_out;
        } while (stream_.avail_in > 0);
    }
    // Ends the stream; `out` then holds exactly what was there and the stream.
    void Finish() {
        for (;;) {
            if (out_->size() - used_ < 4096)
                out_->resize(std::max<std::size_t>(2 * out_->size(), 65536));
            stream_.next_out = reinterpret_cast<Bytef*>(&(*out_)[used_]);
            stream_.avail_out = static_cast<uInt>(out_->size() - used_);
            const uInt before = stream_.avail_out;
            const int result = deflate(&stream_, Z_FINISH);
            used_ += before - stream_.avail_out;
            if (result == Z_STREAM_END) break;
        }
        out_->resize(used_);
    }
    // Must be called before Take, or the stream would overwrite whatever *out already holds from
    // its first byte on.
    void StartAt(std::size_t used) { used_ = used; }

private:
    std::string* out_;
    std::size_t used_ = 0;
    z_stream stream_{};
};
}  // namespace

IndexedPicture::IndexedPicture(int width, int height, std::uint8_t fill)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height, fill) {}

// Fills a w-by-h rectangle. The caller keeps the rectangle inside the picture, since Row does not
// check bounds.
void IndexedPicture::Fill(int x, int y, int w, int h, std::uint8_t index) {
    for (int row = y; row < y + h; ++row)
        std::memset(Row(row) + x, index, static_cast<std::size_t>(w));
}

std::string EncodeIndexedPng(int width, int height, const RowDrawer& draw,
                             const std::array<Rgb, 4>& palette, int level) {
    std::string png("\x89PNG\r\n\x1a\n", 8);

    std::string header;
    AppendBigEndian(&header, static_cast<std::uint32_t>(width));
    AppendBigEndian(&header, static_cast<std::uint32_t>(height));
    // Bit depth 2, colour type 3 (palette), and compression, filter and interlace methods all 0.
    header += {static_cast<char>(kBitsPerPixel), static_cast<char>(kColourTypePalette), 0, 0, 0};
    AppendChunk(&png, "IHDR", header);

    std::string colours;
    for (const Rgb& colour : palette)
        colours +=
            {static_cast<char>(colour.r), static_cast<char>(colour.g), static_cast<char>(colour.b)};
    AppendChunk(&png, "PLTE", colours);

    // Deflated straight into the IDAT chunk's place; its length is known after.
    const std::size_t length_at = png.size();
    // A placeholder for the length, overwritten once the compressed size is known.
    AppendBigEndian(&png, 0);
    png += "IDAT";
    const std::size_t data_start = png.size();
    {
        Deflater deflater(&png, level);
        deflater.StartAt(data_start);
        const std::size_t row_width = static_cast<std::size_t>(width);
        // One bit for each two bits per pixel, rounded up to whole bytes: width 498 gives (996 +
        // 7) / 8 = 125 bytes.
        const std::size_t stride = (row_width * kBitsPerPixel + 7) / 8;
        std::vector<std::uint8_t> row(row_width), above(row_width);
        // The filter-type byte followed by the packed row.
        std::vector<std::uint8_t> filtered(stride + 1);
        for (int y = 0; y < height; ++y) {
            draw(y, row.data());
            // A row like the one above is all zeros after "Up".
            if (y > 0 && row == above) {
                std::fill(filtered.begin(), filtered.end(), 0);
                filtered[0] = kFilterUp;
            } else {
                filtered[0] = kFilterNone;
                Pack(row.data(), row_width, &filtered[1]);
            }
            deflater.Take(filtered.data(), filtered.size());
            row.swap(above);
        }
        deflater.Finish();
    }
    // The bytes deflate produced, which excludes the length field and the type.
    const auto length = static_cast<std::uint32_t>(png.size() - data_start);
    for (int i = 0; i < 4; ++i) png[length_at + i] = static_cast<char>(length >> (24 - 8 * i));
    const auto* typed = reinterpret_cast<const Bytef*>(png.data() + length_at + 4);
    // The CRC covers "IDAT" and its data, starting just after the patched length.
    AppendBigEndian(&png, static_cast<std::uint32_t>(
                              crc32(crc32(0, nullptr, 0), typed, static_cast<uInt>(length + 4))));

    AppendChunk(&png, "IEND", "");
    return png;
}

std::string EncodeIndexedPng(const IndexedPicture& picture, const std::array<Rgb, 4>& palette,
                             int level) {
    // Copies each row of an in-memory picture for the streaming encoder.
    return EncodeIndexedPng(
        picture.width(), picture.height(),
        [&picture](int y, std::uint8_t* row) {
            std::memcpy(row, picture.Row(y), static_cast<std::size_t>(picture.width()));
        },
        palette, level);
}

}  // namespace view
