// Files opened by the path that their folder search found: exactly the entry
// found, and never by waiting on something that is not a regular file.
#include "platform/Files.h"
#include "platform/FolderSearch.h"
#include "platform/FoundFiles.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// The found paths of every file entry of a search.
std::vector<std::string> FoundPaths(const char* pattern) {
    std::vector<std::string> paths;
    plat::FolderEntry entry;
    plat::FolderSearch* search = plat::FolderSearchFirst(pattern, &entry);
    if (search == nullptr) {
        return paths;
    }
    do {
        if ((entry.Attributes & plat::kAttrDirectory) == 0) {
            char found[260];
            EXPECT_TRUE(plat::FolderSearchFoundPath(search, entry, found, sizeof found));
            paths.push_back(found);
        }
    } while (plat::FolderSearchNext(search, &entry));
    plat::FolderSearchClose(search);
    return paths;
}

std::string ReadFound(const std::string& path) {
    return testsupport::ReadAndClose(plat::OpenFoundStream(path.c_str()));
}

TEST(FoundFiles, OpenTheEntryFound) {
    testsupport::TempFolder folder;
    folder.Write("Data/CampaignData/Demo.ini", "settings");
    folder.MakeFolder("Data/CampaignData/Sub.ini");
#ifdef _WIN32
    const std::string expected = "DATA\\CampaignData\\Demo.ini";
#else
    const std::string expected = "Data/CampaignData/Demo.ini";
#endif
    EXPECT_EQ(FoundPaths("DATA\\CampaignData\\*.ini"), std::vector<std::string>{expected});
    EXPECT_EQ(ReadFound(expected), "settings");
    bool special = true;
    EXPECT_EQ(plat::FoundFileLength(expected.c_str(), &special), 8);
    EXPECT_FALSE(special);
    int fd = plat::OpenFoundDescriptor(expected.c_str());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(plat::DescriptorLength(fd), 8);
#ifndef _WIN32
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "reads wait for their bytes";
#endif
    plat::CloseDescriptor(fd);

    // Nothing else opens: a folder, a missing file, an empty path.
    for (const char* path : {"Data/CampaignData/Sub.ini", "Data/CampaignData/None.ini", ""}) {
        EXPECT_EQ(plat::OpenFoundDescriptor(path), -1) << path;
        EXPECT_EQ(ReadFound(path), "<none>") << path;
        EXPECT_EQ(plat::FoundFileLength(path, &special), -1) << path;
    }
}

// A held folder opens its files by their names alone, as the found path
// would: the file itself, and nothing that is not a regular file.
TEST(FoundFiles, HeldFolderOpensItsFilesByName) {
    testsupport::TempFolder folder;
    folder.Write("Audio/T/a.wav", "sound");
    folder.MakeFolder("Audio/T/sub.wav");
    const std::vector<std::string> found = FoundPaths("Audio\\T\\*.wav");
    ASSERT_EQ(found.size(), 1u);
    const std::string part = found[0].substr(0, found[0].size() - std::string("a.wav").size());
    plat::HeldFolder* held = plat::HoldFolder(part.c_str());
    ASSERT_NE(held, nullptr);
    int64_t length = -1;
    bool special = true;
    const int fd = plat::OpenFoundRegularIn(held, "a.wav", &length, &special);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(length, 5);
    EXPECT_FALSE(special);
    plat::CloseDescriptor(fd);
    for (const char* name : {"A.WAV", "none.wav", "sub.wav"}) {
#ifdef _WIN32
        if (std::string(name) == "A.WAV") {
            continue; // Windows names ignore letter case
        }
#endif
        EXPECT_EQ(plat::OpenFoundRegularIn(held, name, &length, &special), -1) << name;
    }
#ifndef _WIN32
    ASSERT_EQ(::mkfifo("Audio/T/pipe.wav", 0644), 0);
    EXPECT_EQ(plat::OpenFoundRegularIn(held, "pipe.wav", &length, &special), -1);
    EXPECT_TRUE(special) << "a named pipe fails at once";
#endif
    plat::ReleaseFolder(held);
    EXPECT_EQ(plat::HoldFolder("Audio/None/"), nullptr);
}

#ifndef _WIN32
// Names that differ only in letter case, which a Windows folder cannot hold:
// the found path names the folder listed and the file listed, and a file that
// has gone is not replaced by its case variant.
TEST(FoundFiles, CaseVariantsAreNeverTaken) {
    testsupport::TempFolder folder;
    folder.Write("Audio/n/a.dat", "listed");
    folder.Write("AUDIO/N/A.DAT", "other tree");
    folder.Write("Audio/n/x.dat", "file");
    folder.Write("Audio/n/X.DAT/inner.dat", "inner");
    const std::vector<std::string> found = FoundPaths("Audio\\N\\*.*");
    ASSERT_EQ(found, (std::vector<std::string>{"Audio/n/a.dat", "Audio/n/x.dat"}));
    EXPECT_EQ(ReadFound(found[0]), "listed");
    EXPECT_EQ(ReadFound(found[1]), "file");

    fs::remove(folder.Path() / "Audio/n/a.dat");
    folder.Write("Audio/n/A.dat", "a twin");
    bool special = true;
    EXPECT_EQ(plat::FoundFileLength(found[0].c_str(), &special), -1);
    EXPECT_FALSE(special);
    EXPECT_EQ(ReadFound(found[0]), "<none>");
}

// Entries that a Windows folder cannot hold fail at once, without waiting
// for a writer to a pipe or touching a device.
TEST(FoundFiles, SpecialFilesFailAtOnce) {
    testsupport::TempFolder folder;
    folder.MakeFolder("Audio");
    ASSERT_EQ(::mkfifo("Audio/pipe.dat", 0644), 0);
    fs::create_symlink("pipe.dat", folder.Path() / "Audio/link.wav");
    fs::create_symlink("/dev/zero", folder.Path() / "Audio/zero.dat");
    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "Audio/socket.dat");
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    fs::create_symlink("nowhere", folder.Path() / "Audio/dangling.dat");

    for (const char* path :
         {"Audio/pipe.dat", "Audio/link.wav", "Audio/zero.dat", "Audio/socket.dat"}) {
        bool special = false;
        EXPECT_EQ(plat::FoundFileLength(path, &special), -1) << path;
        EXPECT_TRUE(special) << path;
        EXPECT_EQ(plat::OpenFoundDescriptor(path), -1) << path;
        EXPECT_EQ(ReadFound(path), "<none>") << path;
    }
    // A link to nothing is a file that cannot be opened, not a special one.
    bool special = true;
    EXPECT_EQ(plat::FoundFileLength("Audio/dangling.dat", &special), -1);
    EXPECT_FALSE(special);
    ::close(sock);
}
#endif

} // namespace
