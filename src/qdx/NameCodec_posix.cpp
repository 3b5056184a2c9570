/*
 * Converts package names to UTF-8 with iconv. Init opens the conversion that Show and ToHost
 * share, and the destructor closes it. Both pass their bytes to ConvertRun, which stops at the
 * first byte that fails: Show escapes that byte and goes on, while ToHost gives up. The iconv
 * handle carries state between calls, so one codec must not be used by two threads at once.
 */
#include "qdx/NameCodec.h"

#include "qdx/TextFormat.h"

#include <cerrno>
#include <iconv.h>

namespace qdx {

namespace {

const iconv_t kNoConversion = reinterpret_cast<iconv_t>(-1);

// iconv marks a bad handle with -1, while the class marks "none" with null; this maps one to the
// other.
iconv_t HandleOf(void* conversion) {
    return conversion == nullptr ? kNoConversion : static_cast<iconv_t>(conversion);
}

// Converts bytes from *at up to end, appending to out, until a byte does not
// convert (then *at points at it) or all are done. False when a byte failed.
bool ConvertRun(iconv_t cd, const uint8_t** at, const uint8_t* end, std::string* out) {
    // Resets the handle, since an earlier run may have stopped in the middle of a sequence.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = reinterpret_cast<char*>(const_cast<uint8_t*>(*at));
    size_t inLeft = static_cast<size_t>(end - *at);
    bool ok = true;
    while (inLeft > 0) {
        char buffer[256];
        char* outAt = buffer;
        size_t outLeft = sizeof buffer;
        size_t r = iconv(cd, &in, &inLeft, &outAt, &outLeft);
        out->append(buffer, static_cast<size_t>(outAt - buffer));
        // E2BIG only means that the 256-byte buffer is full. Its content has been appended, and
        // the loop goes on with the rest.
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            ok = false; // EILSEQ, or EINVAL for a sequence cut short
            break;
        }
    }
    if (ok) {
        char buffer[64];
        char* outAt = buffer;
        size_t outLeft = sizeof buffer;
        // A null input makes iconv write out whatever it still holds back, which some encodings
        // need at the end.
        iconv(cd, nullptr, nullptr, &outAt, &outLeft);
        out->append(buffer, static_cast<size_t>(outAt - buffer));
    }
    *at = reinterpret_cast<const uint8_t*>(in);
    return ok;
}

bool IsControl(uint8_t b) {
    return b < 0x20 || b == 0x7F;
}

} // namespace

NameCodec::~NameCodec() {
    if (Conversion != nullptr) {
        iconv_close(HandleOf(Conversion));
    }
}

bool NameCodec::Init(uint32_t codePage, std::string* why) {
    std::string name = Format("CP%u", codePage);
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == kNoConversion) {
        *why = "this system cannot convert names from code page " + name;
        return false;
    }
    // The old handle is closed only after the new one has opened, so a failed Init leaves the
    // previous conversion usable.
    if (Conversion != nullptr) {
        iconv_close(HandleOf(Conversion));
    }
    Conversion = cd;
    return true;
}

std::string NameCodec::Show(const uint8_t* bytes, size_t length) {
    std::string text;
    const uint8_t* at = bytes;
    const uint8_t* end = bytes + length;
    while (at < end) {
        // Control characters would convert without error, so they are split off first and escaped
        // below. "ab", 0x0A, "c" is handled as a run of two, one escape and a run of one.
        const uint8_t* runEnd = at;
        while (runEnd < end && !IsControl(*runEnd)) {
            ++runEnd;
        }
        while (at < runEnd) {
            if (Conversion == nullptr || ConvertRun(HandleOf(Conversion), &at, runEnd, &text)) {
                break;
            }
            // ConvertRun left at on the failing byte. Escaping just that one and stepping past it
            // guarantees progress.
            text += EscapeBytes(at, 1);
            ++at;
        }
        if (Conversion == nullptr) {
            text += EscapeBytes(at, static_cast<size_t>(runEnd - at));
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
    // Without a successful Init nothing converts, not even an empty name. After a failure further
    // on, *out may hold the part converted so far.
    if (Conversion == nullptr) {
        return false;
    }
    const uint8_t* at = bytes;
    return ConvertRun(HandleOf(Conversion), &at, bytes + length, out);
}

} // namespace qdx
