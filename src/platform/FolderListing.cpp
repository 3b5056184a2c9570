#include "platform/FolderListing.h"

#include "platform/NameMatch.h"

#include <algorithm>

namespace plat {

namespace {

std::string UpperOf(const std::string& name) {
    std::string upper(name);
    for (char& c : upper) {
        c = UpperAscii(c);
    }
    return upper;
}

} // namespace

FolderListing::Entry& FolderListing::Add(const std::string& name, Kind what, bool ours) {
    std::vector<Entry>& variants = ByUpper[UpperOf(name)];
    auto at = std::lower_bound(variants.begin(), variants.end(), name,
                               [](const Entry& e, const std::string& n) { return e.Name < n; });
    if (at != variants.end() && at->Name == name) {
        at->What = what;
        at->Ours = at->Ours || ours;
        return *at;
    }
    return *variants.insert(at, Entry{name, what, ours});
}

FolderListing::Entry* FolderListing::Find(const std::string& name) {
    auto it = ByUpper.find(UpperOf(name));
    if (it == ByUpper.end() || it->second.empty()) {
        return nullptr;
    }
    for (Entry& e : it->second) {
        if (e.Name == name) {
            return &e;
        }
    }
    return &it->second.front();
}

} // namespace plat
