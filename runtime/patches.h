#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "runtime/options.h"
#include "runtime/types.h"

// One record of a --patches file.
struct PatchRecord {
  u8 kind = 0;  // 0 at boot only, 1 at every field only, else both
  u8 size = 0;  // 1, 2 or 4; anything else writes 8 bytes
  u32 address = 0;
  u64 value = 0;
};

namespace ps2 {

// Every --patches file's records, in file and command-line order.
extern std::vector<PatchRecord> patch_list;

// A patches file larger than this is no patches file.
inline constexpr u64 kPatchesMaxBytes = u64{16} << 20;

// Appends the file's records to patch_list. False, with the reason on stderr
// and nothing appended, when it cannot be read or any of it is no record.
bool read_patches(const std::string& path);
// The same for text in memory; `name` is the file named in the messages.
bool parse_patches(std::string_view text, const std::string& name, std::vector<PatchRecord>& out);

bool parse_press(const std::string& value, PressRecord& out);
bool parse_axis(const std::string& value, AxisRecord& out);
// Takes the field at `pos` that ends in ':' into `field` and moves `pos`
// past the ':'; false when no ':' follows.
bool parse_axis_field(const std::string& value, std::size_t& pos, std::string& field);

// Writes the patches of the moment: at boot every kind but 1, at a field
// every kind but 0.
void apply_patches(bool at_boot);

// The --press and --axis records for field `frame`, onto pad port 0. Called
// by the vertical blank after the field counter has advanced.
void apply_scripted_input(u64 frame);

}  // namespace ps2
