// The rules that Windows applies to files, kept by both builds: a read-only
// file is not written, created over or removed, whoever runs the tool, and no
// file is created under a name that Windows forbids.
#include "platform/Files.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

TEST(FileRules, ReadOnlyFilesAreKept) {
    testsupport::TempFolder folder;
    folder.Write("Out/Locked.QDX", "kept");
    fs::permissions(folder.Path() / "Out/Locked.QDX", fs::perms::owner_write,
                    fs::perm_options::remove);
    // Each spelling reaches the same file, as on Windows.
    for (const char* path : {"Out\\Locked.QDX", "OUT\\LOCKED.QDX"}) {
        SCOPED_TRACE(path);
        for (const char* mode : {"wb", "wb+", "ab", "rb+"}) {
            FILE* stream = plat::OpenStream(path, mode);
            EXPECT_EQ(stream, nullptr) << mode;
            if (stream != nullptr) {
                std::fclose(stream);
            }
        }
        const std::pair<plat::Access, bool> opens[] = {{plat::Access::Write, false},
                                                       {plat::Access::ReadWrite, false},
                                                       {plat::Access::Write, true},
                                                       {plat::Access::ReadWrite, true}};
        for (const auto& [access, create] : opens) {
            int fd = plat::OpenDescriptor(path, access, create);
            EXPECT_EQ(fd, -1) << static_cast<int>(access) << " " << create;
            if (fd >= 0) {
                plat::CloseDescriptor(fd);
            }
        }
        EXPECT_FALSE(plat::RemoveFile(path));
        EXPECT_EQ(folder.Read("Out/Locked.QDX"), "kept");
    }
    // Reading is fine.
    FILE* stream = plat::OpenStream("OUT\\LOCKED.QDX", "rb");
    ASSERT_NE(stream, nullptr);
    std::fclose(stream);
    EXPECT_EQ(plat::FileLength("Out\\Locked.QDX"), 4);

    fs::permissions(folder.Path() / "Out/Locked.QDX", fs::perms::owner_write,
                    fs::perm_options::add);
    EXPECT_TRUE(plat::RemoveFile("OUT\\LOCKED.QDX"));
    EXPECT_FALSE(folder.Exists("Out/Locked.QDX"));
}

TEST(FileRules, CharactersThatWindowsForbidsInNames) {
    using namespace std::string_literals;
    const std::pair<std::string, bool> cases[] = {
        {"A.QDX", false},
        {"A b;c,d=e+f[g]h'i!~.QDX", false},
        {"\x7F\xC3\xA9\xFF", false}, // DEL and bytes beyond ASCII are fine
        {"", false},
        {"A\x01", true},
        {"A\x1F", true},
        {"A\0B"s, true}, // a NUL inside the name, as a package may hold
        {" ", false},
    };
    for (const auto& [name, forbidden] : cases) {
        EXPECT_EQ(plat::ForbiddenInName(name), forbidden) << name;
    }
    for (char c : std::string("<>:\"/\\|?*")) {
        EXPECT_TRUE(plat::ForbiddenInName("A"s + c + ".QDX")) << c;
    }
}

TEST(FileRules, WhyWindowsCannotHoldAName) {
    using plat::NameFault;
    const std::pair<const char*, NameFault> cases[] = {
        {"THEME.WAV", NameFault::None},    {"..A.WAV", NameFault::None},
        {"A?.WAV", NameFault::Character},  {"CON.WAV", NameFault::Device},
        {"conin$", NameFault::Device},     {"CLOCK$.WAV", NameFault::None},
        {"TRAIL.", NameFault::DroppedEnd}, {"SPACE ", NameFault::DroppedEnd},
        {"A.WAV.", NameFault::DroppedEnd}, {"NUL.", NameFault::Device}, // a device first
        {"A*.", NameFault::Character}, // a forbidden character first
    };
    for (const auto& [name, fault] : cases) {
        EXPECT_EQ(plat::FaultOfName(name), fault) << name;
    }
}

TEST(FileRules, NamesThatWindowsForbidsAreNotCreated) {
    testsupport::TempFolder folder;
    folder.MakeFolder("Out");
    std::vector<std::string> names = {"A*.QDX", "A?.QDX",  "A<.QDX",    "A>.QDX",
                                      "A|.QDX", "A\".QDX", "A\x01.QDX", "A\x1F.QDX"};
#ifndef _WIN32
    // On Windows a colon names a drive, or a stream of another file.
    names.push_back("x:y.QDX");
#endif
    for (const std::string& name : names) {
        for (const std::string& path : {name, "Out\\" + name}) {
            FILE* stream = plat::OpenStream(path.c_str(), "wb");
            EXPECT_EQ(stream, nullptr) << path;
            if (stream != nullptr) {
                std::fclose(stream);
            }
            int fd = plat::OpenDescriptor(path.c_str(), plat::Access::ReadWrite, true);
            EXPECT_EQ(fd, -1) << path;
            if (fd >= 0) {
                plat::CloseDescriptor(fd);
            }
        }
    }
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"Out"});
    EXPECT_EQ(folder.Entries("Out"), std::vector<std::string>{});
    // Other characters outside letters and digits are fine.
    FILE* stream = plat::OpenStream("Out\\A b;c,d=e+f[g]h'i!.QDX", "wb");
    ASSERT_NE(stream, nullptr);
    std::fclose(stream);
}

} // namespace
