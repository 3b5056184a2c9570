/*
 * Turns PNG bytes into 0xRRGGBB pixels in three steps: it walks the chunks for the size and the
 * compressed data, inflates that data with zlib, then undoes the row filters. Rows are rebuilt
 * from the top down, because a filter may refer to the finished row above. On failure the image
 * may already hold a new size, so callers must go by the result.
 */
#include "qdx/e2e/PngImage.h"

#include <zlib.h>

#include <cstdlib>

namespace qdxtest {

namespace {

// Each byte becomes unsigned before it is widened, or 0xFF could spread its sign over the higher
// bits. The caller makes sure that four bytes are there.
uint32_t Be32At(const std::string& bytes, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3]));
}

// Picks the neighbour closest to a + b - c, with ties going to a, then b. For 10, 20 and 12 the
// estimate is 18, the distances are 8, 2 and 6, and b is returned.
uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) {
        return static_cast<uint8_t>(a);
    }
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

} // namespace

bool DecodePng(const std::string& bytes, PngImage* image, std::string* why) {
    if (bytes.size() < 8 || bytes.compare(0, 8, "\x89PNG\r\n\x1A\n") != 0) {
        *why = "no PNG signature";
        return false;
    }
    std::string compressed;
    uint32_t channels = 0;
    // A chunk takes at least 12 bytes: length, type and check value, four each.
    for (size_t at = 8; at + 12 <= bytes.size();) {
        const uint32_t length = Be32At(bytes, at);
        const std::string type = bytes.substr(at + 4, 4);
        if (at + 12 + length > bytes.size()) {
            *why = "a chunk runs past the end";
            return false;
        }
        if (type == "IHDR") {
            image->Width = Be32At(bytes, at + 8);
            image->Height = Be32At(bytes, at + 12);
            const int depth = static_cast<uint8_t>(bytes[at + 16]);
            const int colour = static_cast<uint8_t>(bytes[at + 17]);
            const int interlace = static_cast<uint8_t>(bytes[at + 20]);
            // Zero stands for an unsupported colour type, and also remains when no IHDR was met,
            // which is tested before inflating.
            channels = colour == 2 ? 3 : colour == 6 ? 4 : 0;
            if (depth != 8 || channels == 0 || interlace != 0) {
                *why = "not 8-bit RGB or RGBA without interlace";
                return false;
            }
        } else if (type == "IDAT") {
            // The pieces form a single zlib stream and can only be inflated once joined.
            compressed += bytes.substr(at + 8, length);
        }
        at += 12 + length;
    }
    const size_t stride = size_t{image->Width} * channels;
    // Each row has one filter byte in front: two RGB pixels take 1 + 6 bytes.
    std::vector<uint8_t> raw((stride + 1) * image->Height);
    uLongf size = static_cast<uLongf>(raw.size());
    if (channels == 0 ||
        uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(compressed.data()),
                   static_cast<uLong>(compressed.size())) != Z_OK ||
        size != raw.size()) {
        *why = "the image data does not inflate to its size";
        return false;
    }
    // The first row has none above it, and the format counts the missing one as zeros.
    std::vector<uint8_t> previous(stride, 0), row(stride);
    image->Pixels.clear();
    image->Pixels.reserve(size_t{image->Width} * image->Height);
    for (uint32_t y = 0; y < image->Height; ++y) {
        const uint8_t* line = raw.data() + y * (stride + 1);
        const uint8_t filter = line[0];
        for (size_t x = 0; x < stride; ++x) {
            // The left neighbour is the same channel one pixel back, hence channels bytes and not
            // one.
            const int a = x >= channels ? row[x - channels] : 0;
            const int b = previous[x];
            const int c = x >= channels ? previous[x - channels] : 0;
            int predicted = 0;
            switch (filter) {
            case 0:
                break;
            case 1:
                predicted = a;
                break;
            case 2:
                predicted = b;
                break;
            case 3:
                predicted = (a + b) / 2;
                break;
            case 4:
                predicted = Paeth(a, b, c);
                break;
            default:
                *why = "an unknown row filter";
                return false;
            }
            // The sum wraps at 256: 250 + 10 gives 4.
            row[x] = static_cast<uint8_t>(line[1 + x] + predicted);
        }
        for (uint32_t x = 0; x < image->Width; ++x) {
            const uint8_t* p = row.data() + size_t{x} * channels;
            image->Pixels.push_back(uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]);
        }
        previous.swap(row);
    }
    return true;
}

} // namespace qdxtest
