/*
 * Compares a package with the game folder it would be built from. Run lists the campaign's source
 * files, looks up each packed file among them by its match key, and has Compare read both sides
 * block by block. Source files that no entry matched are reported at the end. Findings go to the
 * shared log, and progress advances by each entry's length. Entries must be taken in table order,
 * since the position of a file's first chunk is the sum of the chunk counts before it.
 */
#include "qdx/checks/FolderCheck.h"

#include "platform/Platform.h"
#include "qdx/checks/SourceWalk.h"
#include "qdx/common/ByteBlock.h"
#include "qdx/common/TextFormat.h"
#include "qdx/reader/PackageName.h"
#include "qdx/reader/PackedFile.h"
#include "qdx/reader/ShownName.h"

#include <algorithm>
#include <cstring>

namespace qdx {

namespace {

using ull = unsigned long long;

constexpr uint32_t kCompareBlock = 256u << 10;
// The packer stops on a relative name of this many bytes or more.
constexpr size_t kNameLimit = 80;

// The entry's name on this host: converted exactly where it can be, else as
// shown (which then matches no file).
std::string HostName(NameCodec& codec, const FileEntry& entry, uint32_t index) {
    NameField field = ParseNameField(entry.Name, kNameFieldSize);
    std::string host;
    if (field.Terminated && codec.ToHost(entry.Name, field.Length, &host)) {
        return host;
    }
    return ShownName(codec, entry, index);
}

// One Read may deliver fewer bytes than asked for, so it is repeated until the count is reached.
// Zero counts as failure like a negative result; otherwise a file that ends early would loop
// forever.
bool ReadAll(PackedFile& file, uint8_t* out, uint32_t count) {
    uint32_t got = 0;
    while (got < count) {
        int64_t n = file.Read(out + got, count - got);
        if (n <= 0) {
            return false;
        }
        got += static_cast<uint32_t>(n);
    }
    return true;
}

} // namespace

// The first entry that fits gives the name; *name is left alone when none does. An entry that
// cannot be read ends the search with false.
bool CampaignNameOf(Package& package, NameCodec& codec, std::string* name) {
    static const std::string kFolder = "DATA\\CAMPAIGNDATA\\";
    static const std::string kExtension = ".INI";
    if (!package.Fits(package.FileTable())) {
        return false;
    }
    for (uint32_t i = 0; i < package.Head().FileInfoCount; ++i) {
        FileEntry e;
        if (!package.ReadFile(i, &e)) {
            return false;
        }
        const std::string host = HostName(codec, e, i);
        const std::string key = MatchKey(host);
        // For Data\CampaignData\Northern Winds.ini the key has 36 bytes: 18 for the folder, 14 for
        // the name and 4 for the extension. The size test demands at least one byte of name, and
        // the search from byte 18 rules out subfolders. The match is made on the key but the name
        // is cut from the host text at the same positions, so MatchKey has to keep the length
        // unchanged.
        if (key.size() > kFolder.size() + kExtension.size() &&
            key.compare(0, kFolder.size(), kFolder) == 0 &&
            key.compare(key.size() - kExtension.size(), kExtension.size(), kExtension) == 0 &&
            key.find('\\', kFolder.size()) == std::string::npos) {
            *name = host.substr(kFolder.size(), host.size() - kFolder.size() - kExtension.size());
            return true;
        }
    }
    return false;
}

// False means only that the compare buffers could not be allocated. Differences go to the log, and
// the early ends that leave nothing to compare return true.
bool FolderCheck::Run(const std::string& game, const std::string& campaign) {
    std::string name = campaign;
    if (name.empty() && !CampaignNameOf(Pkg, Codec, &name)) {
        Log.Add(Problem::Folder, "",
                "the package holds no settings file DATA\\CAMPAIGNDATA\\<name>.INI to name the "
                "campaign, so the game folder's campaign files are not listed (name the "
                "campaign with --campaign)");
    }
    std::vector<SourceFile> sources;
    // Without a name the list stays empty, but the run goes on: packed files are then looked up
    // directly by their path in the game folder.
    if (!name.empty()) {
        sources = WalkCampaignSources(game, name, &Listed);
    }
    if (!Listed) {
        return true; // nothing is compared with a folder only partly read
    }
    // Indexes are sorted instead of the sources, so the lookup can be a binary search while the
    // last loop still reports in the order of the walk.
    std::vector<size_t> order(sources.size());
    for (size_t k = 0; k < order.size(); ++k) {
        order[k] = k;
    }
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return sources[a].Key < sources[b].Key; });
    std::vector<bool> packed(sources.size(), false);

    if (!Pkg.Fits(Pkg.FileTable())) {
        return true; // nothing can be compared; reported with the header
    }
    ByteBlock packedBytes = AllocateBlock(kCompareBlock);
    ByteBlock sourceBytes = AllocateBlock(kCompareBlock);
    if (packedBytes == nullptr || sourceBytes == nullptr) {
        return false;
    }
    // Counts the chunks of the entries passed so far: files of 3, 1 and 2 chunks start at 0, 3 and
    // 4. Each way through the loop to the next entry has to add ChkCnt, the one for a missing
    // source too, or later files would be read from the wrong chunks.
    uint64_t firstChunk = 0;
    for (uint32_t i = 0; i < Pkg.Head().FileInfoCount; ++i) {
        FileEntry e;
        if (!Pkg.ReadFile(i, &e)) {
            break; // reported by the structural checks
        }
        const std::string shown = ShownName(Codec, e, i);
        const std::string host = HostName(Codec, e, i);
        const std::string key = MatchKey(host);
        auto at =
            std::lower_bound(order.begin(), order.end(), key,
                             [&](size_t k, const std::string& v) { return sources[k].Key < v; });
        std::string path;
        if (at != order.end() && sources[*at].Key == key) {
            // Several sources can share one key. All of them are marked, so none is reported as
            // lacking from the package, and the first in sorted order is the one compared.
            for (auto same = at; same != order.end() && sources[*same].Key == key; ++same) {
                packed[*same] = true;
            }
            path = InGameFolder(game, sources[*at].Relative);
        } else {
            path = InGameFolder(game, host);
            if (plat::FileLength(path.c_str()) < 0) {
                Log.Add(Problem::NoSource, shown, "it is not in the game folder");
                firstChunk += e.ChkCnt;
                Bar.Advance(e.Len);
                continue;
            }
            // Without a campaign name there is no list to judge by, so the finding is left out.
            // The contents are compared in either case.
            if (!name.empty()) {
                Log.Add(Problem::NotTaken, shown,
                        "it is in the game folder, but the packer would not take it from there");
            }
        }
        Compare(e, firstChunk, shown, path, packedBytes.get(), sourceBytes.get());
        firstChunk += e.ChkCnt;
        Bar.Advance(e.Len);
    }

    // What is still unmarked matched no entry. The key's length decides the reason: 79 bytes would
    // still fit, 80 would not.
    for (size_t k = 0; k < sources.size(); ++k) {
        if (!packed[k]) {
            const std::string& key = sources[k].Key;
            Log.Add(
                Problem::NotPacked, EscapeControls(key),
                key.size() >= kNameLimit
                    ? "it is in the game folder, but its name is too long for a package"
                    : "the packer would take it from the game folder, but the package lacks it");
        }
    }
    return true;
}

// Stops at the first finding, so a file adds at most one line to the log here. Both buffers belong
// to Run, are reused from file to file and must hold kCompareBlock bytes each. Once the source
// stream is open, every way out closes it.
void FolderCheck::Compare(const FileEntry& e, uint64_t firstChunk, const std::string& name,
                          const std::string& path, uint8_t* packed, uint8_t* source) {
    PackedFile file(Pkg);
    std::string why;
    if (!file.Open(e, firstChunk, &why)) {
        return; // the structural checks report what is wrong with it
    }
    FILE* in = plat::OpenStream(path.c_str(), "rb");
    if (in == nullptr) {
        Log.Add(Problem::NoSource, name, "its file in the game folder cannot be opened");
        return;
    }
    // Stays at -1 when the seek to the end fails, so one test below covers a failed seek and a
    // failed tell.
    int64_t length = -1;
    if (plat::SeekStreamEnd(in)) {
        length = plat::TellStream(in);
    }
    if (length < 0 || !plat::SeekStream(in, 0)) {
        Log.Add(Problem::NoSource, name, "its file in the game folder cannot be read");
        plat::CloseStream(in);
        return;
    }
    // With equal lengths settled first, the loop can ask both sides for the same number of bytes.
    // The cast is sound because negative lengths have already returned.
    if (static_cast<uint64_t>(length) != e.Len) {
        Log.Add(Problem::Differs, name,
                Format("the game folder's file is %lld bytes, the packed file %u",
                       static_cast<long long>(length), e.Len));
        plat::CloseStream(in);
        return;
    }
    for (uint64_t at = 0; at < e.Len;) {
        // The last block takes what is left: 614400 bytes are read as 262144, 262144 and 90112.
        const uint32_t n =
            static_cast<uint32_t>(e.Len - at < kCompareBlock ? e.Len - at : kCompareBlock);
        if (!ReadAll(file, packed, n)) {
            Log.Add(Problem::Read, name, "its packed bytes cannot be read");
            break;
        }
        if (plat::ReadStream(in, source, n) != n) {
            Log.Add(Problem::Differs, name, "the game folder's file cannot be read to its end");
            break;
        }
        if (std::memcmp(packed, source, n) != 0) {
            uint32_t k = 0;
            // Needs no bound, because memcmp has just found a difference within the n bytes. The
            // reported position counts from 0 over the whole file, so k = 10 in the second block
            // is byte 262154.
            while (packed[k] == source[k]) {
                ++k;
            }
            Log.Add(Problem::Differs, name,
                    Format("it differs from the game folder's file at byte %llu",
                           static_cast<ull>(at + k)));
            break;
        }
        at += n;
    }
    plat::CloseStream(in);
}

} // namespace qdx
