// The files that a build creates in the game folder beside the package: a
// check before packing looks at them as the build would create them.
#pragma once

constexpr const char* kStagingFileName = "Olvex_campaign_temp_file.bin";
constexpr const char* kLayoutFileName = "Olvex_campaign_temp_file.tmp";
constexpr const char* kHeaderCopyFileName = "header_info_temp_file.bin";
// The new package while it is written: it takes the package's name only once
// it is complete, so that the old package stays whole until then. Its name
// does not end in .QDX, which the launcher lists.
constexpr const char* kPackageTempFileName = "Olvex_campaign_temp_package.bin";
