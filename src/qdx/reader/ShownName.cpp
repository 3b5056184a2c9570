/*
 * Turns an entry's fixed-size name field into printable text through the codec, or uses the given
 * index when the parsed length is zero.
 */
#include "qdx/reader/ShownName.h"

#include "qdx/common/NameCodec.h"
#include "qdx/common/TextFormat.h"
#include "qdx/reader/PackageName.h"

namespace qdx {

std::string ShownName(NameCodec& codec, const FileEntry& entry, uint32_t index) {
    NameField field = ParseNameField(entry.Name, kNameFieldSize);
    if (field.Length == 0) {
        return Format("entry %u", index);
    }
    return codec.Show(entry.Name, field.Length);
}

} // namespace qdx
