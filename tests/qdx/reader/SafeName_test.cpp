// Which names extract writes, and how it splits them.
#include "qdx/reader/SafeName.h"

#include <gtest/gtest.h>

namespace {

#if defined(_WIN32)
// Checks RefusalOf from both sides: names that it must turn down with a given reason, and close
// neighbours that it must accept and split into folders and file name. Each table row is one call,
// and the rows differ between platforms only in the superscript digits. Those are spelled in the
// host's encoding: one byte per digit on Windows, the two bytes of UTF-8 elsewhere.
#define SUPERSCRIPT_ONE "\xB9"
#define SUPERSCRIPT_THREE "\xB3"
#else
#define SUPERSCRIPT_ONE "\xC2\xB9"
#define SUPERSCRIPT_THREE "\xC2\xB3"
#endif

TEST(SafeName, UnsafeNamesAreRefusedWithTheirReason) {
    struct Case {
        const char* Name;
        const char* Reason; // a part of the reason
    };
    const Case cases[] = {
        {"", "empty name"},
        {"..\\X.INI", "'..'"},
        {"MAPS\\..\\..\\X.QDM", "'..'"},
        {"MAPS\\.\\X.QDM", "'.'"},
        {".", "'.'"},
        {"\\ROOT.INI", "absolute"},
        {"/ETC/X.INI", "absolute"},
        {"C:\\X.INI", "drive-letter"},
        {"c:X.INI", "drive-letter"},
        {"MAPS\\A:B.QDM", "':'"},
        {"MAPS\\\\X.QDM", "empty folder or file name"},
        {"MAPS\\", "empty folder or file name"},
        {"CON", "device"},
        {"AUDIO\\NUL.WAV", "device"},
        {"AUDIO\\AUX\\X.WAV", "device"},
        {"prn.ini", "device"},
        {"COM1.DAT", "device"},
        {"LPT9", "device"},
        {"COM0.DAT", "device"},
        // Windows takes the superscript digits for device numbers; names are
        // in the host's text.
        {"AUDIO\\T\\COM" SUPERSCRIPT_ONE ".WAV", "device"},
        {"lpt" SUPERSCRIPT_THREE, "device"},
        {"AUDIO\\CON .WAV", "device"},
        {"AUDIO\\T\\CONIN$.WAV", "device"},
        {"conout$", "device"},
        {"AUDIO\\X?.WAV", "does not allow"},
        {"AUDIO\\A\x01.WAV", "does not allow"},
        {"AUDIO\\X.WAV.", "ends in a dot"},
        {"AUDIO \\X.WAV", "ends in a dot or a space"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Starts with an entry in the list, so that the check below shows that a refusal empties
        // it; a list that began empty would pass even if RefusalOf never touched it.
        std::vector<std::string> parts{"left over"};
        std::string reason = qdx::RefusalOf(c.Name, &parts);
        EXPECT_NE(reason.find(c.Reason), std::string::npos) << reason;
        EXPECT_TRUE(parts.empty());
    }
}

TEST(SafeName, SafeNamesAreSplitAtEitherSeparator) {
    struct Case {
        const char* Name;
        std::vector<std::string> Parts;
    };
    // Near misses of the refusal rules: "..A.WAV" only begins with dots, CONSOLE only begins with
    // a device name, and LPT10 has two digits where LPT9 has one.
    const Case cases[] = {
        {"DATA\\CAMPAIGNDATA\\HARBOR REVOLT.INI", {"DATA", "CAMPAIGNDATA", "HARBOR REVOLT.INI"}},
        {"AUDIO/X/..A.WAV", {"AUDIO", "X", "..A.WAV"}},
        {"CONSOLE.INI", {"CONSOLE.INI"}},
        {"LPT10", {"LPT10"}},
        {"AUDIO\\CLOCK$.WAV", {"AUDIO", "CLOCK$.WAV"}},
        {"\xC9T\xC9.WAV", {"\xC9T\xC9.WAV"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> parts;
        EXPECT_EQ(qdx::RefusalOf(c.Name, &parts), "");
        EXPECT_EQ(parts, c.Parts);
    }
}

} // namespace
