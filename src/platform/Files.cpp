// The file calls and rules that are the same on both systems; they pass the
// fault switch like every other call of the layer.
#include "platform/Files.h"

#include "platform/CodePage.h"
#include "platform/FaultSwitch.h"

#include <cerrno>
#include <cstring>
#include <new>

namespace plat {

size_t ReadStream(FILE* stream, void* buffer, size_t count) {
    return sys::Fread(buffer, 1, count, stream);
}
size_t WriteStream(FILE* stream, const void* buffer, size_t count) {
    return sys::Fwrite(buffer, 1, count, stream);
}
int FlushStream(FILE* stream) {
    return sys::Fflush(stream);
}
int CloseStream(FILE* stream) {
    return sys::Fclose(stream);
}

bool SeekStream(FILE* stream, uint64_t offset) {
    return sys::Fseek(stream, static_cast<int64_t>(offset), SEEK_SET) == 0;
}
bool SeekStreamEnd(FILE* stream) {
    return sys::Fseek(stream, 0, SEEK_END) == 0;
}
int64_t TellStream(FILE* stream) {
    return sys::Ftell(stream);
}

int32_t ReadDescriptor(int fd, void* buffer, int32_t count) {
    return static_cast<int32_t>(sys::Read(fd, buffer, static_cast<size_t>(count)));
}
int64_t SeekDescriptor(int fd, int64_t offset) {
    return sys::Lseek(fd, offset, SEEK_SET);
}
int CloseDescriptor(int fd) {
    return sys::Close(fd) == 0 ? 0 : -1;
}

void ThrowIfOutOfMemory() {
    if (errno == ENOMEM) {
        throw std::bad_alloc();
    }
}

bool ForbiddenInName(std::string_view name) {
    const uint32_t page = HostCodePage();
    for (size_t at = 0; at < name.size(); ++at) {
        const auto u = static_cast<unsigned char>(name[at]);
        if (u < 0x20 || std::strchr("<>:\"/\\|?*", u) != nullptr) {
            return true;
        }
        // The second byte of a double-byte character may be that of '\\'
        // or '|', and is none of them.
        if (IsLeadByte(page, u) && at + 1 < name.size()) {
            ++at;
        }
    }
    return false;
}

NameFault FaultOfName(const char* name) {
    const std::string_view text(name);
    if (ForbiddenInName(text)) {
        return NameFault::Character;
    }
    if (IsDeviceName(name)) {
        return NameFault::Device;
    }
    if (!text.empty() && (text.back() == '.' || text.back() == ' ')) {
        return NameFault::DroppedEnd;
    }
    return NameFault::None;
}

} // namespace plat
