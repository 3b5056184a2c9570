/*
 * Catalogues a game folder into a Campaign, lays out the package that campaign should give, and
 * compares a finished package with it. CampaignFromFolder reads files whole into memory and
 * attaches the header copies made for sounds and sprites. ExpectedPackage sorts the files by name
 * hash and writes header, tables, header copies and chunk data into one string. CheckPackage
 * builds that string again, then tests the seal fields by their own rules, since the model leaves
 * them zero. The integer helpers check no bounds: their callers must make sure that four bytes
 * exist at the offset.
 */
#include "e2e/PackageCheck.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;

namespace e2e {
namespace {

uint32_t Le32(const std::string& bytes, size_t offset) {
    uint32_t value = 0;
    // Goes from the last byte down, so the byte at offset ends up lowest. The cast to uint8_t
    // keeps bytes from 0x80 up from being sign-extended over the higher bits.
    for (int n = 3; n >= 0; --n) {
        value = value << 8 | static_cast<uint8_t>(bytes[offset + n]);
    }
    return value;
}

// Overwrites four bytes in place, low byte first, and never lengthens the string.
void Put(std::string& bytes, size_t offset, uint32_t value) {
    for (int n = 0; n < 4; ++n) {
        bytes[offset + n] = static_cast<char>(value >> (8 * n));
    }
}

std::string Le32Text(uint32_t value) {
    std::string bytes(4, '\0');
    Put(bytes, 0, value);
    return bytes;
}

uint32_t Be32(const std::string& bytes, size_t offset) {
    uint32_t value = 0;
    for (int n = 0; n < 4; ++n) {
        value = value << 8 | static_cast<uint8_t>(bytes[offset + n]);
    }
    return value;
}

// Rounds up to a multiple of 2048: 0 stays 0, 1 gives 2048, 2049 gives 4096.
size_t Align(size_t value) {
    return (value + 2047) / 2048 * 2048;
}

std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Extension(const std::string& name) {
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? "" : Upper(name.substr(dot));
}

bool Packed(const std::string& extension) {
    for (const char* e : {".QDR", ".WAV", ".INI", ".DAT", ".QDM", ".BIK"}) {
        if (extension == e) {
            return true;
        }
    }
    return false;
}

// The name is put in upper case first, so the extension tests here and the later hash see the
// stored form. Header stays empty for other extensions, and when the copy function rejects the
// content.
void AddFile(Campaign& campaign, const fs::path& file, const std::string& name) {
    PackedFile packed{Upper(name), ReadFile(file), ""};
    std::string extension = Extension(packed.Name);
    if (extension == ".WAV") {
        packed.Header = SoundCopyOf(packed.Bytes);
    } else if (extension == ".QDR") {
        packed.Header = SpriteCopyOf(packed.Bytes);
    }
    campaign.Files.push_back(packed);
}

void AddTree(Campaign& campaign, const fs::path& folder, const std::string& prefix) {
    // With the error code, a folder that doesn't exist gives an empty loop instead of an
    // exception, so a campaign may lack any of these folders.
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        std::string leaf = entry.path().filename().string();
        if (entry.is_directory()) {
            AddTree(campaign, entry.path(), prefix + leaf + "\\");
        } else if (Packed(Extension(leaf))) {
            AddFile(campaign, entry.path(), prefix + leaf);
        }
    }
}

} // namespace

uint32_t NameHashOf(const std::string& name) {
    auto map = [](uint8_t b) -> uint32_t {
        if (b == ':') {
            return '/';
        }
        if (b >= 'a' && b <= 'z') {
            return b - 0x20u;
        }
        return b;
    };
    if (name.empty()) {
        return 0;
    }
    uint32_t h = map(static_cast<uint8_t>(name[0])) << 8;
    for (size_t n = 1; n < name.size(); ++n) {
        uint32_t i = static_cast<uint32_t>(n - 1);
        // Arithmetic wraps at 32 bits. For "AB", h starts as 0x4100 and becomes 0x4100 + 0 + 0x42
        // * 0x410 = 0x14D20.
        h = h + i + map(static_cast<uint8_t>(name[n])) * (h >> 4);
    }
    return h;
}

std::string SoundCopyOf(const std::string& file) {
    if (file.size() < 12 || file.compare(0, 4, "RIFF") != 0 || file.compare(8, 4, "WAVE") != 0) {
        return "";
    }
    for (size_t at = 12; at + 8 <= file.size();) {
        uint32_t size = Le32(file, at + 4);
        if (file.compare(at, 4, "fmt ") == 0) {
            if (size > 18) {
                return "";
            }
            std::string data = file.substr(at + 8, size);
            // A chunk cut off by the end of the file is filled with zeros to its declared size.
            data.resize(size, '\0');
            // The first length is that of the whole copy, its own 8 leading bytes included: a
            // 16-byte block gives 36.
            return "RIFF" + Le32Text(size + 20) + "WAVEfmt " + Le32Text(size) + data;
        }
        // Chunks start at even offsets, so an odd size is followed by one filler byte.
        at += 8 + size + (size & 1);
    }
    return "";
}

std::string SpriteCopyOf(const std::string& file) {
    if (file.size() < 12 || file.compare(0, 4, "FORM") != 0 || file.compare(8, 4, "QDAR") != 0) {
        return "";
    }
    for (size_t at = 12; at + 8 <= file.size();) {
        uint32_t size = Be32(file, at + 4);
        if (file.compare(at, 4, "HEDR") == 0) {
            // Counts from the start of the file: 12 bytes of form header, 8 of chunk header, then
            // the data. A leading HEDR of 40 bytes gives 60.
            return file.substr(0, size + 20);
        }
        at += 8 + size + (size & 1);
    }
    return "";
}

Campaign CampaignFromFolder(const fs::path& game, const std::string& name, const std::string& code,
                            uint32_t version) {
    Campaign campaign{code, version, {}};
    // Added without a look at the disk; a settings file that can't be opened becomes an entry with
    // no bytes.
    AddFile(campaign, game / "Data" / "CampaignData" / (name + ".ini"),
            "Data\\CampaignData\\" + name + ".ini");
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(game / "Maps" / name, ec)) {
        std::string leaf = entry.path().filename().string();
        if (!entry.is_directory() && Extension(leaf) == ".QDM") {
            AddFile(campaign, entry.path(), "Maps\\" + name + "\\" + leaf);
        }
    }
    for (const char* root : {"Audio", "Voice", "Cinematics"}) {
        AddTree(campaign, game / root / name, std::string(root) + "\\" + name + "\\");
    }
    return campaign;
}

// 37 and 96 share no factor, so the 64 inputs used by this function and ValuePosition land on 64
// different positions out of 96. Signature bits 0, 1 and 2 go to 5, 42 and 79; value bit 0 goes to
// 37.
int SignaturePosition(int bit) {
    return (37 * bit + 5) % 96;
}
int ValuePosition(int bit) {
    return (37 * (bit + 32) + 5) % 96;
}

std::string ExpectedPackage(const Campaign& campaign) {
    std::vector<PackedFile> files = campaign.Files;
    // Directory order is unspecified, so the hash decides the order. Files with equal hashes keep
    // their order from the campaign.
    std::stable_sort(files.begin(), files.end(), [](const PackedFile& a, const PackedFile& b) {
        return NameHashOf(a.Name) < NameHashOf(b.Name);
    });
    size_t chunks = 0, blob = 0;
    for (const PackedFile& f : files) {
        // Rounds up: 5000001 bytes take two chunks, an empty file none.
        chunks += (f.Bytes.size() + 4999999) / 5000000;
        blob += f.Header.size();
    }
    // The tables follow each other without gaps. One file with one chunk and no header copy gives
    // 116, 220, 240 and 248, and the data then start at 2048.
    const size_t fileTable = 116, chunkTable = fileTable + 104 * files.size();
    const size_t packetTable = chunkTable + 20 * chunks, blobAt = packetTable + 8 * chunks;
    const size_t base = Align(blobAt + blob);

    // Fields not written below, the seal fields among them, stay zero. Code must have two
    // characters, or replacing bytes 36 and 37 would shift everything after them.
    std::string package(base, '\0');
    Put(package, 0, 0x0001000F);
    Put(package, 8, 0xFA7E843F);
    Put(package, 12, campaign.Version);
    package.replace(36, 2, campaign.Code.substr(0, 2));
    Put(package, 52, 116);
    Put(package, 60, static_cast<uint32_t>(fileTable));
    Put(package, 64, static_cast<uint32_t>(files.size()));
    Put(package, 68, static_cast<uint32_t>(chunkTable));
    Put(package, 72, static_cast<uint32_t>(chunks));
    Put(package, 76, static_cast<uint32_t>(packetTable));
    Put(package, 80, static_cast<uint32_t>(chunks));
    Put(package, 96, blob > 0 ? static_cast<uint32_t>(blobAt) : 0);
    Put(package, 100, static_cast<uint32_t>(blob));

    size_t k = 0, blobOffset = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const PackedFile& f = files[i];
        const size_t entry = fileTable + 104 * i;
        package.replace(entry, f.Name.size(), f.Name);
        Put(package, entry + 80, NameHashOf(f.Name));
        Put(package, entry + 84, static_cast<uint32_t>(f.Bytes.size()));
        Put(package, entry + 88, static_cast<uint32_t>((f.Bytes.size() + 4999999) / 5000000));
        Put(package, entry + 92, static_cast<uint32_t>(k));
        // Relative to the start of the header copies, not of the package.
        Put(package, entry + 96, f.Header.empty() ? 0 : static_cast<uint32_t>(blobOffset));
        Put(package, entry + 100, static_cast<uint32_t>(f.Header.size()));
        package.replace(blobAt + blobOffset, f.Header.size(), f.Header);
        blobOffset += f.Header.size();
        // k runs on across files, while start and end count within one file.
        for (size_t start = 0; start < f.Bytes.size(); start += 5000000, ++k) {
            size_t end = std::min(start + 5000000, f.Bytes.size());
            Put(package, chunkTable + 20 * k + 4, static_cast<uint32_t>(start));
            Put(package, chunkTable + 20 * k + 8, static_cast<uint32_t>(end));
            Put(package, chunkTable + 20 * k + 12, 1);
            Put(package, chunkTable + 20 * k + 16, static_cast<uint32_t>(k));
            // The package ends on a 2048 boundary here, so its size is where this chunk begins.
            // The end written next leaves out the padding.
            Put(package, packetTable + 8 * k, static_cast<uint32_t>(package.size()));
            Put(package, packetTable + 8 * k + 4,
                static_cast<uint32_t>(package.size() + end - start));
            package += f.Bytes.substr(start, end - start);
            package.resize(Align(package.size()), '\0');
        }
    }
    return package;
}

std::vector<std::string> CheckPackage(const std::string& package, const Campaign& campaign) {
    std::vector<std::string> problems;
    auto problem = [&](const std::string& text) { problems.push_back(text); };
    std::string expected = ExpectedPackage(campaign);
    // Equal lengths are needed for the reads below: the model has at least 2048 bytes, so the
    // fixed offsets then exist.
    if (package.size() != expected.size()) {
        problem("length " + std::to_string(package.size()) + ", expected " +
                std::to_string(expected.size()));
        return problems;
    }
    for (size_t n = 0; n < package.size(); ++n) {
        bool sealField = (n >= 4 && n < 8) || (n >= 16 && n < 36);
        if (!sealField && package[n] != expected[n]) {
            std::ostringstream text;
            text << "first differing byte at offset " << n << ": "
                 << +static_cast<uint8_t>(package[n]) << ", expected "
                 << +static_cast<uint8_t>(expected[n]);
            problem(text.str());
            break;
        }
    }
    if (Le32(package, 20) != package.size()) {
        problem("FileLength " + std::to_string(Le32(package, 20)));
    }
    uint32_t sum = 0;
    // The length is a multiple of 2048 by now, so the words cover every byte.
    for (size_t n = 0; n + 4 <= package.size(); n += 4) {
        sum ^= Le32(package, n);
    }
    if (sum != 0) {
        problem("the XOR of all words is " + std::to_string(sum));
    }
    auto bit = [&](int position) {
        // The 96 seal bits fill three words from offset 24: position 42 is bit 10 of the word at
        // 28.
        return (Le32(package, 24 + 4 * (position / 32)) >> (position % 32)) & 1u;
    };
    uint32_t signature = 0;
    for (int i = 0; i < 32; ++i) {
        signature |= bit(SignaturePosition(i)) << i;
    }
    if (signature != kSignature) {
        problem("the seal does not hold the signature");
    }
    // Width 5 asks for a set bit at ValuePosition(5) = 1374 % 96 = 30. Width 0 asks for none, and
    // the limit of 31 keeps the position within the value's own bits.
    uint32_t width = Le32(package, 4);
    if (width > 31) {
        problem("SealWidth " + std::to_string(width));
    } else if (width > 0 && bit(ValuePosition(static_cast<int>(width))) != 1) {
        problem("the seal value's highest bit is not at its width");
    }
    return problems;
}

} // namespace e2e
