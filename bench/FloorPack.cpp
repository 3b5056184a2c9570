// The floor of the pipeline benchmark: a minimal program that does the
// packer's work and nothing more, so that the benchmark can tell how far the
// tool is above what that work costs. It scans the campaign's folders (one
// listing of each folder, one status query of each entry, one open and one
// read of each sound for its header copy), sorts the catalog, stages every
// file into a staging file in 5,000,000-byte chunks (one open, one status
// query and one read per small file), lays the chunks out as 2,048-byte
// packets in a layout file, and writes the package: header, tables, header
// blob and the layout file, with the checksum taken on the bytes as they
// pass. Every file is moved in 128 KiB blocks. It prints the packer's line
// for each file.
//
// Its package has the tool's bytes outside the seal fields (the seal words
// and width stay 0), so the benchmark compares the two as a check. It knows
// only what the benchmark's cases hold: ASCII names, and no sprites (a .qdr
// file ends it with status 2).
//
// usage: olvex_floor_pack PACKAGE CODE VERSION NAME...   (in the game folder)
#include "catalog/CatalogSort.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32_t kChunkSize = 5000000;
constexpr uint32_t kAlignment = 2048;
constexpr size_t kBlock = size_t{128} << 10;
constexpr size_t kHeaderSize = 116;
constexpr size_t kFileInfoSize = 104;
constexpr size_t kChunkInfoSize = 20;
constexpr size_t kPacketInfoSize = 8;
constexpr const char* kStagingName = "olvex_floor_staging.bin";
constexpr const char* kLayoutName = "olvex_floor_layout.bin";

[[noreturn]] void Fail(const char* what, const std::string& name) {
    std::fprintf(stderr, "olvex_floor_pack: %s %s: %s\n", what, name.c_str(), std::strerror(errno));
    unlink(kStagingName);
    unlink(kLayoutName);
    std::exit(1);
}

void PutLe32(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
    at[2] = static_cast<uint8_t>(v >> 16);
    at[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t GetLe32(const uint8_t* at) {
    return at[0] | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

uint32_t Hash(const std::string& name) {
    auto mapped = [](char c) -> uint32_t {
        return c == ':' ? '/' : static_cast<uint8_t>(Upper(c));
    };
    if (name.empty()) {
        return 0;
    }
    uint32_t h = mapped(name[0]) << 8;
    for (size_t k = 1; k < name.size(); ++k) {
        h = h + static_cast<uint32_t>(k - 1) + mapped(name[k]) * (h >> 4);
    }
    return h;
}

bool EndsWith(const std::string& name, const char* extension) {
    const size_t n = std::strlen(extension);
    if (name.size() < n) {
        return false;
    }
    for (size_t k = 0; k < n; ++k) {
        if (Upper(name[name.size() - n + k]) != extension[k]) {
            return false;
        }
    }
    return true;
}

// Names are ASCII here, so a path on disk is as long as its packed name,
// which the format holds to 79 characters: both fit in the record.
struct Entry {
    char Name[80] = {}; // as packed: upper case, '\' between folders
    char Path[80] = {}; // on disk
    uint32_t Len = 0;
    uint32_t Hash = 0;
    uint8_t Copy[40] = {}; // the header copy, CopyLen bytes
    uint32_t CopyLen = 0;
};

void SetTexts(Entry& entry, const std::string& name, const std::string& path) {
    if (name.size() >= sizeof entry.Name || path.size() >= sizeof entry.Path) {
        std::fprintf(stderr, "olvex_floor_pack: name too long: %s\n", path.c_str());
        std::exit(2);
    }
    std::memcpy(entry.Name, name.c_str(), name.size() + 1);
    std::memcpy(entry.Path, path.c_str(), path.size() + 1);
    entry.Hash = Hash(name);
}

// The packer's line for a file, put together by hand.
void PrintAdding(const Entry& entry) {
    char line[160];
    size_t n = std::strlen(entry.Name);
    std::memcpy(line, "Adding '", 8);
    std::memcpy(line + 8, entry.Name, n);
    n += 8;
    std::memcpy(line + n, "' length: ", 10);
    n += 10;
    char digits[12];
    size_t d = 0;
    for (uint32_t v = entry.Len; d == 0 || v != 0; v /= 10) {
        digits[d++] = static_cast<char>('0' + v % 10);
    }
    while (d > 0) {
        line[n++] = digits[--d];
    }
    line[n++] = '\n';
    std::fwrite(line, 1, n, stdout);
}

// A sound's header copy from the file's first bytes.
void SoundCopy(Entry& entry) {
    const int fd = open(entry.Path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Fail("cannot open", entry.Path);
    }
    uint8_t head[4096];
    const ssize_t got = read(fd, head, sizeof head);
    close(fd);
    if (got < 0) {
        Fail("cannot read", entry.Path);
    }
    const size_t n = static_cast<size_t>(got);
    if (n < 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) {
        return;
    }
    for (size_t at = 12; at + 8 <= n;) {
        const uint32_t size = GetLe32(head + at + 4);
        if (std::memcmp(head + at, "fmt ", 4) == 0) {
            if (size > 18) {
                return;
            }
            entry.CopyLen = size + 20;
            std::memcpy(entry.Copy, "RIFF", 4);
            PutLe32(entry.Copy + 4, size + 20);
            std::memcpy(entry.Copy + 8, "WAVEfmt ", 8);
            PutLe32(entry.Copy + 16, size);
            const size_t have = std::min<size_t>(size, n - at - 8);
            std::memcpy(entry.Copy + 20, head + at + 8, have);
            return;
        }
        at += 8 + size + (size & 1);
    }
}

// Catalogs one folder's entries in the order of their upper-case names;
// depth first into sub-folders when deep.
void ScanFolder(const std::string& folder, const std::string& packedFolder, const char* only,
                bool deep, std::vector<Entry>& catalog) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    std::vector<std::pair<std::string, std::string>> names; // upper, name
    while (const dirent* d = readdir(dir)) {
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) {
            continue;
        }
        std::string upper = d->d_name;
        std::transform(upper.begin(), upper.end(), upper.begin(), Upper);
        names.emplace_back(std::move(upper), d->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const auto& [upper, name] : names) {
        const std::string path = folder + "/" + name;
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) {
            Fail("cannot query", path);
        }
        if (S_ISDIR(st.st_mode)) {
            if (deep) {
                ScanFolder(path, packedFolder + upper + "\\", only, deep, catalog);
            }
            continue;
        }
        if (only != nullptr ? !EndsWith(upper, only)
                            : !(EndsWith(upper, ".WAV") || EndsWith(upper, ".INI") ||
                                EndsWith(upper, ".DAT") || EndsWith(upper, ".QDM") ||
                                EndsWith(upper, ".BIK") || EndsWith(upper, ".QDR"))) {
            continue;
        }
        if (EndsWith(upper, ".QDR")) {
            std::fprintf(stderr, "olvex_floor_pack: makes no sprite copies (%s)\n", path.c_str());
            std::exit(2);
        }
        catalog.emplace_back();
        Entry& entry = catalog.back();
        SetTexts(entry, packedFolder + upper, path);
        entry.Len = static_cast<uint32_t>(st.st_size);
        if (EndsWith(upper, ".WAV")) {
            SoundCopy(entry);
        }
    }
}

void WriteAll(int fd, const uint8_t* data, size_t size, const char* name) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n <= 0) {
            Fail("cannot write", name);
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void ReadAll(int fd, uint8_t* data, size_t size, const std::string& name) {
    while (size > 0) {
        const ssize_t n = read(fd, data, size);
        if (n <= 0) {
            Fail("cannot read", name);
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// Gathers writes in one block; XorOfWords of everything written when asked.
class Writer {
  public:
    Writer(int fd, const char* name, bool checksum) : Fd(fd), Name(name), Checksum(checksum) {}
    // Room for up to want bytes; at least one.
    uint8_t* Room(size_t* want) {
        if (Used == kBlock) {
            Flush();
        }
        *want = std::min(*want, kBlock - Used);
        return Block.data() + Used;
    }
    void Commit(size_t n) { Used += n; }
    void Put(const void* data, size_t n) {
        for (const uint8_t* p = static_cast<const uint8_t*>(data); n > 0;) {
            size_t now = n;
            uint8_t* room = Room(&now);
            std::memcpy(room, p, now);
            Commit(now);
            p += now;
            n -= now;
        }
    }
    void PutZeros(size_t n) {
        while (n > 0) {
            size_t now = n;
            uint8_t* room = Room(&now);
            std::memset(room, 0, now);
            Commit(now);
            n -= now;
        }
    }
    // Blocks start at multiples of kBlock, so their words are the file's;
    // the last one ends on a multiple of the alignment.
    void Flush() {
        if (Checksum) {
            // Two little-endian words at a time; every block but the last is
            // a whole number of them, and the last ends on the alignment.
            uint64_t pair = 0;
            for (size_t at = 0; at + 8 <= Used; at += 8) {
                uint64_t word;
                std::memcpy(&word, Block.data() + at, 8);
                pair ^= word;
            }
            Xor ^= static_cast<uint32_t>(pair) ^ static_cast<uint32_t>(pair >> 32);
        }
        WriteAll(Fd, Block.data(), Used, Name);
        Written += Used;
        Used = 0;
    }
    uint64_t Position() const { return Written + Used; }
    uint32_t XorOfWords() const { return Xor; }

  private:
    std::vector<uint8_t> Block = std::vector<uint8_t>(kBlock);
    int Fd;
    const char* Name;
    bool Checksum;
    size_t Used = 0;
    uint64_t Written = 0;
    uint32_t Xor = 0;
};

uint32_t VersionNumber(const char* text) {
    uint32_t parts[4] = {0, 0, 0, 0};
    for (uint32_t& part : parts) {
        if (*text < '0' || *text > '9') {
            break;
        }
        for (; *text >= '0' && *text <= '9'; ++text) {
            part = part * 10u + static_cast<uint32_t>(*text - '0');
        }
        if (*text != '.') {
            break;
        }
        ++text;
    }
    return parts[0] * 1000000u + parts[1] * 10000u + parts[2] * 100u + parts[3];
}

uint64_t AlignUp(uint64_t v) {
    return (v + kAlignment - 1) / kAlignment * kAlignment;
}

struct Chunk {
    uint32_t FileStart;
    uint32_t FileEnd;
    uint32_t PosStart; // in the layout file
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: olvex_floor_pack PACKAGE CODE VERSION NAME...\n");
        return 2;
    }
    std::string campaign = argv[4];
    for (int k = 5; k < argc; ++k) {
        campaign += std::string(" ") + argv[k];
    }
    std::string upperCampaign = campaign;
    std::transform(upperCampaign.begin(), upperCampaign.end(), upperCampaign.begin(), Upper);

    // ---- scan
    std::vector<Entry> catalog;
    {
        const std::string settings = "Data/CampaignData/" + campaign + ".ini";
        struct stat st {};
        if (stat(settings.c_str(), &st) != 0) {
            Fail("no settings file", settings);
        }
        catalog.emplace_back();
        SetTexts(catalog.back(), "DATA\\CAMPAIGNDATA\\" + upperCampaign + ".INI", settings);
        catalog.back().Len = static_cast<uint32_t>(st.st_size);
    }
    ScanFolder("Maps/" + campaign, "MAPS\\" + upperCampaign + "\\", ".QDM", false, catalog);
    for (const char* root : {"Audio", "Voice", "Cinematics"}) {
        std::string upperRoot = root;
        std::transform(upperRoot.begin(), upperRoot.end(), upperRoot.begin(), Upper);
        ScanFolder(std::string(root) + "/" + campaign, upperRoot + "\\" + upperCampaign + "\\",
                   nullptr, true, catalog);
    }

    // ---- sort: the packer's order, equal hashes included
    std::vector<uint32_t> hashes;
    hashes.reserve(catalog.size());
    for (const Entry& entry : catalog) {
        hashes.push_back(entry.Hash);
    }
    // The records in that order, so that every pass after reads them front to
    // back.
    {
        const std::vector<size_t> order = SelectionSortOrder(hashes);
        std::vector<Entry> sorted(order.size());
        for (size_t k = 0; k < order.size(); ++k) {
            sorted[k] = catalog[order[k]];
        }
        catalog.swap(sorted);
    }

    // ---- staging
    std::vector<uint8_t> block(kBlock);
    const int staging = open(kStagingName, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (staging < 0) {
        Fail("cannot create", kStagingName);
    }
    size_t used = 0;
    uint64_t staged = 0;
    for (const Entry& entry : catalog) {
        PrintAdding(entry);
        const int fd = open(entry.Path, O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || fstat(fd, &st) != 0) {
            Fail("cannot open", entry.Path);
        }
        for (uint32_t done = 0; done < entry.Len;) {
            if (used == kBlock) {
                WriteAll(staging, block.data(), used, kStagingName);
                used = 0;
            }
            const size_t now = std::min<size_t>(entry.Len - done, kBlock - used);
            ReadAll(fd, block.data() + used, now, entry.Path);
            used += now;
            done += static_cast<uint32_t>(now);
        }
        staged += entry.Len;
        close(fd);
    }
    WriteAll(staging, block.data(), used, kStagingName);

    // ---- layout: each chunk a packet on a multiple of the alignment
    const int layout = open(kLayoutName, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (layout < 0 || lseek(staging, 0, SEEK_SET) != 0) {
        Fail("cannot create", kLayoutName);
    }
    std::vector<Chunk> chunks;
    {
        // The staged chunks lie back to back in catalog order. The staging
        // file is read a block at a time; a whole block of a large chunk goes
        // straight into an empty layout block.
        Writer out(layout, kLayoutName, false);
        uint64_t unread = staged;
        size_t inWindow = 0; // staged bytes in the window, from at
        size_t at = 0;
        for (const Entry& entry : catalog) {
            for (uint32_t start = 0; start < entry.Len; start += kChunkSize) {
                const uint32_t len = std::min(entry.Len - start, kChunkSize);
                chunks.push_back({start, start + len, static_cast<uint32_t>(out.Position())});
                for (uint32_t done = 0; done < len;) {
                    size_t room = kBlock;
                    uint8_t* into = out.Room(&room);
                    if (inWindow == 0 && room == kBlock && len - done >= kBlock) {
                        ReadAll(staging, into, kBlock, kStagingName);
                        out.Commit(kBlock);
                        unread -= kBlock;
                        done += static_cast<uint32_t>(kBlock);
                        continue;
                    }
                    if (inWindow == 0) {
                        inWindow = static_cast<size_t>(std::min<uint64_t>(kBlock, unread));
                        ReadAll(staging, block.data(), inWindow, kStagingName);
                        unread -= inWindow;
                        at = 0;
                    }
                    const size_t now = std::min<size_t>(len - done, inWindow);
                    out.Put(block.data() + at, now);
                    at += now;
                    inWindow -= now;
                    done += static_cast<uint32_t>(now);
                }
                out.PutZeros(static_cast<size_t>(AlignUp(out.Position()) - out.Position()));
            }
        }
        out.Flush();
    }
    close(staging);
    unlink(kStagingName);
    const uint64_t dataLength = static_cast<uint64_t>(lseek(layout, 0, SEEK_END));

    // ---- the package
    const uint64_t files = catalog.size();
    uint64_t blobSize = 0;
    for (const Entry& entry : catalog) {
        blobSize += entry.CopyLen;
    }
    const uint64_t tablesEnd = kHeaderSize + kFileInfoSize * files +
                               (kChunkInfoSize + kPacketInfoSize) * chunks.size() + blobSize;
    const uint64_t dataBase = AlignUp(tablesEnd);
    const int package = open(argv[1], O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (package < 0) {
        Fail("cannot create", argv[1]);
    }
    uint8_t header[kHeaderSize] = {};
    auto field = [&](size_t offset, uint64_t value) {
        PutLe32(header + offset, static_cast<uint32_t>(value));
    };
    const uint64_t chunkOffset = kHeaderSize + kFileInfoSize * files;
    const uint64_t packetOffset = chunkOffset + kChunkInfoSize * chunks.size();
    field(0, 0x0001000F);
    field(8, 0xFA7E843F);
    field(12, VersionNumber(argv[3]));
    field(20, dataBase + dataLength);
    header[36] = static_cast<uint8_t>(argv[2][0]);
    header[37] = static_cast<uint8_t>(argv[2][0] != '\0' ? argv[2][1] : 0);
    field(52, kHeaderSize);
    field(60, kHeaderSize);
    field(64, files);
    field(68, chunkOffset);
    field(72, chunks.size());
    field(76, packetOffset);
    field(80, chunks.size());
    field(96, blobSize > 0 ? packetOffset + kPacketInfoSize * chunks.size() : 0);
    field(100, blobSize);
    Writer out(package, argv[1], true);
    out.Put(header, sizeof header);
    uint32_t k = 0;
    uint32_t blobAt = 0;
    for (const Entry& entry : catalog) {
        uint8_t info[kFileInfoSize] = {};
        std::memcpy(info, entry.Name, sizeof entry.Name);
        const uint32_t count = (entry.Len + kChunkSize - 1) / kChunkSize;
        PutLe32(info + 80, entry.Hash);
        PutLe32(info + 84, entry.Len);
        PutLe32(info + 88, count);
        PutLe32(info + 92, k);
        PutLe32(info + 96, entry.CopyLen > 0 ? blobAt : 0);
        PutLe32(info + 100, entry.CopyLen);
        blobAt += entry.CopyLen;
        k += count;
        out.Put(info, sizeof info);
    }
    for (uint32_t j = 0; j < chunks.size(); ++j) {
        uint8_t info[kChunkInfoSize] = {};
        PutLe32(info + 4, chunks[j].FileStart);
        PutLe32(info + 8, chunks[j].FileEnd);
        PutLe32(info + 12, 1);
        PutLe32(info + 16, j);
        out.Put(info, sizeof info);
    }
    for (const Chunk& chunk : chunks) {
        uint8_t info[kPacketInfoSize];
        PutLe32(info, static_cast<uint32_t>(dataBase + chunk.PosStart));
        PutLe32(info + 4,
                static_cast<uint32_t>(dataBase + chunk.PosStart + chunk.FileEnd - chunk.FileStart));
        out.Put(info, sizeof info);
    }
    for (const Entry& entry : catalog) {
        out.Put(entry.Copy, entry.CopyLen);
    }
    out.PutZeros(static_cast<size_t>(dataBase - tablesEnd));
    if (lseek(layout, 0, SEEK_SET) != 0) {
        Fail("cannot read", kLayoutName);
    }
    for (uint64_t done = 0; done < dataLength;) {
        size_t now = static_cast<size_t>(std::min<uint64_t>(dataLength - done, kBlock));
        uint8_t* room = out.Room(&now);
        ReadAll(layout, room, now, kLayoutName);
        out.Commit(now);
        done += now;
    }
    out.Flush();
    close(layout);
    unlink(kLayoutName);
    // The checksum makes the XOR of all words 0; it was 0 while they passed.
    field(16, out.XorOfWords());
    if (pwrite(package, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) ||
        close(package) != 0) {
        Fail("cannot write", argv[1]);
    }
    std::printf("Length of campaign file '%s' = %u.\n", argv[1],
                static_cast<unsigned>(dataBase + dataLength));
    return 0;
}
