/*
 * Captures standard output around each call and compares it with the exact text expected, newline
 * included. The cases cover empty and null formats, conversion marks inside arguments, the length
 * limit, and the agreement of ConsolePrintTextNumber with ConsolePrint.
 */
#include "console/ConsolePrint.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Takes a plain function pointer, so only lambdas without captures fit. Tests that pass their own
// data must therefore keep it in static variables.
std::string Printed(void (*print)()) {
    testing::internal::CaptureStdout();
    print();
    return testing::internal::GetCapturedStdout();
}

TEST(ConsolePrint, WritesOneLinePerCall) {
    EXPECT_EQ(Printed([] { ConsolePrint(1, OLVEX_HERE, " "); }), " \n");
    EXPECT_EQ(Printed([] { ConsolePrint(1, OLVEX_HERE, "Adding '%s' length: %d", "A.INI", 7); }),
              "Adding 'A.INI' length: 7\n");
}

TEST(ConsolePrint, NullOrEmptyFormatWritesNothing) {
    EXPECT_EQ(Printed([] { ConsolePrint(1, OLVEX_HERE, nullptr); }), "");
    // The format decides, not the resulting text: "%s" with an empty argument still ends its line.
    EXPECT_EQ(Printed([] { ConsolePrint(1, OLVEX_HERE, "%s", ""); }), "\n");
    // Through a plain pointer, so that the compiler's format check does not
    // object to the empty format.
    void (*print)(int32_t, const char*, int, const char*, ...) = ConsolePrint;
    testing::internal::CaptureStdout();
    print(1, OLVEX_HERE, "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(ConsolePrint, FormattedTextIsNeverReadAsAFormat) {
    EXPECT_EQ(Printed([] { ConsolePrint(1, OLVEX_HERE, "Adding '%s' length: %d", "A%dB%s", 1); }),
              "Adding 'A%dB%s' length: 1\n");
}

TEST(ConsolePrint, LongTextIsCutTo258Characters) {
    static const std::string longText(300, 'x');
    std::string out = Printed([] { ConsolePrint(1, OLVEX_HERE, "%s", longText.c_str()); });
    // The newline is not counted in the limit: 300 characters come out as 258 plus the newline,
    // and a text of exactly 258 stays whole.
    EXPECT_EQ(out, std::string(258, 'x') + "\n");
    static const std::string exact(258, 'y');
    EXPECT_EQ(Printed([] { ConsolePrint(1, OLVEX_HERE, "%s", exact.c_str()); }), exact + "\n");
}

// The line put together from pieces is the formatted one, to the cut.
TEST(ConsolePrint, TextNumberLineEqualsTheFormattedLine) {
    static std::string text;
    static int32_t number;
    // The fixed pieces take 8 and 10 characters, so a text of 240 fills the 258 exactly and the
    // number is cut off entirely. With 300 the cut falls inside the text.
    for (const std::string& t :
         {std::string("A%d.WAV"), std::string(), std::string(240, 'x'), std::string(300, 'y')}) {
        for (int32_t n : {0, 7, -1, 2147483647, -2147483647 - 1}) {
            text = t;
            number = n;
            EXPECT_EQ(Printed([] {
                          ConsolePrintTextNumber("Adding '", text.c_str(), "' length: ", number);
                      }),
                      Printed([] {
                          ConsolePrint(1, OLVEX_HERE, "Adding '%s' length: %d", text.c_str(),
                                       number);
                      }));
        }
    }
}

} // namespace
