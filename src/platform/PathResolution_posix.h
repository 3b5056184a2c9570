// Case-insensitive path resolution of the Linux build, shared by the folder
// search, the file functions and the output folder. Internal to the platform
// layer.
//
// A folder key is a folder's host path with single '/' between components
// and no "." components; "" is the current folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace plat::paths {

// The tool's path text with '/' in place of every '\'.
std::string ToHost(const char* path);
// A folder key as the argument of a host call.
const char* FolderArg(const std::string& key);
// The key of the folder that holds a host path's last component.
std::string ParentKey(const std::string& host);
std::string UpperOf(std::string_view text);

// A folder's entries, in the order that the Windows folder search gives
// them: by their upper-case spelling, then by their bytes, so that the case
// variants of a name lie side by side. Names are held in one block of text.
class FolderNames {
  public:
    // The kind of an entry as the listing told it (the host's d_type), or
    // kUnknownKind when it did not.
    static constexpr unsigned char kUnknownKind = 0;

    size_t Size() const { return Entries.size(); }
    std::string_view Name(size_t k) const {
        return std::string_view(Text.data() + Entries[k].Offset, Entries[k].Length);
    }
    const char* NameText(size_t k) const { return Text.data() + Entries[k].Offset; }
    unsigned char Kind(size_t k) const { return Entries[k].Kind; }
    // The entries [*first, *last) whose names equal name ignoring ASCII case.
    void VariantsOf(std::string_view name, size_t* first, size_t* last) const;

    // Adds an entry; Sort puts the entries in order once all are in.
    void Add(const char* name, size_t length, unsigned char kind);
    void Sort();

  private:
    struct Entry {
        uint32_t Offset;
        uint32_t Length;
        unsigned char Kind;
    };
    std::string Text;  // every name followed by its '\0'
    std::string Upper; // the same in upper case, for the order
    std::vector<Entry> Entries;
    std::string_view UpperName(const Entry& e) const {
        return std::string_view(Upper.data() + e.Offset, e.Length);
    }
};

// Reads a folder as it is now into the listing cache; null when it cannot be
// read. The listing stays valid until the next call into this file.
const FolderNames* ReadFolder(const std::string& key);
// The actual name of an entry: the exact spelling when it is there, else the
// first of its case variants; -1 when there is none.
ptrdiff_t PickName(const FolderNames& names, std::string_view name);
// The entry of a folder held open (by descriptor) that a name means, found
// with PickName: the name itself when the folder holds it, else its first
// case variant, else the name as given (also when the folder cannot be
// read). Not cached: the caller is about to create in the folder.
std::string ChildName(int folderFd, const std::string& name);
// The key of the folder that a folder part of a path names, or false when it
// names no folder.
bool ResolveFolder(const std::string& folderPart, std::string* key);

// Drops a folder's cached listing after the tool created or removed a file in
// it, as the folder's time stamp may not show that yet.
void Forget(const std::string& key);
// Forget for the folder that holds a host path's last component. Allocates
// nothing that can fail: without memory for the key it drops every listing.
void ForgetParentOf(const char* host);

// The host path at which a file is created: the existing file whose name
// differs only in letter case when there is one, as Windows keeps that name.
// *folderKey receives the key of the folder that will hold it.
std::string CreationPath(const char* path, std::string* folderKey);

// Runs attempt (a call on a host path that returns false and sets errno on
// failure) on the spellings of an existing path until one succeeds. Returns
// the host path that succeeded, or an empty text.
using AttemptFn = bool (*)(void* context, const std::string& host);
std::string OnExistingPath(const char* path, AttemptFn attempt, void* context);

template <typename Attempt> std::string OnExistingPath(const char* path, Attempt&& attempt) {
    using Callable = std::remove_reference_t<Attempt>;
    return OnExistingPath(
        path,
        [](void* context, const std::string& host) -> bool {
            return (*static_cast<Callable*>(context))(host);
        },
        &attempt);
}

} // namespace plat::paths
