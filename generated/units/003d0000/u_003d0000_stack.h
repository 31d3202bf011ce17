#pragma once
// Unit 0x3D0000: the matrix stack and the current transform (0x3D1E28-
// 0x3D1EFF): the depth reset, push, pop, load, multiply, store and identity.
// The arithmetic is the matrix routines' of units 0x348000 and 0x354000,
// reached by tail calls at the same depth.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003D0000_STACK(X) \
  X(0x3D1E28, 0x3D1E30)            \
  X(0x3D1E30, 0x3D1E80)            \
  X(0x3D1E80, 0x3D1EB8)            \
  X(0x3D1EB8, 0x3D1EC8)            \
  X(0x3D1EC8, 0x3D1EE0)            \
  X(0x3D1EE0, 0x3D1EF0)            \
  X(0x3D1EF0, 0x3D1F00)

namespace tu_003d0000_stack_layout {
// Reconstructed, not read: the entries, the steps and their registers are
// stated; the words between them are placed, and every charge follows from
// them. Depth at gp-0x6200, slots from 0x1FAD450, current at 0x1FAD6D0.
[[maybe_unused]] inline constexpr kit::PlacedLayout kStackPlacedLayout[] = {
    {0x3D1E28, "reconstructed: the depth reset, push, pop, load, multiply, store and identity"},
    {0x3D1E28, "reset: JR ra, SW zero gp-0x6200 in its slot (2)"},
    {0x3D1E30, "push: frame 16 (ra at 0), ADDIU sp, SD ra, LW depth, LUI/SLL/ADDIU/LUI/ADDU the slot in a0 and "
               "a1 = current, JAL 0x34AA60 at 0x3D1E50 with the ADDIU of a1 in its slot (10); from 0x3D1E58 LW, "
               "ADDIU 1, SLTI v1 10, BNE at 0x3D1E64 to 0x3D1E74 with SW v0 in its slot (5); ADDIU v0 = 9, SW "
               "(2); 0x3D1E74 LD ra, JR ra with ADDIU sp in its slot (3)"},
    {0x3D1E80, "pop: LW, ADDIU -1, BGEZ at 0x3D1E88 to 0x3D1E98 with SW in its slot (4); SW zero, v0 = 0 (2); "
               "0x3D1E98 SLL 6, LUI/ADDIU/ADDU the slot in a1, LUI a0, J 0x34AA60 at 0x3D1EAC with the ADDIU of "
               "a0 in its slot (7); 0x3D1EB4 filler"},
    {0x3D1EB8, "load: DADDU a1 = a0, LUI a0, J 0x34AA60 at 0x3D1EC0 with the ADDIU of a0 in its slot (4)"},
    {0x3D1EC8, "multiply: DADDU a2 = a0, LUI/ADDIU v0, DADDU a0 = v0, J 0x34A7D8 at 0x3D1ED8 with DADDU a1 = v0 "
               "in its slot (6)"},
    {0x3D1EE0, "store: LUI a1, J 0x34AA60 at 0x3D1EE4 with the ADDIU of a1 in its slot (3); 0x3D1EEC filler"},
    {0x3D1EF0, "identity: LUI a0, J 0x356710 at 0x3D1EF4 with the ADDIU of a0 in its slot (3); 0x3D1EFC filler"},
};
}  // namespace tu_003d0000_stack_layout
