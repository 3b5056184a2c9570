/*
 * Turns the bytes of a package name into host text, either for display (Show), where bytes that
 * fail are escaped, or exactly (ToHost), where the first such byte ends the conversion. Both rely
 * on Decode, which copies leading ASCII itself and passes the rest to the converter that Init
 * prepares. Without a converter Show escapes everything but printable ASCII, and ToHost returns
 * false.
 */
#include "qdx/common/NameCodec.h"

#include "qdx/common/TextFormat.h"

#include <new>

namespace qdx {

namespace {

bool IsControl(uint8_t b) {
    return b < 0x20 || b == 0x7F;
}

} // namespace

bool NameCodec::Init(uint32_t codePage, std::string* why) {
    Decoder.reset();
    Page = plat::NamesCodePage(codePage);
    Decoder.emplace(codePage);
    if (!Decoder->Usable()) {
        // The state is read before the reset destroys the decoder. The reset leaves Decoder empty,
        // which is what Show and ToHost test for.
        const plat::ConverterState state = Decoder->State();
        Decoder.reset();
        if (state == plat::ConverterState::NoMemory) {
            throw std::bad_alloc();
        }
        *why = state == plat::ConverterState::NotAscii
                   ? Format("code page %u changes the ASCII letters, digits or punctuation of "
                            "names",
                            codePage)
                   : Format("this system cannot convert names from code page CP%u", codePage);
        return false;
    }
    return true;
}

bool NameCodec::Decode(const uint8_t** at, const uint8_t* end, std::string* out) {
    // ASCII stays as it is in every code page that names are read in, and a
    // byte below 0x80 where a character starts is a character of its own in
    // each of them: most names need no converter at all.
    const uint8_t* ascii = *at;
    while (ascii < end && *ascii < 0x80) {
        ++ascii;
    }
    out->append(reinterpret_cast<const char*>(*at), static_cast<size_t>(ascii - *at));
    *at = ascii;
    if (ascii == end) {
        return true;
    }
    for (;;) {
        char buffer[256];
        char* to = buffer;
        size_t left = sizeof buffer;
        const char* from = reinterpret_cast<const char*>(*at);
        // Convert moves from, to and left along as it goes. Full means only that the buffer ran
        // out, so the loop resumes at the new *at with an empty one; what was converted before any
        // stop is already on out.
        const auto stop = Decoder->Convert(&from, reinterpret_cast<const char*>(end), &to, &left);
        out->append(buffer, static_cast<size_t>(to - buffer));
        *at = reinterpret_cast<const uint8_t*>(from);
        if (stop != plat::PackageNameDecoder::Stop::Full) {
            return stop == plat::PackageNameDecoder::Stop::Done;
        }
    }
}

std::string NameCodec::Show(const uint8_t* bytes, size_t length) {
    std::string text;
    const uint8_t* at = bytes;
    const uint8_t* end = bytes + length;
    while (at < end) {
        const uint8_t* runEnd = at;
        // Control bytes are kept out of the run because Decode would copy them unchanged as ASCII.
        while (runEnd < end && !IsControl(*runEnd)) {
            ++runEnd;
        }
        if (!Decoder) {
            text += EscapeBytes(at, static_cast<size_t>(runEnd - at));
            // Ends the run here, so that the loop below never calls Decode without a converter.
            at = runEnd;
        }
        // On false, at points to the byte that failed: it alone is escaped and decoding resumes
        // after it. If 0x81 does not convert, the bytes 41 81 42 become A\x81B.
        while (at < runEnd && !Decode(&at, runEnd, &text)) {
            text += EscapeBytes(at, 1);
            ++at;
        }
        at = runEnd;
        if (at < end) {
            text += EscapeBytes(at, 1);
            ++at;
        }
    }
    return text;
}

bool NameCodec::ToHost(const uint8_t* bytes, size_t length, std::string* out) {
    out->clear();
    if (!Decoder) {
        return false;
    }
    const uint8_t* at = bytes;
    // On false, out still holds the part converted before the failing byte, so callers must go by
    // the result.
    return Decode(&at, bytes + length, out);
}

} // namespace qdx
