// Case-insensitive path resolution of the Linux build, shared by the folder
// search and the file functions; the output folder, which works on the
// descriptors of its folders, takes from it only how a listing tells an
// entry's kind. Internal to the platform layer.
//
// A folder key is a folder's host path with single '/' between components
// and no "." components; "" is the current folder.
#pragma once

#include "platform/FolderListing.h"

#include <string>
#include <type_traits>

namespace plat::paths {

// The tool's path text with '/' in place of every '\'.
std::string ToHost(const char* path);
// A folder key as the argument of a host call.
const char* FolderArg(const std::string& key);
// How a listing tells the kind of an entry (the host's d_type): Unknown
// where it does not.
FolderListing::Kind KindOfListed(unsigned char type);

// Reads a folder as it is now into the listing cache; null when it cannot be
// read. The listing stays valid until the next call into this file.
const FolderListing* ReadFolder(const std::string& key);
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
