#include "support/TempFolder.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testsupport {

TempFolder::TempFolder() : Previous(fs::current_path()) {
    std::random_device seed;
    std::mt19937 gen(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = fs::temp_directory_path() / ("olvex-test-" + std::to_string(gen()));
        std::error_code ec;
        if (fs::create_directory(candidate, ec)) {
            Root = candidate;
            fs::current_path(Root);
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempFolder::~TempFolder() {
    std::error_code ec;
    fs::current_path(Previous, ec);
    for (auto it = fs::recursive_directory_iterator(Root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(Root, ec);
}

void TempFolder::Write(const std::string& relative, const std::string& bytes) const {
    fs::path path = Root / relative;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempFolder::Read(const std::string& relative) const {
    std::ifstream in(Root / relative, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

bool TempFolder::Exists(const std::string& relative) const {
    std::error_code ec;
    return fs::exists(Root / relative, ec);
}

std::string ReadTestData(const std::string& relative) {
    std::ifstream in(fs::path(OLVEX_TEST_DATA) / relative, std::ios::binary);
    if (!in) {
        throw std::runtime_error("missing test data " + relative);
    }
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

} // namespace testsupport
