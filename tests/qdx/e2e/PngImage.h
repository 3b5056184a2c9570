// Reads the pixels of a PNG file (8-bit RGB or RGBA, not interlaced, as a
// browser's screenshot is), so that a test can look at a rendered page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qdxtest {

struct PngImage {
    uint32_t Width = 0;
    uint32_t Height = 0;
    std::vector<uint32_t> Pixels; // 0xRRGGBB, row by row
};

// False, with the reason in *why, when the bytes are no PNG of that form.
bool DecodePng(const std::string& bytes, PngImage* image, std::string* why);

} // namespace qdxtest
