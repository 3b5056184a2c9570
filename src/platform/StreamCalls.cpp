// The builder's stream reads, writes, flushes and closes, the same on both
// systems; they pass the fault switch like every other call of the layer.
#include "platform/FaultSwitch.h"
#include "platform/Platform.h"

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

} // namespace plat
