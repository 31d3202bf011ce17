#pragma once
// The float joint data of the figures: the 192-byte joint blocks inside a
// figure record, a model's joint descriptors, the chain parameters made from
// them, a model's collider records, the per-figure and per-group tables and
// the probe record of the push-out. One layout for the joint routines of
// unit 0x34C000 and their tests; the relations are checked at compile time.
#include "runtime/types.h"

namespace joint_records {

// The four figure records and their joint blocks.
namespace figure {
inline constexpr u32 kFirst = 0x879640;
inline constexpr u32 kBytes = 0xB8A0;
inline constexpr u32 kCount = 4;
constexpr u32 at(u32 f) { return kFirst + kBytes * f; }
inline constexpr u32 group = 0x1E;         // int16 h
inline constexpr u32 number = 0x20;        // int16 f
inline constexpr u32 model = 0x22;         // int16 m
inline constexpr u32 state = 0x28;         // int16, 26 or 4 for the angles handler
inline constexpr u32 kind = 0x2A;          // int16
inline constexpr u32 base_matrix = 0x560;  // float matrix of bone 0 once posed
inline constexpr u32 joints = 0x630;       // FigureJoint j at +80 j
inline constexpr u32 kJointBytes = 80;
inline constexpr u32 bone_blocks = 0xDB0;  // JointBlock-shaped, j = 0..97
inline constexpr u32 float_blocks = 0x5730;
inline constexpr u32 bone_matrices = 0x87D0;   // 64 b
inline constexpr u32 local_matrices = 0xA050;  // 64 i
inline constexpr u32 phase = 0xB120;           // uint16 wobble phase
inline constexpr u32 options = 0xB130;         // uint16 option bits
inline constexpr u32 kBoneBlocks = 98;
}  // namespace figure

// JointBlock (192 bytes).
namespace block {
inline constexpr u32 kBytes = 192;
inline constexpr u32 world = 0x00;
inline constexpr u32 viewed = 0x40;  // G o W
inline constexpr u32 rows = 0x80;    // rows 0-2 of M2 o W
inline constexpr u32 parent = 0xB0;  // address of the parent's world matrix
}  // namespace block

// JointDesc (32 bytes); a list ends with 0xFF at +0 and +1.
namespace desc {
inline constexpr u32 kBytes = 32;
inline constexpr u32 lag_weight = 0x00;    // uint8, hundredths
inline constexpr u32 fixed_weight = 0x01;  // uint8, hundredths
inline constexpr u32 lag_count = 0x02;     // int16
inline constexpr u32 length = 0x04;        // int16
inline constexpr u32 limits = 0x06;        // 4 x int16
inline constexpr u32 code = 0x0E;          // int16; -1 free, 0xFFFF end mark
inline constexpr u32 flags = 0x10;         // uint8
inline constexpr u32 group_weight = 0x11;  // uint8
inline constexpr u32 stretch_up = 0x12;    // uint8 p2
inline constexpr u32 stretch_down = 0x13;  // uint8 p3
inline constexpr u32 kSearched = 64;       // descriptors the search looks at
}  // namespace desc

// ChainParams (64 bytes), 64 per figure.
namespace chain {
inline constexpr u32 kFirst = 0x43BD10;
inline constexpr u32 kBytes = 64;
inline constexpr u32 kFigureBytes = 4096;
constexpr u32 at(u32 f, u32 i) { return kFirst + kFigureBytes * f + kBytes * i; }
inline constexpr u32 limits = 0x00;  // 4 floats
inline constexpr u32 stretch_up = 0x10;
inline constexpr u32 stretch_down = 0x14;
inline constexpr u32 list = 0x18;   // collider list address
inline constexpr u32 count = 0x1C;  // collider count
inline constexpr u32 group_weight = 0x20;
inline constexpr u32 zeros = 0x30;  // three 0.0
inline constexpr u32 one = 0x3C;    // 1.0
}  // namespace chain

// ColliderRecord (96 bytes); the word at the table's start is the count.
namespace collider {
inline constexpr u32 kBytes = 96;
inline constexpr u32 kind = 0x04;
inline constexpr u32 id = 0x08;
inline constexpr u32 body = 0x0C;
inline constexpr u32 extents = 0x10;
inline constexpr u32 placement = 0x20;
inline constexpr u32 kBodyIds = 98;  // ids below are looked up in the byte table
inline constexpr u32 kBodyTable = 0x43BCA0;
}  // namespace collider

// The 44-byte model entries: collider table and descriptor list.
namespace model {
inline constexpr u32 kFirst = 0x8794C0;
inline constexpr u32 kBytes = 44;
inline constexpr u32 colliders = 0x24;
inline constexpr u32 descs = 0x28;
}  // namespace model

// Per-figure tables.
namespace tables {
inline constexpr u32 kModelRecords = 0x1FAB0B0;  // word per figure
inline constexpr u32 kAngles = 0x498;             // + 12 i in the model record
inline constexpr u32 kDescs = 0x1FAB1E0;          // 256 f + 4 i
inline constexpr u32 kEndPoints = 0x1FAB760;      // 1024 f + 16 i
inline constexpr u32 kPosed = 0x5F6E28;           // int16 per figure (gp - 0x62C8)
inline constexpr u32 kJoints = 64;
constexpr u32 desc(u32 f, u32 i) { return kDescs + 256 * f + 4 * i; }
constexpr u32 end_point(u32 f, u32 i) { return kEndPoints + 1024 * f + 16 * i; }
constexpr u32 posed(u32 f) { return kPosed + 2 * f; }
}  // namespace tables

// Per-group tables and the group points of the bone handler.
namespace groups {
inline constexpr u32 kVectors = 0x1FAB740;    // 16 h
inline constexpr u32 kLengths = 0x5F6E20;     // float, 4 h
inline constexpr u32 kPoints = 0x1FAC760;     // 48 h + 16 i
inline constexpr u32 kPointOffset = 0x51EAF0;  // vector, game data
inline constexpr u32 kGroups = 4;
constexpr u32 point(u32 h, u32 i) { return kPoints + 48 * h + 16 * i; }
}  // namespace groups

// Globals of the handlers.
inline constexpr u32 kViewMatrix = 0x4334C0;  // G
inline constexpr u32 kBoneTable = 0x51EA60;   // 33 words, jump table by code - 57
inline constexpr u32 kCollapse = 0x43B7F8;    // byte; 8 collapses the bone joints
inline constexpr u32 kWave = 0x4FCE88;        // int16 x 5120
inline constexpr u32 kFixedVector = 0x43BC80;
inline constexpr u32 kBoneVector = 0x43BC90;
inline constexpr u32 kLimitScale = 0x5F5358;  // float C (gp - 0x7D98)

// ProbeRecord: the push-out's record, 16-byte aligned.
namespace probe {
inline constexpr u32 a = 0x00;
inline constexpr u32 b = 0x10;
inline constexpr u32 extents_at = 0x20;
inline constexpr u32 frame = 0x30;
inline constexpr u32 mode = 0x70;
inline constexpr u32 inside = 0x74;
inline constexpr u32 r = 0x78;
inline constexpr u32 inverse = 0xC0;
inline constexpr u32 origin = 0x180;
inline constexpr u32 a_local = 0x190;
inline constexpr u32 b_local = 0x1A0;
inline constexpr u32 extents = 0x1B0;
inline constexpr u32 delta = 0x1C0;
inline constexpr u32 dir = 0x1D0;
inline constexpr u32 scratch = 0x1F0;
inline constexpr u32 chord1 = 0x200;
inline constexpr u32 chord2 = 0x210;
inline constexpr u32 inv_extents = 0x240;
inline constexpr u32 rr = 0x270;
inline constexpr u32 qa = 0x274;
inline constexpr u32 qb = 0x278;
inline constexpr u32 qc = 0x27C;
inline constexpr u32 disc = 0x280;
inline constexpr u32 length2 = 0x284;
inline constexpr u32 kBytes = 0x288;
}  // namespace probe

static_assert(figure::float_blocks == figure::bone_blocks + block::kBytes * 98, "the float blocks follow bone 97");
static_assert(figure::at(3) == 0x89C020 && figure::at(0) + figure::kBytes * figure::kCount == 0x8A78C0);
static_assert(block::parent + 4 <= block::kBytes && block::rows + 48 == block::parent);
static_assert(desc::stretch_down + 1 <= desc::kBytes && desc::limits + 8 == desc::code);
static_assert(chain::one + 4 == chain::kBytes && chain::kBytes * tables::kJoints == chain::kFigureBytes);
static_assert(chain::at(0, tables::kJoints) == chain::at(1, 0));
static_assert(collider::placement + 64 == collider::kBytes);
static_assert(model::descs + 4 <= model::kBytes);
static_assert(tables::desc(0, tables::kJoints) == tables::desc(1, 0));
static_assert(tables::end_point(0, tables::kJoints) == tables::end_point(1, 0));
static_assert(groups::point(1, 0) == groups::point(0, 3), "three points a group");
static_assert(tables::posed(0) == 0x5FD0F0 - 0x62C8 && kLimitScale == 0x5FD0F0 - 0x7D98);
static_assert(groups::kLengths == 0x5FD0F0 - 0x62D0);
static_assert(probe::length2 + 4 == probe::kBytes && probe::inverse + 64 <= probe::origin);
// The chain path keeps its probe record at +0x1B0 of the 0x440-byte scratch area.
static_assert(0x1B0 + probe::kBytes <= 0x440);

}  // namespace joint_records
