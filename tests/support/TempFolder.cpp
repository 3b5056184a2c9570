/*
 * Gives a test a folder under the system's temporary folder and deletes it with the object. The
 * constructor looks for a free name and may enter the folder; the destructor leaves it first, then
 * adds owner permissions and removes everything. In between, the methods join relative paths to
 * Root. The free functions read an open stream and the test data into strings.
 */
#include "support/TempFolder.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// A file that cannot be opened reads as an empty string, just like an empty file; Exists tells
// them apart.
std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

} // namespace

TempFolder::TempFolder(Current current) {
    std::random_device seed;
    std::mt19937 gen(seed());
    // Ends as soon as Root is set; after 100 failed attempts Root is still empty and the
    // constructor throws.
    for (int attempt = 0; attempt < 100 && Root.empty(); ++attempt) {
        fs::path candidate = fs::temp_directory_path() / ("olvex-test-" + std::to_string(gen()));
        std::error_code ec;
        // Fails when the name is taken, so that no two objects share a folder.
        if (fs::create_directory(candidate, ec)) {
            Root = candidate;
        }
    }
    if (Root.empty()) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    if (current == Current::Enter) {
        Previous = fs::current_path();
        fs::current_path(Root);
    }
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // Goes back before the removal, so that the process is not left in a deleted folder. The error
    // codes keep the calls from throwing out of a destructor.
    if (!Previous.empty()) {
        fs::current_path(Previous, ec);
    }
    // Read-only entries made by a test must not stop the removal. Links are
    // left alone: changing one would change what it points to, which may lie
    // outside the folder.
    for (auto it = fs::recursive_directory_iterator(Root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_symlink(ec)) {
            // A folder gets its permissions before increment steps into it, so one that was
            // unreadable can be listed by then. The add option keeps the other bits.
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
    }
    fs::remove_all(Root, ec);
}

void TempFolder::Write(const std::string& relative, const std::string& bytes) const {
    fs::path path = Root / relative;
    // Makes the missing folders of a path such as "a/b/c.txt" first, since opening a stream does
    // not create them.
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void TempFolder::WriteSized(const std::string& relative, uintmax_t size) const {
    // Emptying the file first drops old content, so that the resize yields nothing but zero bytes.
    Write(relative, "");
    fs::resize_file(Root / relative, size);
}

void TempFolder::MakeFolder(const std::string& relative) const {
    fs::create_directories(Root / relative);
}

std::string TempFolder::Read(const std::string& relative) const {
    return ReadWhole(Root / relative);
}

bool TempFolder::Exists(const std::string& relative) const {
    std::error_code ec;
    // symlink_status looks at the link itself, not at its target. A missing name gives false
    // rather than an exception.
    return fs::exists(fs::symlink_status(Root / relative, ec));
}

std::vector<std::string> TempFolder::Entries(const std::string& relative) const {
    std::vector<std::string> names;
    // Throws when the folder is missing, while Tree gives an empty list for it.
    for (const auto& entry : fs::directory_iterator(Root / relative)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order, so sorting makes the result comparable.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> TempFolder::Tree(const std::string& relative) const {
    std::vector<std::string> names;
    const fs::path top = relative.empty() ? Root : Root / relative;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(top, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        names.push_back(fs::relative(it->path(), top).generic_string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadAndClose(FILE* stream) {
    if (stream == nullptr) {
        return "<none>";
    }
    std::string bytes;
    char buffer[4096];
    size_t got;
    // A 10,000-byte stream comes as 4096, 4096 and 1808 bytes. A read error stops the loop just as
    // the end does, and the bytes read so far are returned.
    while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) {
        bytes.append(buffer, got);
    }
    std::fclose(stream);
    return bytes;
}

std::string ReadTestData(const std::string& relative) {
    std::ifstream in(fs::path(OLVEX_TEST_DATA) / relative, std::ios::binary);
    // Throws, unlike ReadWhole, so that a missing file is not taken for an empty one.
    if (!in) {
        throw std::runtime_error("missing test data " + relative);
    }
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

} // namespace testsupport
