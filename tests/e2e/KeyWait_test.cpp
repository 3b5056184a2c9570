// The key wait after a count error, on a real pseudo-terminal: one key ends
// it without Enter, an escape sequence or a character of several bytes is
// consumed whole, and a signal that ends the wait leaves the terminal as it
// was.
#include "e2e/GameFolder.h"
#include "support/Terminal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

namespace e2e {
namespace {

using testsupport::Terminal;

TEST(KeyWait, OneKeyWithoutEnterEndsTheWait) {
    if (UnderEmulator()) {
        GTEST_SKIP() << "the emulator's console is not a POSIX terminal";
    }
    // A letter, an arrow and a function key, and characters of two, three
    // and four bytes in UTF-8.
    for (const std::string key :
         {"x", "\x1b[A", "\x1b[15~", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x99\x82"}) {
        SCOPED_TRACE(testing::PrintToString(key));
        // After the tool ends, the shell reports what is left unread on the
        // terminal, so a half-consumed escape sequence shows up.
        // Appended piece by piece: g++ 12 warns wrongly (-Wrestrict) about a
        // literal joined in front of a string.
        std::string command(1, '\'');
        command += Executable();
        command += "'; echo \"STATUS=$?\"; stty -icanon -echo min 0 time 3; "
                   "printf 'LEFT=['; head -c 16; printf ']DONE\\n'";
        Terminal term(command);
        ASSERT_TRUE(term.WaitFor("Press Enter to continue.", 10000)) << term.Seen;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(term.Seen.find("STATUS="), std::string::npos) << "ended without a key";
        ASSERT_TRUE(term.Type(key));
        ASSERT_TRUE(term.WaitFor("]DONE", 10000)) << term.Seen;
        EXPECT_NE(term.Seen.find("STATUS=55"), std::string::npos) << term.Seen;
        EXPECT_NE(term.Seen.find("LEFT=[]DONE"), std::string::npos) << term.Seen;
        // Nothing typed is echoed.
        EXPECT_EQ(term.Seen.find("continue.\r\nx"), std::string::npos) << term.Seen;
        EXPECT_EQ(term.ExitStatus(5000), 0);
    }
}

// Ctrl+C and Ctrl+\ typed, a kill request and a closed terminal during the
// wait: the tool ends by the signal, and the terminal's settings afterwards
// are those from before it started. The shell traps the signals so that it
// outlives the tool and reports.
TEST(KeyWait, SignalLeavesTheTerminalAsItWas) {
    if (UnderEmulator()) {
        GTEST_SKIP() << "the emulator's console is not a POSIX terminal";
    }
    struct Case {
        const char* What;
        const char* Typed; // typed on the terminal, or null
        int Signal;        // sent to the process group when nothing is typed
        int Status;
    };
    const Case cases[] = {
        {"Ctrl+C", "\x03", 0, 128 + SIGINT},
        {"Ctrl+\\", "\x1c", 0, 128 + SIGQUIT},
        {"kill request", nullptr, SIGTERM, 128 + SIGTERM},
        {"closed terminal", nullptr, SIGHUP, 128 + SIGHUP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        std::string command = "ulimit -c 0; trap 'echo TRAPPED' INT QUIT TERM HUP; "
                              "printf 'BEFORE=[%s]\\n' \"$(stty -g)\"; '";
        command += Executable();
        command += "'; echo \"STATUS=$?\"; printf 'AFTER=[%s]\\n' \"$(stty -g)\"; echo DONE";
        Terminal term(command);
        ASSERT_TRUE(term.WaitFor("Press Enter to continue.", 10000)) << term.Seen;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (c.Typed != nullptr) {
            ASSERT_TRUE(term.Type(c.Typed));
        } else {
            ASSERT_TRUE(term.Signal(c.Signal));
        }
        ASSERT_TRUE(term.WaitFor("DONE", 10000)) << term.Seen;
        EXPECT_NE(term.Seen.find("STATUS=" + std::to_string(c.Status)), std::string::npos)
            << term.Seen;
        auto settings = [&](const std::string& mark) {
            size_t at = term.Seen.find(mark + "=[");
            size_t end = term.Seen.find(']', at);
            if (at == std::string::npos || end == std::string::npos) {
                return std::string("(missing)");
            }
            at += mark.size() + 2;
            return term.Seen.substr(at, end - at);
        };
        EXPECT_EQ(settings("AFTER"), settings("BEFORE")) << term.Seen;
        EXPECT_EQ(term.ExitStatus(5000), 0);
    }
}

} // namespace
} // namespace e2e
