/*
 * Builds a random game folder for one campaign from a seed, as a list of entries in memory, and
 * can then write that list to disk or print it as text. MakeCampaignTree runs a TreeMaker, which
 * makes the ordinary content first and then adds links, long paths, twins, names beyond ASCII and
 * loops. The steps draw from one random stream, so a draw added, removed or moved changes what
 * comes after it. They also share the sets and lists of paths made so far: the early steps fill
 * them, and the later ones pick folders and files from them. Unusual cases are noted as text in
 * Traits along the way.
 */
#include "qdx/e2e/CampaignTree.h"

#include "qdx/MiniPackage.h"
#include "qdx/e2e/QdxRun.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace qdxtest {

namespace {

// SplitMix64: the same numbers from a seed everywhere, unlike the standard
// library's distributions.
class TreeRandom {
  public:
    explicit TreeRandom(uint64_t seed) : State(seed) {}

    // The state moves on by a fixed odd step, and the shifts and multiplications then mix a copy
    // of it. The mixed value is not fed back, so the state after n draws is the seed plus n steps,
    // modulo 2 to the 64th.
    uint64_t Next() {
        uint64_t z = (State += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 to n - 1.
    size_t Below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(Next() % n); }
    // lo to hi, both included.
    size_t Between(size_t lo, size_t hi) { return lo + Below(hi - lo + 1); }
    // Takes one draw whatever p is: 0 is never true, and 100 or more is true always.
    bool Percent(unsigned p) { return Below(100) < p; }
    // The vector must not be empty: Below(0) gives 0, and from[0] would then read past the end.
    // The reference points into the vector, so it is good until that vector grows.
    template <class T> const T& Pick(const std::vector<T>& from) {
        return from[Below(from.size())];
    }

  private:
    uint64_t State;
};

// Changes a to z alone and ignores the locale, so the bytes of UTF-8 sequences pass through
// unchanged. Names that differ in the case of a letter beyond ASCII therefore count as different
// in Taken.
char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), UpperAscii);
    return text;
}
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), LowerAscii);
    return text;
}

// Characters as the package counts them in code page 1252: one for each
// UTF-8 sequence (the trees' letters beyond ASCII are all in the code page).
size_t PackedLength(const std::string& text) {
    size_t count = 0;
    // Bytes of the form 10xxxxxx continue a sequence and are not counted. For C3 A9 the first byte
    // counts and the second does not, which gives 1.
    for (char c : text) {
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

// A path without a slash has the parent "", and "a/b/c" has "a/b".
std::string Parent(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// An empty path gives no parts, and a slash at the end adds no empty part.
std::vector<std::string> Components(const std::string& path) {
    std::vector<std::string> parts;
    std::istringstream in(path);
    for (std::string part; std::getline(in, part, '/');) {
        parts.push_back(part);
    }
    return parts;
}

// The target of a link at linkPath that leads to target, both below the
// tree's root, relative to the link's folder.
std::string RelativeTarget(const std::string& linkPath, const std::string& target) {
    // For a link at a/b/link and the target a/c/f, from is {a, b} and to is {a, c, f}. One part is
    // common, so one "../" leads out of b and the result is "../c/f".
    const std::vector<std::string> from = Components(Parent(linkPath));
    const std::vector<std::string> to = Components(target);
    size_t common = 0;
    while (common < from.size() && common < to.size() && from[common] == to[common]) {
        ++common;
    }
    std::string relative;
    for (size_t k = common; k < from.size(); ++k) {
        relative += "../";
    }
    for (size_t k = common; k < to.size(); ++k) {
        relative += to[k] + (k + 1 < to.size() ? "/" : "");
    }
    // Nothing is left over when the target is the link's own folder, and an empty string would be
    // no usable link target.
    return relative.empty() ? "." : relative;
}

// The backslash is escaped too, so that a name holding the text \xE9 cannot be mistaken for the
// byte E9. The cast to unsigned char keeps byte >> 4 within 0 to 15 where char is signed.
std::string Escaped(const std::string& text) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string shown;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '\\') {
            shown += c;
        } else {
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 15];
        }
    }
    return shown;
}

const std::vector<std::string> kPacked = {"qdr", "wav", "ini", "dat", "qdm", "bik"};
const std::vector<std::string> kIgnored = {"qdw", "scc"};
// Includes near misses of "wav" (one letter short, one too many, and "wav" followed by another
// extension) and "", which gives a file without an extension.
const std::vector<std::string> kUnknown = {"txt", "", "wav.txt", "bak", "wa", "wavx", "md"};

// Steers which extension PickExtension favours in a folder; Other favours none and draws evenly
// from kPacked.
enum class Root { Maps, Audio, Voice, Cinematics, Other };

// One object makes one tree: Make appends to the same Tree, Taken and lists and does not clear
// them.
class TreeMaker {
  public:
    TreeMaker(uint64_t seed, const TreeKinds& kinds) : Random(seed), Kinds(kinds) {
        Tree.Seed = seed;
    }

    // The name must come first, since the settings, the campaign folders and some file contents
    // use it. The folders must come before the links, long paths and twins, which choose their
    // places from WalkedFolders and ContentFiles.
    CampaignTree Make() {
        Tree.Name = CampaignName();
        MakeSettings();
        MakeMaps();
        MakeWalkedRoot(Root::Audio, "Audio");
        MakeWalkedRoot(Root::Voice, "Voice");
        MakeWalkedRoot(Root::Cinematics, "Cinematics");
        MakeDecoys();
        if (Random.Percent(35)) {
            MakeLinks();
        }
        if (Random.Percent(30)) {
            MakeLongPaths();
        }
        // The test of Kinds stands first, so a kind that is off takes no draw. Trees of one seed
        // can therefore differ in later steps too when their kinds differ, not just in the missing
        // entry.
        if (Kinds.CaseTwins && Random.Percent(6)) {
            MakeCaseTwin();
        }
        if (Kinds.CaseTwins && Random.Percent(3)) {
            MakeFolderTwin();
        }
        if (Kinds.HostNames && Random.Percent(8)) {
            MakeHostName();
        }
        if (Kinds.LoopLinks && Random.Percent(6)) {
            MakeLoops();
        }
        // An absolute target, so this link leads out of whatever folder the tree is written to.
        if (Kinds.RootLinks && Random.Percent(2)) {
            MakeLink(SomeFolder(), "/", "link to /");
        }
        return Tree;
    }

  private:
    TreeRandom Random;
    TreeKinds Kinds;
    CampaignTree Tree;
    // Every path made, upper-cased, so that no two names meet in one folder
    // except on purpose.
    std::set<std::string> Taken;
    std::map<std::string, std::string> Spellings; // a game folder's own names, as first spelt
    std::string MapFolder;                        // Maps/<name>, when made
    // MapFolder and its sub-folder are not in this list; SomeFolder offers MapFolder separately.
    std::vector<std::string> WalkedFolders;       // real folders that the packer walks
    // Files in the map folder and its sub-folder count as well. The twins and the files of
    // MakeHostName are not added, so a twin is not made from another twin.
    std::vector<std::string> ContentFiles;        // files made in the folders above
    std::string SharedFolder;                     // below the game folder, not a campaign's
    std::string OutsideFolder;                    // beside the game folder

    std::string G(const std::string& relative) const { return Tree.Game + "/" + relative; }
    // A path below the game folder, as the package names it (no "game/").
    std::string InGame(const std::string& path) const { return path.substr(Tree.Game.size() + 1); }

    bool Free(const std::string& path) const { return Taken.count(Upper(path)) == 0; }

    // Registers this path and not its parents. Adding Data/CampaignData leaves Data out of both
    // Taken and Entries, and Write creates it as a missing parent. Nothing here checks Free:
    // callers do that, or collide on purpose.
    void AddFolder(const std::string& path) {
        Taken.insert(Upper(path));
        Tree.Entries.push_back({TreeEntry::Kind::Folder, path, "", ""});
    }
    void AddFile(const std::string& path, const std::string& bytes) {
        Taken.insert(Upper(path));
        Tree.Entries.push_back({TreeEntry::Kind::File, path, bytes, ""});
    }
    // The target is kept as given: relative to the link's folder, or absolute. It need not name an
    // entry of the tree.
    void AddLink(const std::string& path, const std::string& target) {
        Taken.insert(Upper(path));
        Tree.Entries.push_back({TreeEntry::Kind::Link, path, "", target});
    }

    // A name's letters in one of the ways people write them.
    std::string Styled(const std::string& word) {
        // Word can be asked for a length of 0, so an empty word does come here; it takes no draw.
        if (word.empty()) {
            return word;
        }
        // Half the words are lower case, 20 in 100 get a capital first letter, 12 are all upper
        // case, and the other 18 draw a case for each letter.
        const size_t style = Random.Below(100);
        if (style < 50) {
            return Lower(word);
        }
        if (style < 70) {
            std::string capital = Lower(word);
            capital[0] = UpperAscii(capital[0]);
            return capital;
        }
        if (style < 82) {
            return Upper(word);
        }
        std::string mixed = word;
        for (char& c : mixed) {
            c = Random.Percent(50) ? UpperAscii(c) : LowerAscii(c);
        }
        return mixed;
    }

    // A word of letters, digits and a few marks, never starting or ending
    // with a space or a dot.
    std::string Word(size_t shortest, size_t longest) {
        static const std::string kInner = "abcdefghijklmnopqrstuvwxyz0123456789 _-.()~!";
        static const std::string kEdge = "abcdefghijklmnopqrstuvwxyz0123456789_";
        // A shortest of 0 can give "", which suits a tail added to a letter but not a whole name.
        const size_t length = Random.Between(shortest, longest);
        std::string word;
        for (size_t k = 0; k < length; ++k) {
            const bool edge = k == 0 || k + 1 == length;
            // Mostly letters, so that names look like names.
            if (edge || Random.Percent(80)) {
                // The first 26 characters of kEdge are the letters, so Below(26) leaves out the
                // digits and the underscore. An edge position may have them, but not a space or a
                // dot.
                word += edge ? kEdge[Random.Below(kEdge.size())] : kEdge[Random.Below(26)];
            } else {
                word += kInner[Random.Below(kInner.size())];
            }
        }
        return Styled(word);
    }

    // The result differs from the name whenever it holds an ASCII letter: if the drawn case is the
    // one it already has, each letter is flipped, as "AB" to "ab". A name such as "12" comes back
    // unchanged, so the twin makers sort those out first.
    std::string CaseVariant(const std::string& name) {
        std::string variant = Random.Percent(50) ? Upper(name) : Lower(name);
        if (variant == name) {
            for (char& c : variant) {
                c = c == UpperAscii(c) ? LowerAscii(c) : UpperAscii(c);
            }
        }
        return variant;
    }

    // A folder of the game folder's own ("Audio", "Data"), spelt the same way
    // every time the tree names it.
    std::string Spelling(const std::string& name) {
        // The key is upper-cased and emplace keeps the first entry, so the other spelling is drawn
        // once, at first use, and then holds for the whole tree. Drawing it at each use could
        // split one folder into Audio and AUDIO on a file system that respects case.
        auto [at, added] = Spellings.emplace(Upper(name), name);
        if (added && Random.Percent(15)) {
            at->second = CaseVariant(name);
        }
        return at->second;
    }

    std::string CampaignName() {
        static const std::vector<std::string> kWords = {
            "Tide",  "Harbor", "Revolt", "Ash",   "North", "Sky", "Iron",
            "Glass", "Dawn",   "Rook",   "Ember", "vale",  "Q",   "x7"};
        std::string name;
        // One name in ten asks for five words, to come near the length limit below.
        const size_t words = Random.Percent(10) ? 5 : Random.Between(1, 3);
        for (size_t k = 0; k < words; ++k) {
            const std::string& word = Random.Pick(kWords);
            // The 1 stands for the space before the word. With "Harbor" five times, four words
            // make 27 characters, and 27 + 1 + 6 is over 30, so the fifth is dropped. The first
            // word always fits, so the name is not empty.
            if (name.size() + 1 + word.size() > 30) {
                break;
            }
            name += (name.empty() ? "" : " ") + word;
        }
        return name;
    }

    // Drawn anew at each call, so the Maps, Audio and settings names of one campaign can differ in
    // letter case.
    std::string CampaignFolderName() {
        return Random.Percent(12) ? CaseVariant(Tree.Name) : Tree.Name;
    }

    // An extension, with its dot, in some letter case; "" for none.
    std::string Extension(const std::string& ext) {
        if (ext.empty()) {
            return "";
        }
        const size_t style = Random.Below(100);
        if (style < 60) {
            return "." + ext;
        }
        if (style < 80) {
            return "." + Upper(ext);
        }
        // Letters are raised here but not lowered, which is enough because the extension lists are
        // in lower case. All of them may stay as they are.
        std::string mixed = ext;
        for (char& c : mixed) {
            c = Random.Percent(50) ? UpperAscii(c) : c;
        }
        return "." + mixed;
    }

    // Out of 100 files, about 70 get a favoured or packable extension, 10 one from kIgnored and 20
    // one from kUnknown. Audio and Voice files in the first band are .wav in 60 of 100 cases and
    // otherwise any of kPacked, which has wav in it again.
    std::string PickExtension(Root root) {
        const size_t kind = Random.Below(100);
        if (kind < 70) {
            if (root == Root::Maps) {
                return Extension("qdm");
            }
            if ((root == Root::Audio || root == Root::Voice) && Random.Percent(60)) {
                return Extension("wav");
            }
            if (root == Root::Cinematics && Random.Percent(60)) {
                return Extension("bik");
            }
            return Extension(Random.Pick(kPacked));
        }
        return Extension(Random.Pick(kind < 80 ? kIgnored : kUnknown));
    }

    // Each draw gives up to eight bytes, lowest byte first by shifting, so the byte order of the
    // machine does not matter. A size of 10 takes two draws and uses two bytes of the second; a
    // size of 0 takes none.
    std::string Noise(size_t size) {
        std::string bytes(size, '\0');
        for (size_t k = 0; k < size; k += 8) {
            const uint64_t word = Random.Next();
            for (size_t b = 0; b < 8 && k + b < size; ++b) {
                bytes[k + b] = static_cast<char>(word >> (8 * b));
            }
        }
        return bytes;
    }

    // Mostly tiny files, about a third up to 4 KiB and one in twenty larger, which keeps whole
    // trees small. The result is at least 1; empty files come from Content.
    size_t SomeSize() {
        const size_t band = Random.Below(100);
        return band < 60   ? Random.Between(1, 64)
               : band < 95 ? Random.Between(65, 4096)
                           : Random.Between(4097, 12000);
    }

    // A sound made here: the format block of the given length, a chunk
    // before it now and then (of odd length, with its pad byte), and data.
    std::string MadeSound(uint32_t formatLength) {
        std::string body = "WAVE";
        if (Random.Percent(30)) {
            // Setting the lowest bit makes the length odd, 1 to 9: a draw of 2 becomes 3, and 8
            // becomes 9. The pad byte follows the chunk but is not counted in its length, so a
            // reader must step over it to find the format block.
            const uint32_t list = static_cast<uint32_t>(Random.Between(1, 9)) | 1;
            body += "LIST" + Le32(list) + Noise(list) + std::string(1, '\0');
        }
        body += "fmt " + Le32(formatLength) + Noise(formatLength);
        // RIFF chunks start at even offsets, so a format block of 17 bytes needs a pad byte before
        // the data chunk.
        if (formatLength % 2 != 0) {
            body += '\0';
        }
        const uint32_t data = static_cast<uint32_t>(Random.Between(0, 600));
        body += "data" + Le32(data) + Noise(data);
        // The size in the header counts what follows these eight bytes, the form name "WAVE"
        // included.
        return "RIFF" + Le32(static_cast<uint32_t>(body.size())) + body;
    }

    std::string DamagedSound() {
        // The size of 4000 is more than the bytes that follow in any of these cases, so the outer
        // length is wrong as well.
        const std::string riff = "RIFF" + Le32(4000);
        switch (Random.Below(6)) {
        case 0: // the format block cut short by the file's end
            return riff + "WAVEfmt " + Le32(16) + Noise(Random.Between(0, 15));
        case 1: // no format block
            return riff + "WAVEdata" + Le32(8) + Noise(8);
        case 2: // another form
            return riff + "WAVXfmt " + Le32(16) + Noise(16);
        // The file ends within the first tag or right after it, before any size field.
        case 3:
            return std::string("RIFF").substr(0, Random.Between(1, 4));
        case 4: // a format block that claims more than any file has
            return riff + "WAVEfmt " + Le32(0xFFFFFFF0u) + Noise(24);
        default: // a chunk before the format block that runs past the end
            return riff + "WAVELIST" + Le32(100000) + Noise(40);
        }
    }

    std::string DamagedSprite() {
        switch (Random.Below(4)) {
        case 0: // a header chunk that claims more than the file has
            return "FORM" + Be32(1000) + "QDARHEDR" + Be32(400) + Noise(Random.Between(0, 30));
        case 1: // no header chunk
            return "FORM" + Be32(16) + "QDARBODY" + Be32(4) + "pixl";
        // The form type is a different one, while the sizes are right: type, chunk name, length
        // and four bytes make 16.
        case 2:
            return "FORM" + Be32(16) + "XXXXHEDR" + Be32(4) + "abcd";
        // Sizes close to the top of 32 bits, where adding an offset in 32-bit arithmetic wraps:
        // 0xFFFFFFF0 + 16 is 0.
        default:
            return "FORM" + Be32(0xFFFFFFF0u) + "QDARHEDR" + Be32(0x7FFFFFF0u) + Noise(8);
        }
    }

    // Takes the extension with its dot and compares it in lower case, so .WAV is filled like .wav.
    // The bands of kind that no branch takes fall through to noise: a .wav file has a sound, whole
    // or damaged, for kind below 38 and plain noise from there on.
    std::string Content(const std::string& extension) {
        if (Random.Percent(4)) {
            return "";
        }
        const std::string ext = Lower(extension);
        const size_t kind = Random.Below(100);
        if (ext == ".wav") {
            static const std::vector<std::string> kSounds = {"sounds/pcm16.wav", "sounds/ulaw.wav",
                                                             "sounds/ima_adpcm.wav",
                                                             "sounds/pcm24_6ch.wav"};
            static const std::vector<uint32_t> kFormats = {14, 16, 17, 18, 20, 40};
            if (kind < 10) {
                return TestSound();
            }
            if (kind < 20) {
                return TestData(Random.Pick(kSounds));
            }
            if (kind < 30) {
                return MadeSound(Random.Pick(kFormats));
            }
            if (kind < 38) {
                return DamagedSound();
            }
        } else if (ext == ".qdr") {
            if (kind < 25) {
                return TestSprite();
            }
            if (kind < 35) {
                return DamagedSprite();
            }
        } else if (ext == ".ini" && kind < 60) {
            return "[campaign]\r\nname=" + Tree.Name + "\r\n";
        }
        return Noise(SomeSize());
    }

    // A new name in a folder: stem and extension, free in the folder in
    // every letter case.
    std::string NewName(const std::string& folder, const std::string& extension, size_t shortest,
                        size_t longest) {
        // A one-character stem has just 37 possible characters, so a full folder can use up the
        // tries. The counted names below then end the search, since Taken is finite. They ignore
        // shortest and longest, so a caller that needs an exact length must check the result.
        for (int attempt = 0; attempt < 50; ++attempt) {
            const std::string name = Word(shortest, longest) + extension;
            if (Free(folder + "/" + name)) {
                return name;
            }
        }
        for (size_t n = 0;; ++n) {
            const std::string name = "n" + std::to_string(n) + extension;
            if (Free(folder + "/" + name)) {
                return name;
            }
        }
    }

    // A new file; campaign: in a folder of the campaign's.
    std::string NewFile(const std::string& folder, const std::string& extension, bool campaign) {
        // The name is free in every letter case, so no check is needed before AddFile.
        const std::string path = folder + "/" + NewName(folder, extension, 1, 12);
        AddFile(path, Content(extension));
        if (campaign) {
            ContentFiles.push_back(path);
        }
        return path;
    }

    void MakeSettings() {
        const std::string folder = G(Spelling("Data") + "/" + Spelling("CampaignData"));
        AddFolder(folder);
        if (Random.Percent(25)) {
            // CampaignName has no word "Other", so this file cannot meet the campaign's own
            // settings file.
            AddFile(folder + "/Other.ini", "[campaign]\r\n");
        }
        // Without settings, half the trees get a file whose name comes close to the right one: the
        // extension .ini.txt or .in instead of .ini.
        if (Random.Percent(6)) {
            Tree.Traits.push_back("no settings file");
            if (Random.Percent(50)) {
                AddFile(folder + "/" + Tree.Name + (Random.Percent(50) ? ".ini.txt" : ".in"), "x");
            }
            return;
        }
        // The name may differ from the campaign's in letter case, and the extension may be in
        // capitals, independently of each other.
        const std::string path =
            folder + "/" + CampaignFolderName() + (Random.Percent(15) ? ".INI" : ".ini");
        const std::string bytes = Random.Percent(5) ? "" : "[campaign]\r\nname=" + Tree.Name;
        if (Random.Percent(6)) {
            Tree.Traits.push_back("settings file is a link");
            // The bytes go into the target, whose name ends in .txt; the link alone carries the
            // .ini name.
            const std::string target = Shared() + "/settings.txt";
            if (Free(target)) {
                AddFile(target, bytes);
            }
            AddLink(path, RelativeTarget(path, target));
        } else {
            AddFile(path, bytes);
        }
    }

    void MakeMaps() {
        // One tree in five has no maps. MapFolder then stays empty, which later steps test for.
        if (!Random.Percent(80)) {
            return;
        }
        MapFolder = G(Spelling("Maps") + "/" + CampaignFolderName());
        AddFolder(MapFolder);
        for (size_t k = Random.Below(5); k > 0; --k) {
            NewFile(MapFolder, Extension("qdm"), true);
        }
        for (size_t k = Random.Below(3); k > 0; --k) {
            NewFile(MapFolder, PickExtension(Root::Other), true);
        }
        // This sub-folder is not recorded anywhere, though its files go into ContentFiles and so
        // can become link targets or get a case twin.
        if (Random.Percent(35)) {
            const std::string sub = MapFolder + "/" + NewName(MapFolder, "", 1, 8);
            AddFolder(sub);
            for (size_t k = Random.Between(1, 3); k > 0; --k) {
                NewFile(sub, Extension("qdm"), true);
            }
        }
    }

    void MakeWalkedRoot(Root root, const std::string& name) {
        // A quarter of the trees lack this campaign folder, and a few of those get the bare root
        // folder instead. MakeLinks can later put a link where the campaign folder would have
        // been.
        if (!Random.Percent(75)) {
            if (Random.Percent(15)) {
                AddFolder(G(Spelling(name)));
            }
            return;
        }
        const std::string folder = G(Spelling(name) + "/" + CampaignFolderName());
        AddFolder(folder);
        WalkedFolders.push_back(folder);
        Fill(folder, 0, root, true);
    }

    // Sub-folders are made at depths 0 to 2, so the recursion ends at depth 3. The flag walked is
    // passed down unchanged and decides whether the folders and files are recorded for later
    // steps.
    void Fill(const std::string& folder, int depth, Root root, bool walked) {
        // The count is drawn once, before the loop: 0 to 7 at the top and 0 to 5 below, so a
        // folder may stay empty.
        for (size_t k = Random.Below(depth == 0 ? 8 : 6); k > 0; --k) {
            if (depth < 3 && Random.Percent(22)) {
                const std::string sub = folder + "/" + NewName(folder, "", 1, 10);
                AddFolder(sub);
                if (walked) {
                    WalkedFolders.push_back(sub);
                }
                Fill(sub, depth + 1, root, walked);
            } else {
                NewFile(folder, PickExtension(root), walked);
            }
        }
        if (depth < 3 && Random.Percent(12)) {
            BeforeAndAfter(folder, walked);
        }
        if (Random.Percent(8)) {
            // Empty for now: when it is recorded, a later step may still choose it and put a link
            // or a file in it.
            const std::string empty = folder + "/" + NewName(folder, "", 1, 6);
            AddFolder(empty);
            if (walked) {
                WalkedFolders.push_back(empty);
            }
        }
    }

    // Packable files listed before a sub-folder and after it: names that
    // sort below the folder's and above it in upper case.
    void BeforeAndAfter(const std::string& folder, bool walked) {
        const std::string sub = folder + "/" + Styled("m") + Word(0, 5);
        if (!Free(sub)) {
            // Gives up instead of trying another name, because NewName would not keep the leading
            // m that the order depends on.
            return;
        }
        AddFolder(sub);
        if (walked) {
            WalkedFolders.push_back(sub);
        }
        NewFile(sub, Extension(Random.Pick(kPacked)), walked);
        // 'a' plus 0 to 11 gives a to l, and 'n' plus 0 to 12 gives n to z, so the two letters lie
        // on either side of m whatever case Styled gives them.
        const std::string first = std::string(1, static_cast<char>('a' + Random.Below(12)));
        const std::string last = std::string(1, static_cast<char>('n' + Random.Below(13)));
        for (const std::string& start : {first, last}) {
            const std::string ext = Extension(Random.Pick(kPacked));
            const std::string path = folder + "/" + Styled(start) + Word(0, 6) + ext;
            if (Free(path)) {
                AddFile(path, Content(ext));
                if (walked) {
                    ContentFiles.push_back(path);
                }
            }
        }
    }

    // Files the packer must leave alone: other campaigns' folders, names that
    // begin with the campaign's, files in the game folder itself.
    void MakeDecoys() {
        if (Random.Percent(35)) {
            // "Other" is not among the campaign's words, so this cannot be the campaign's own
            // folder in any letter case.
            const std::string other = G(Spelling("Audio") + "/Other");
            if (Free(other)) {
                AddFolder(other);
                NewFile(other, Extension("wav"), false);
            }
        }
        if (Random.Percent(20)) {
            // The full campaign name with something after it, as "Ash2" or "Ash Old" for "Ash": a
            // match on the beginning of the name alone would take it in.
            const std::string near =
                G(Spelling("Maps") + "/" + Tree.Name + (Random.Percent(50) ? "2" : " Old"));
            if (Free(near)) {
                AddFolder(near);
                NewFile(near, Extension("qdm"), false);
            }
        }
        if (Random.Percent(30)) {
            AddFile(G("readme.txt"), "read me");
        }
    }

    // Made at first use, so a tree that needs no shared content does not have the folder. Later
    // calls return the same path.
    std::string Shared() {
        if (SharedFolder.empty()) {
            SharedFolder = G("Shared");
            AddFolder(SharedFolder);
        }
        return SharedFolder;
    }

    // The path has no Game prefix, so Write puts the folder next to the game folder, under the
    // same root.
    std::string Outside() {
        if (OutsideFolder.empty()) {
            OutsideFolder = "outside";
            AddFolder(OutsideFolder);
        }
        return OutsideFolder;
    }

    // A folder filled with files, below a folder the packer does not walk.
    std::string FilledFolder(const std::string& below) {
        const std::string folder = below + "/" + NewName(below, "", 1, 8);
        AddFolder(folder);
        // Starting at depth 1 keeps linked folders smaller: at most five entries at the top and
        // two further levels below. With walked false, the content is not offered to later steps
        // as the campaign's.
        Fill(folder, 1, Root::Other, false);
        if (Random.Percent(50)) {
            NewFile(folder, Extension("wav"), false);
        }
        return folder;
    }

    // Returns a folder that is in the tree in every case: a walked one, or MapFolder now and then,
    // or MapFolder if nothing is walked, or the shared folder if there are no campaign folders at
    // all.
    std::string SomeFolder() {
        if (WalkedFolders.empty() || (!MapFolder.empty() && Random.Percent(15))) {
            return MapFolder.empty() ? Shared() : MapFolder;
        }
        return Random.Pick(WalkedFolders);
    }

    // The target is used as given, without RelativeTarget, which suits targets that are not
    // entries of the tree, such as "/" or "..".
    void MakeLink(const std::string& folder, const std::string& target, const std::string& trait,
                  const std::string& extension = "") {
        const std::string path = folder + "/" + NewName(folder, extension, 1, 8);
        AddLink(path, target);
        Tree.Traits.push_back(trait);
    }

    void MakeLinks() {
        for (size_t k = Random.Between(1, 3); k > 0; --k) {
            const std::string folder = SomeFolder();
            // Without BrokenLinks the draw is 0 to 6, so the default case is not reached. Some
            // cases make nothing when what they need is absent, so a tree can pass through here
            // without getting a link.
            switch (Random.Below(Kinds.BrokenLinks ? 8 : 7)) {
            case 0: {
                const std::string target =
                    NewFile(Shared(), Extension(Random.Pick(kPacked)), false);
                // The link's extension is drawn apart from the target's, so a link named .wav may
                // lead to an .ini file.
                const std::string path =
                    folder + "/" + NewName(folder, Extension(Random.Pick(kPacked)), 1, 8);
                AddLink(path, RelativeTarget(path, target));
                Tree.Traits.push_back("link to a file in the game folder");
                break;
            }
            // The target is already in the campaign under its own name, so the same bytes can be
            // reached by two paths.
            case 1: {
                if (ContentFiles.empty()) {
                    break;
                }
                const std::string target = Random.Pick(ContentFiles);
                const std::string path =
                    folder + "/" + NewName(folder, Extension(Random.Pick(kPacked)), 1, 8);
                AddLink(path, RelativeTarget(path, target));
                Tree.Traits.push_back("link to a campaign file");
                break;
            }
            case 2: {
                const std::string target = FilledFolder(Shared());
                const std::string path = folder + "/" + NewName(folder, "", 1, 8);
                AddLink(path, RelativeTarget(path, target));
                Tree.Traits.push_back("link to a folder in the game folder");
                break;
            }
            case 3: {
                // The target starts outside the game folder, so the relative path climbs past it:
                // no first component is shared.
                const std::string target = FilledFolder(Outside());
                const std::string path = folder + "/" + NewName(folder, "", 1, 8);
                AddLink(path, RelativeTarget(path, target));
                Tree.Traits.push_back("link to a folder outside the game folder");
                break;
            }
            case 4: {
                const std::string target =
                    NewFile(Outside(), Extension(Random.Pick(kPacked)), false);
                const std::string path =
                    folder + "/" + NewName(folder, Extension(Random.Pick(kPacked)), 1, 8);
                AddLink(path, RelativeTarget(path, target));
                Tree.Traits.push_back("link to a file outside the game folder");
                break;
            }
            case 5: {
                // A sub-folder once more, under another name beside it.
                std::vector<std::string> subs;
                // Direct sub-folders alone count. MapFolder's sub-folder is not in WalkedFolders,
                // so this case makes nothing when the map folder was chosen.
                for (const std::string& walked : WalkedFolders) {
                    if (Parent(walked) == folder) {
                        subs.push_back(walked);
                    }
                }
                if (subs.empty()) {
                    break;
                }
                const std::string target = Random.Pick(subs);
                const std::string path = folder + "/" + NewName(folder, "", 1, 8);
                AddLink(path, RelativeTarget(path, target));
                Tree.Traits.push_back("link to a sub-folder beside it");
                break;
            }
            case 6: {
                // A campaign folder that is itself a link.
                const std::vector<std::string> roots = {"Audio", "Voice", "Cinematics"};
                const std::string root = G(Spelling(Random.Pick(roots)));
                const std::string path = root + "/" + Tree.Name;
                // Free ignores letter case, so this also stops at a campaign folder that was spelt
                // differently, and at a link made by an earlier round of the loop.
                if (!Free(path)) {
                    break;
                }
                const std::string target = FilledFolder(Random.Percent(70) ? Shared() : Outside());
                // The root is in Taken if it was added as a folder of its own. With just
                // Audio/Other made it is not, and it is added here; Write accepts a folder that
                // already exists.
                if (Free(root)) {
                    AddFolder(root);
                }
                AddLink(path, RelativeTarget(path, target));
                Tree.Traits.push_back("campaign folder is a link");
                break;
            }
            default:
                MakeLink(folder, "missing" + Extension(Random.Pick(kPacked)), "broken link",
                         Extension(Random.Pick(kPacked)));
                break;
            }
        }
    }

    // Files whose names in the package are 78 to 81 characters long, in a
    // folder of the campaign, now and then below a folder of a long name.
    void MakeLongPaths() {
        for (size_t k = Random.Between(1, 2); k > 0; --k) {
            std::string folder = SomeFolder();
            const size_t length = Random.Between(78, 81);
            const bool packable = Random.Percent(80);
            const std::string ext =
                packable ? (folder == MapFolder ? Extension("qdm") : Extension("wav"))
                         : Extension(Random.Pick(kUnknown));
            // The characters left for a file name after the folder and one slash. With a length of
            // 80 and a folder of 24, room is 55. The min gives 0 for a folder that is too long,
            // where the unsigned subtraction would wrap.
            size_t room = length - std::min(length, PackedLength(InGame(folder)) + 1);
            if (room > 12 && folder != MapFolder && Random.Percent(50)) {
                // The sub-folder takes all but 4 to 8 characters, and its slash one more, so 3 to
                // 7 remain. From a room of 55, a name of 47 leaves 7 and one of 51 leaves 3.
                const std::string sub = folder + "/" + NewName(folder, "", room - 8, room - 4);
                AddFolder(sub);
                folder = sub;
                room = length - std::min(length, PackedLength(InGame(folder)) + 1);
            }
            // At least one character of stem must fit. A room of 4 with ".wav" is skipped, and a
            // sub-folder just added then stays empty.
            if (room <= ext.size()) {
                continue;
            }
            const size_t stem = room - ext.size();
            const std::string name = NewName(folder, ext, stem, stem);
            // NewName may have fallen back to a counted name of another length, which would miss
            // the length that the trait states. Words are ASCII, so bytes and characters agree
            // here.
            if (name.size() != stem + ext.size()) {
                continue;
            }
            AddFile(folder + "/" + name, Content(ext));
            ContentFiles.push_back(folder + "/" + name);
            Tree.Traits.push_back("a path of " + std::to_string(length) + " characters");
        }
    }

    void MakeCaseTwin() {
        std::vector<std::string> named;
        for (const std::string& file : ContentFiles) {
            const std::string name = file.substr(file.rfind('/') + 1);
            // A name without ASCII letters has no variant, and its twin would be the same path a
            // second time.
            if (Upper(name) != Lower(name)) {
                named.push_back(file);
            }
        }
        if (named.empty()) {
            return;
        }
        const std::string& file = Random.Pick(named);
        const size_t slash = file.rfind('/');
        const std::string name = file.substr(slash + 1);
        const size_t dot = name.rfind('.');
        const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
        // Now the extension alone, now the whole name.
        const std::string twin = Random.Percent(50) && Upper(ext) != Lower(ext)
                                     ? name.substr(0, dot) + CaseVariant(ext)
                                     : CaseVariant(name);
        // Free is not asked, since the upper-cased path is already taken and that is the point.
        // The twin gets content of its own, drawn separately from the first file's.
        AddFile(file.substr(0, slash + 1) + twin, Content(ext));
        Tree.Traits.push_back("case twin");
    }

    // A folder beside one of the same name in another letter case.
    void MakeFolderTwin() {
        std::vector<std::string> candidates;
        // The campaign folders themselves are in this list, so a twin can stand beside
        // Audio/<name> as well as deeper down.
        for (const std::string& folder : WalkedFolders) {
            const std::string name = folder.substr(folder.rfind('/') + 1);
            if (Upper(name) != Lower(name)) {
                candidates.push_back(folder);
            }
        }
        if (candidates.empty()) {
            return;
        }
        const std::string& folder = Random.Pick(candidates);
        const size_t slash = folder.rfind('/');
        const std::string twin =
            folder.substr(0, slash + 1) + CaseVariant(folder.substr(slash + 1));
        AddFolder(twin);
        for (size_t k = Random.Between(1, 3); k > 0; --k) {
            const std::string ext = Extension(Random.Pick(kPacked));
            // Names of the other folder's files too, now and then.
            std::string path;
            for (const std::string& file : ContentFiles) {
                if (Parent(file) == folder && Random.Percent(40)) {
                    path = twin + "/" + file.substr(folder.size() + 1);
                    break;
                }
            }
            if (path.empty() || !Free(path)) {
                path = twin + "/" + NewName(twin, ext, 1, 8);
            }
            AddFile(path, Content(ext));
        }
        Tree.Traits.push_back("folder twin");
    }

    // Names with letters of code page 1252 beyond ASCII (one byte each in
    // the package), with letters outside it, or with bytes that are not
    // UTF-8.
    void MakeHostName() {
        const std::string folder = SomeFolder();
        switch (Random.Below(4)) {
        case 0: {
            static const std::vector<std::string> kLetters = {"\xC3\xA9", "\xC3\xBC", "\xC3\x9F",
                                                              "\xC3\x85"};
            const std::string ext = Extension(folder == MapFolder ? "qdm" : "wav");
            // The letter takes two bytes in UTF-8 but counts as one in PackedLength.
            const std::string name = Word(1, 4) + Random.Pick(kLetters) + Word(1, 4) + ext;
            if (Free(folder + "/" + name)) {
                AddFile(folder + "/" + name, Content(ext));
                Tree.Traits.push_back("a name in code page 1252");
            }
            break;
        }
        case 1: {
            // At the length limit, counted in the code page's bytes.
            const size_t length = Random.Between(79, 80);
            const std::string ext = Extension(folder == MapFolder ? "qdm" : "dat");
            const size_t used = PackedLength(InGame(folder)) + 1 + ext.size();
            // The stem needs three characters: one or more e, the accented letter and a last e.
            // The check also keeps length - used - 2 below at 1 or more, as the subtraction is
            // unsigned.
            if (used + 3 > length) {
                break;
            }
            // With a length of 80, a folder of 20 characters and ".dat", used is 25. The stem is
            // then 53 + 1 + 1 = 55 characters, which makes 80, though the path has 81 bytes in
            // UTF-8. The last "e" is a separate literal because a hex escape would swallow it as
            // another digit.
            const std::string stem = std::string(length - used - 2, 'e') + "\xC3\xA9" + "e";
            const std::string path = folder + "/" + stem + ext;
            if (Free(path)) {
                AddFile(path, Content(ext));
                Tree.Traits.push_back("a path of " + std::to_string(length) +
                                      " characters in code page 1252");
            }
            break;
        }
        case 2: {
            static const std::vector<std::string> kForeign = {"\xD0\xB6\xD1\x83\xD0\xBA",
                                                              "\xE4\xB8\xAD"};
            const std::string name = Random.Pick(kForeign) + Extension("wav");
            if (Free(folder + "/" + name)) {
                AddFile(folder + "/" + name, Content(".wav"));
                Tree.Traits.push_back("a name outside code page 1252");
            }
            break;
        }
        default: {
            // E9 opens a three-byte sequence in UTF-8, but the dot of the extension follows it, so
            // the name cannot be decoded.
            const std::string name = "caf\xE9" + Extension("dat");
            if (Free(folder + "/" + name)) {
                AddFile(folder + "/" + name, "latin-1 bytes");
                Tree.Traits.push_back("a name that is not UTF-8");
            }
            break;
        }
        }
    }

    void MakeLoops() {
        const std::string folder = SomeFolder();
        static const std::vector<std::string> kBack = {".", "..", "../.."};
        for (size_t k = Random.Percent(70) ? 1 : 2; k > 0; --k) {
            std::string target = Random.Pick(kBack);
            // Never above the game folder.
            if (target == "../.." && Components(folder).size() < 3) {
                target = ".";
            }
            MakeLink(folder, target, "loop link");
        }
    }
};

} // namespace

void CampaignTree::Write(const fs::path& root) const {
    // Makes the game folder even when there are no entries. The entries then follow in the order
    // they were made; folders that exist already are accepted.
    fs::create_directories(root / Game);
    for (const TreeEntry& entry : Entries) {
        const fs::path path = root / entry.Path;
        switch (entry.What) {
        case TreeEntry::Kind::Folder:
            fs::create_directories(path);
            break;
        case TreeEntry::Kind::File: {
            // A parent need not have an entry of its own, so it is created here if it is missing.
            fs::create_directories(path.parent_path());
            // Binary mode keeps the \r\n of the settings and the noise bytes as they are. An
            // existing file is replaced, so on a file system that ignores letter case the second
            // of two twins would overwrite the first.
            std::ofstream out(path, std::ios::binary);
            out.write(entry.Bytes.data(), static_cast<std::streamsize>(entry.Bytes.size()));
            // A stream that could not be opened also ends up here, since the write then does
            // nothing and the failure stays set.
            if (!out) {
                throw std::runtime_error("cannot write " + path.string());
            }
            break;
        }
        case TreeEntry::Kind::Link:
            fs::create_directories(path.parent_path());
            // The target may be missing or come later in the list. An existing path makes this
            // throw, so a tree with links cannot be written twice into the same root.
            fs::create_symlink(entry.Target, path);
            break;
        }
    }
}

std::string CampaignTree::Listing() const {
    // Pointers, so that sorting does not copy the files' bytes; Entries keeps the order that Write
    // uses.
    std::vector<const TreeEntry*> sorted;
    for (const TreeEntry& entry : Entries) {
        sorted.push_back(&entry);
    }
    // Sorted by path, so the text does not depend on the order in which the steps made the
    // entries.
    std::sort(sorted.begin(), sorted.end(),
              [](const TreeEntry* a, const TreeEntry* b) { return a->Path < b->Path; });
    std::ostringstream out;
    for (const TreeEntry* entry : sorted) {
        switch (entry->What) {
        case TreeEntry::Kind::Folder:
            out << "d " << Escaped(entry->Path) << "\n";
            break;
        case TreeEntry::Kind::File: {
            out << "f " << Escaped(entry->Path) << " (" << entry->Bytes.size() << " bytes";
            // For sounds and sprites the first 16 bytes are shown, which tell most of the damaged
            // forms apart. substr stops at the end of a shorter file, so empty and cut files are
            // fine here.
            const std::string head = entry->Bytes.substr(0, 4);
            if (head == "RIFF" || head == "FORM") {
                out << ", " << Escaped(entry->Bytes.substr(0, 16));
            }
            out << ")\n";
            break;
        }
        case TreeEntry::Kind::Link:
            out << "l " << Escaped(entry->Path) << " -> " << Escaped(entry->Target) << "\n";
            break;
        }
    }
    return out.str();
}

// Each call starts a new TreeMaker, so no state passes from one tree to the next.
CampaignTree MakeCampaignTree(uint64_t seed, const TreeKinds& kinds) {
    return TreeMaker(seed, kinds).Make();
}

} // namespace qdxtest
