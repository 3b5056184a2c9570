// Names in the Windows code page on Linux, converted with the C library's
// iconv. Every conversion works in the caller's fixed buffers.
#include "platform/CodePage.h"

#include "platform/FaultSwitch.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>

namespace plat {

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Windows code pages whose converter the C library names otherwise than
// CP<number>.
struct NamedCodePage {
    uint32_t Number;
    const char* Charset;
};
constexpr NamedCodePage kNamedCodePages[] = {
    {65001, "UTF-8"},        {20127, "ASCII"},       {28591, "ISO-8859-1"}, {28592, "ISO-8859-2"},
    {28593, "ISO-8859-3"},   {28594, "ISO-8859-4"},  {28595, "ISO-8859-5"}, {28596, "ISO-8859-6"},
    {28597, "ISO-8859-7"},   {28598, "ISO-8859-8"},  {28599, "ISO-8859-9"}, {28603, "ISO-8859-13"},
    {28605, "ISO-8859-15"},  {20866, "KOI8-R"},      {21866, "KOI8-U"},     {10000, "MACINTOSH"},
    {10007, "MAC-CYRILLIC"}, {51932, "EUC-JP"},      {51949, "EUC-KR"},     {51936, "EUC-CN"},
    {54936, "GB18030"},      {50220, "ISO-2022-JP"}, {1200, "UTF-16LE"},    {1201, "UTF-16BE"},
    {12000, "UTF-32LE"},     {12001, "UTF-32BE"},    {65000, "UTF-7"},
};

// Every printable ASCII character: the letters, digits and punctuation of
// names, which a code page must keep as they are for the format's names and
// the tool's own texts (folder names, extensions) to mean what they say.
constexpr char kPrintableAscii[] =
    " !\"#$%&'()*+,-./"
    "0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";

// Whether a converter turns the printable ASCII characters into themselves.
bool KeepsAscii(iconv_t converter) {
    char input[sizeof kPrintableAscii];
    std::memcpy(input, kPrintableAscii, sizeof input);
    char output[4 * sizeof kPrintableAscii];
    char* in = input;
    size_t inLeft = sizeof kPrintableAscii - 1;
    char* out = output;
    size_t outLeft = sizeof output;
    ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
    const bool converted =
        ::iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1) &&
        ::iconv(converter, nullptr, nullptr, &out, &outLeft) != static_cast<size_t>(-1);
    ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
    return converted && static_cast<size_t>(out - output) == sizeof kPrintableAscii - 1 &&
           std::memcmp(output, kPrintableAscii, sizeof kPrintableAscii - 1) == 0;
}

// The first converter between UTF-8 and one of the names that the code
// page may go by, or kNoConverter with *state telling why: the system knows
// none of them (Unknown, also when the C library ran out of memory while it
// loaded one, which it tells alike), one does not keep ASCII, or memory ran
// out.
iconv_t OpenNamedConverter(uint32_t codePage, bool toCodePage, ConverterState* state) {
    *state = ConverterState::Unknown;
    char names[5][16] = {};
    size_t count = 0;
    for (const NamedCodePage& named : kNamedCodePages) {
        if (named.Number == codePage) {
            std::snprintf(names[count++], sizeof names[0], "%s", named.Charset);
        }
    }
    std::snprintf(names[count++], sizeof names[0], "CP%u", static_cast<unsigned>(codePage));
    std::snprintf(names[count++], sizeof names[0], "CP%03u", static_cast<unsigned>(codePage));
    std::snprintf(names[count++], sizeof names[0], "IBM%03u", static_cast<unsigned>(codePage));
    for (size_t k = 0; k < count; ++k) {
        iconv_t converter =
            toCodePage ? sys::IconvOpen(names[k], "UTF-8") : sys::IconvOpen("UTF-8", names[k]);
        if (converter == kNoConverter) {
            if (errno == ENOMEM) {
                *state = ConverterState::NoMemory;
                return kNoConverter;
            }
            continue;
        }
        if (!KeepsAscii(converter)) {
            ::iconv_close(converter);
            *state = ConverterState::NotAscii;
            return kNoConverter;
        }
        *state = ConverterState::Ready;
        return converter;
    }
    return kNoConverter;
}

// Whether a converter that every C library holds can be set up now: when
// it cannot, memory has run out.
bool ConvertersCanBeSetUp() {
    iconv_t probe = sys::IconvOpen("UTF-8", "ASCII");
    if (probe == kNoConverter) {
        return false;
    }
    ::iconv_close(probe);
    return true;
}

// A converter between UTF-8 and a code page, or kNoConverter with *state
// telling why: the code page is no number, the system knows it under none
// of its names, it does not keep ASCII, or memory ran out. A code page that
// seems unknown is one only when a converter that must exist can be set up:
// else memory ran out. Memory may also have been short for a moment only,
// so the code page's names are tried once more before it is called unknown.
iconv_t OpenConverter(uint32_t codePage, bool toCodePage, ConverterState* state) {
    *state = ConverterState::Unknown;
    if (codePage == 0) {
        return kNoConverter;
    }
    iconv_t converter = OpenNamedConverter(codePage, toCodePage, state);
    if (*state != ConverterState::Unknown) {
        return converter;
    }
    if (!ConvertersCanBeSetUp()) {
        *state = ConverterState::NoMemory;
        return kNoConverter;
    }
    return OpenNamedConverter(codePage, toCodePage, state);
}

bool Ascii(const char* begin, const char* end) {
    for (const char* c = begin; c != end; ++c) {
        if (static_cast<unsigned char>(*c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// Runs a converter over [begin, end) into *out, which has *left bytes of
// room. A character that cannot be converted becomes '?' and sets *lost;
// skip gives how many input bytes it takes. Output that does not fit is cut.
void Convert(iconv_t converter, const char* begin, const char* end, char** out, size_t* left,
             bool* lost, size_t (*skip)(const char* at, const char* end)) {
    ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(begin);
    size_t inLeft = static_cast<size_t>(end - begin);
    while (inLeft > 0) {
        if (::iconv(converter, &in, &inLeft, out, left) != static_cast<size_t>(-1)) {
            break;
        }
        if ((errno != EILSEQ && errno != EINVAL) || *left == 0) {
            break; // E2BIG: the rest does not fit
        }
        *(*out)++ = '?';
        --*left;
        *lost = true;
        size_t step = skip(in, in + inLeft);
        in += step;
        inLeft -= step;
        ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
    }
    ::iconv(converter, nullptr, nullptr, out, left);
}

size_t SkipUtf8Character(const char* at, const char* end) {
    const size_t length = Utf8CharacterLength(at, end);
    return length == 0 ? 1 : length;
}

size_t SkipByte(const char*, const char*) {
    return 1;
}

void CopyCut(const char* begin, const char* end, char** out, size_t* left) {
    size_t n = static_cast<size_t>(end - begin);
    if (n > *left) {
        n = *left;
    }
    std::memcpy(*out, begin, n);
    *out += n;
    *left -= n;
}

} // namespace

PackageNameEncoder::PackageNameEncoder() : LabelText{}, Converter(nullptr) {
    const CodePageChoice chosen = ChosenCodePage();
    std::memcpy(LabelText, chosen.Label, sizeof LabelText);
    iconv_t converter = OpenConverter(chosen.Number, true, &Why);
    if (converter != kNoConverter) {
        Converter = converter;
    }
}

PackageNameEncoder::~PackageNameEncoder() {
    if (Converter != nullptr) {
        ::iconv_close(static_cast<iconv_t>(Converter));
    }
}

bool PackageNameEncoder::Usable() const {
    return Converter != nullptr;
}

bool PackageNameEncoder::Encode(const char* host, char* out, size_t size) const {
    if (size == 0) {
        return false;
    }
    char* at = out;
    size_t left = size - 1;
    bool lost = false;
    const char* part = host;
    for (;;) {
        const char* end = part + std::strcspn(part, "\\/");
        if (Ascii(part, end) ||
            !IsValidUtf8(std::string_view(part, static_cast<size_t>(end - part)))) {
            CopyCut(part, end, &at, &left);
        } else if (Converter == nullptr) {
            CopyCut(part, end, &at, &left);
            lost = true;
        } else {
            Convert(static_cast<iconv_t>(Converter), part, end, &at, &left, &lost,
                    SkipUtf8Character);
        }
        if (*end == '\0') {
            break;
        }
        CopyCut(end, end + 1, &at, &left);
        part = end + 1;
    }
    *at = '\0';
    return !lost;
}

PackageNameDecoder::PackageNameDecoder(uint32_t codePage) : Converter(nullptr) {
    iconv_t converter = OpenConverter(codePage, false, &Why);
    if (converter != kNoConverter) {
        Converter = converter;
    }
}

PackageNameDecoder::~PackageNameDecoder() {
    if (Converter != nullptr) {
        ::iconv_close(static_cast<iconv_t>(Converter));
    }
}

bool PackageNameDecoder::Usable() const {
    return Converter != nullptr;
}

PackageNameDecoder::Stop PackageNameDecoder::Convert(const char** in, const char* end, char** out,
                                                     size_t* left) const {
    if (Converter == nullptr) {
        return *in == end ? Stop::Done : Stop::BadByte;
    }
    iconv_t converter = static_cast<iconv_t>(Converter);
    ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
    char* at = const_cast<char*>(*in);
    size_t inLeft = static_cast<size_t>(end - *in);
    const size_t result = ::iconv(converter, &at, &inLeft, out, left);
    const int error = errno;
    *in = at;
    if (result == static_cast<size_t>(-1)) {
        // EILSEQ, or EINVAL for a sequence cut short; E2BIG: no room.
        return error == E2BIG ? Stop::Full : Stop::BadByte;
    }
    return ::iconv(converter, nullptr, nullptr, out, left) == static_cast<size_t>(-1) ? Stop::Full
                                                                                      : Stop::Done;
}

ShownName::ShownName(const char* packed) : Buffer{} {
    const char* end = packed + std::strlen(packed);
    char* at = Buffer;
    size_t left = sizeof Buffer - 1;
    iconv_t converter = kNoConverter;
    if (!Ascii(packed, end)) {
        ConverterState state;
        converter = OpenConverter(ChosenCodePage().Number, false, &state);
    }
    if (converter == kNoConverter) {
        CopyCut(packed, end, &at, &left);
    } else {
        bool lost = false;
        Convert(converter, packed, end, &at, &left, &lost, SkipByte);
        ::iconv_close(converter);
    }
    *at = '\0';
}

bool HostTextToUtf8(const char* text, size_t length, std::string* out) {
    out->assign(text, length);
    return true;
}

uint32_t HostCodePage() {
    return kUtf8CodePage;
}

uint32_t NamesCodePage(uint32_t chosen) {
    return chosen;
}

} // namespace plat
