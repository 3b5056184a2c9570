// The files that a build creates in the game folder beside the package: a
// check before packing looks at them as the build would create them.
#pragma once

constexpr const char* kStagingFileName = "Olvex_campaign_temp_file.bin";
constexpr const char* kLayoutFileName = "Olvex_campaign_temp_file.tmp";
constexpr const char* kHeaderCopyFileName = "header_info_temp_file.bin";
