// Names in the Windows code page: converted from UTF-8 on Linux, handed out
// by the system on Windows.
#include "platform/CodePage.h"
#include "platform/FolderSearch.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

namespace {

#ifndef _WIN32
// Sets OLVEX_CODEPAGE (or removes it) for the life of the object.
class CodePageVariable {
  public:
    // Null and an empty string are different settings here: null removes the variable, while ""
    // leaves it present but empty, and the cases below use both.
    explicit CodePageVariable(const char* value) {
        // The old value is copied into a string before anything changes, because the pointer from
        // getenv may not outlive setenv or unsetenv.
        if (const char* old = std::getenv("OLVEX_CODEPAGE")) {
            Old = old;
        }
        if (value == nullptr) {
            ::unsetenv("OLVEX_CODEPAGE");
        } else {
            ::setenv("OLVEX_CODEPAGE", value, 1);
        }
    }
    ~CodePageVariable() {
        // An empty Old means that the variable was not set before, so it is removed again rather
        // than left as an empty string.
        if (Old) {
            ::setenv("OLVEX_CODEPAGE", Old->c_str(), 1);
        } else {
            ::unsetenv("OLVEX_CODEPAGE");
        }
    }
    // A copy would restore the variable a second time, perhaps in the middle of another case.
    CodePageVariable(const CodePageVariable&) = delete;
    CodePageVariable& operator=(const CodePageVariable&) = delete;

  private:
    std::optional<std::string> Old;
};

TEST(CodePage, EncodesNamesComponentByComponent) {
    struct Case {
        const char* Variable; // null: unset
        std::string Host;
        std::string Packed;
        // False when some character had to become '?'. Packed still holds the whole name then.
        bool Fits;
    };
    const Case cases[] = {
        {nullptr, "Audio\\N\\café crème.dat", "Audio\\N\\caf\xE9 cr\xE8me.dat", true},
        {"", "Audio/Ünï/naïve.wav", "Audio/\xDCn\xEF/na\xEFve.wav", true},
        {"1252", "Audio\\N\\plain.ini", "Audio\\N\\plain.ini", true},
        {nullptr, "Audio\\N\\Жук.dat", "Audio\\N\\???.dat", false},
        {nullptr, "Audio\\N\\\xF0\x9F\x8E\xB5.wav", "Audio\\N\\?.wav", false},
        {"1251", "Audio\\N\\Жук.dat", "Audio\\N\\\xC6\xF3\xEA.dat", true},
        {"1251", "Audio\\café", "Audio\\caf?", false},
        // A component that is not valid UTF-8 is taken as it is; the others
        // are still converted.
        {nullptr, "Audio\\\xE9t\xE9\\é.dat", "Audio\\\xE9t\xE9\\\xE9.dat", true},
        {nullptr, "Audio\\\xC3\\x.dat", "Audio\\\xC3\\x.dat", true},
        {nullptr, "Audio\\\xED\xA0\x80.dat", "Audio\\\xED\xA0\x80.dat", true}, // a surrogate
        // A double-byte code page whose trail byte may be a backslash.
        {"932", "Audio\\ソ.dat", "Audio\\\x83\x5C.dat", true},
        {"65001", "Audio\\Жук.dat", "Audio\\Жук.dat", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Host);
        // Declared before the encoder, so the setting is in place when the encoder is built and
        // outlives it.
        CodePageVariable variable(c.Variable);
        plat::PackageNameEncoder names;
        ASSERT_TRUE(names.Usable());
        char out[260];
        // In 1252 the two UTF-8 bytes C3 A9 of é become the single byte E9; Жук has no bytes
        // there, so each of its three letters gives one '?' and the result is false.
        EXPECT_EQ(names.Encode(c.Host.c_str(), out, sizeof out), c.Fits);
        EXPECT_EQ(std::string(out), c.Packed);
    }
}

TEST(CodePage, CutsToTheBuffer) {
    CodePageVariable variable(nullptr);
    plat::PackageNameEncoder names;
    // Room for five bytes and the closing NUL.
    char out[6];
    // A name cut for lack of room still counts as fitting; the result speaks only of characters
    // that the code page lacks.
    EXPECT_TRUE(names.Encode("ab\\cdéfgh", out, sizeof out));
    EXPECT_EQ(std::string(out), "ab\\cd");
    // The limit counts converted bytes: seven é are 14 bytes of UTF-8 but seven in 1252, of which
    // five fit. Counting the input would have stopped after two.
    EXPECT_TRUE(names.Encode("ééééééé", out, sizeof out));
    EXPECT_EQ(std::string(out), "\xE9\xE9\xE9\xE9\xE9");
}

TEST(CodePage, UnknownCodePagesAreNotUsable) {
    for (const char* value : {"abc", "99999", "12a", "1252 ", "-1252", "123456", "CP1252"}) {
        CodePageVariable variable(value);
        plat::PackageNameEncoder names;
        EXPECT_FALSE(names.Usable()) << value;
        // The label keeps the refused text exactly as it was given.
        EXPECT_STREQ(names.Label(), value);
    }
    CodePageVariable variable(nullptr);
    EXPECT_STREQ(plat::PackageNameEncoder().Label(), "1252");
}

// Both tools read OLVEX_CODEPAGE through this one choice.
TEST(CodePage, ChoiceFromTheVariable) {
    // Only digits are accepted, read as decimal even after a leading zero, so "01250" gives 1250.
    // 65536 is one past the largest 16-bit number. Zero is the answer for every refused value.
    const std::pair<const char*, uint32_t> cases[] = {
        {nullptr, 1252}, {"", 1252},    {"1251", 1251}, {"65001", 65001}, {"01250", 1250}, {"0", 0},
        {"65536", 0},    {"123456", 0}, {"1252 ", 0},   {"-1252", 0},     {"CP1252", 0},
    };
    for (const auto& [value, number] : cases) {
        CodePageVariable variable(value);
        const plat::CodePageChoice choice = plat::ChosenCodePage();
        // A null pointer must not be streamed as text, hence the word in its place.
        EXPECT_EQ(choice.Number, number) << (value != nullptr ? value : "unset");
        EXPECT_STREQ(choice.Label, value != nullptr && value[0] != '\0' ? value : "1252");
    }
}

TEST(CodePage, DecoderStopsWhereABytePoints) {
    plat::PackageNameDecoder utf8(65001);
    plat::PackageNameDecoder western(1252);
    ASSERT_TRUE(utf8.Usable());
    ASSERT_TRUE(western.Usable());
    EXPECT_FALSE(plat::PackageNameDecoder(99999).Usable());
    // Zero, the number that ChosenCodePage gives for a refused value, yields no usable decoder
    // either.
    EXPECT_FALSE(plat::PackageNameDecoder(0).Usable());
    using Stop = plat::PackageNameDecoder::Stop;
    struct Case {
        const plat::PackageNameDecoder& Decoder;
        std::string Bytes;
        // Must not exceed the 16 bytes of the buffer below.
        size_t Room;
        Stop Stops;
        size_t Taken;       // input bytes converted
        std::string Output; // what was written
    };
    const Case cases[] = {
        {utf8, "\xD0\x96.QDM", 16, Stop::Done, 6, "\xD0\x96.QDM"},
        {utf8, "AB\xFF", 16, Stop::BadByte, 2, "AB"},
        {utf8, "A\xD0", 16, Stop::BadByte, 1, "A"}, // a sequence cut short
        {western, "\xC9T", 16, Stop::Done, 2, "\xC3\x89T"},
        {western, "A\x81", 16, Stop::BadByte, 1, "A"},
        {western, "\xC9\xC9", 3, Stop::Full, 1, "\xC3\x89"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Bytes);
        char buffer[16];
        char* out = buffer;
        size_t left = c.Room;
        const char* in = c.Bytes.data();
        // Convert moves both pointers and lowers the room left. With 3 bytes of room, the first C9
        // becomes C3 89 and leaves 1; the second needs 2, so the call stops as Full with one input
        // byte taken.
        EXPECT_EQ(c.Decoder.Convert(&in, c.Bytes.data() + c.Bytes.size(), &out, &left), c.Stops);
        EXPECT_EQ(static_cast<size_t>(in - c.Bytes.data()), c.Taken);
        // The text ends where the output pointer stopped; no NUL is expected after it.
        EXPECT_EQ(std::string(buffer, out), c.Output);
        EXPECT_EQ(left, c.Room - c.Output.size());
    }
}

TEST(CodePage, ShownNamesAreUtf8) {
    struct Case {
        const char* Variable;
        std::string Packed;
        std::string Shown;
    };
    const Case cases[] = {
        {nullptr, "AUDIO\\N\\CAF\xE9 CR\xE8ME.DAT", "AUDIO\\N\\CAFé CRèME.DAT"},
        {nullptr, "DATA\\CAMPAIGNDATA\\DEMO.INI", "DATA\\CAMPAIGNDATA\\DEMO.INI"},
        {nullptr, "AUDIO\\\x81.DAT", "AUDIO\\?.DAT"}, // no character in 1252
        {"1251", "AUDIO\\\xC6\xF3\xEA.DAT", "AUDIO\\Жук.DAT"},
        {"932", "AUDIO\\\x83\x5C.DAT", "AUDIO\\ソ.DAT"},
        {"abc", "AUDIO\\\xE9.DAT", "AUDIO\\\xE9.DAT"}, // no converter: as it is
    };
    for (const Case& c : cases) {
        CodePageVariable variable(c.Variable);
        // The text is copied while the temporary that ShownName returns is still alive.
        EXPECT_EQ(std::string(plat::ShownName(c.Packed.c_str()).Text()), c.Shown) << c.Shown;
    }
}
#endif

// The folder search tells a name that the code page cannot hold; Linux hands
// out its names unconverted.
TEST(CodePage, FolderSearchTellsNamesOutsideTheCodePage) {
    testsupport::TempFolder folder;
    // The u8 literal makes the path from UTF-8 on either system. Each stream is a temporary that
    // closes at the end of its statement, so both files exist before the search starts.
    std::ofstream(std::filesystem::path(u8"Жук.dat")) << "x";
    std::ofstream("plain.dat") << "x";
    plat::FolderEntry entry;
    plat::FolderSearch* search = plat::FolderSearchFirst("*.dat", &entry);
    ASSERT_NE(search, nullptr);
    int seen = 0;
    // The first call has already filled the entry, so it is checked before the search moves on.
    do {
        ++seen;
        // The order of the names is not fixed, so each entry is told apart by its name.
        if (std::string(entry.Name) == "plain.dat") {
            EXPECT_TRUE(entry.InCodePage);
        } else {
#ifdef _WIN32
            EXPECT_FALSE(entry.InCodePage);
            // One '?' for each of the three letters.
            EXPECT_STREQ(entry.Name, "???.dat");
#else
            EXPECT_TRUE(entry.InCodePage);
            EXPECT_STREQ(entry.Name, "Жук.dat");
#endif
        }
    } while (plat::FolderSearchNext(search, &entry));
    plat::FolderSearchClose(search);
    // Without the count, a search that skipped a file would pass.
    EXPECT_EQ(seen, 2);
}

} // namespace
