// Image A's program at 0x000: skinned transform over up to four matrices,
// lighting colour, perspective division and the clip test. Image B holds it
// at 0x000 and again at 0x250.
#include "vu/native/vu0_pairs.h"
#include "vu/vu_asm.h"

namespace {

using namespace vuasm;

constexpr auto kPairs = vu0_join_pairs(vu0_skin_pairs(0x000, 20, 8, 0), std::to_array<Vu0Pair>({
    // Colour and the first division.
    {0x130, ADDbc(XYZW, 1, 1, 0, BW) | kIBit, kVu0Loi128},
    {0x140, MAXbc(XYZ, 20, 20, 0, BX), NOP_L},
    {0x148, ADD(XYZW, 22, 22, 21), LQ(XYZW, 31, 0, 0)},
    {0x150, MULi(W, 20, 0), NOP_L},
    {0x160, MULAbc(XYZW, 8, 20, BX), NOP_L},
    {0x168, MADDAbc(XYZW, 9, 20, BY), DIV(0, BW, 22, BW)},
    {0x170, MADDAbc(XYZW, 10, 20, BZ), MOVE(Z, 7, 22)},
    {0x178, MADDbc(XYZW, 19, 11, 0, BW), NOP_L},
    {0x180, SUB(W, 22, 22, 7), NOP_L},
    {0x198, MINIbc(XYZ, 20, 19, 31, BW), NOP_L},
    // Projection, conversions and the clip judgement.
    {0x1A0, MULq(XYZ, 22, 22), DIV(0, BW, 22, BW)},
    {0x1B8, SUBAbc(XYZ, 0, 0, BW), NOP_L},
    {0x1C0, MADD(XYZ, 23, 22, 31), NOP_L},
    {0x1C8, FTOI(0, XYZW, 20, 20), NOP_L},
    {0x1D0, NOP, MOVE(W, 22, 0)},
    {0x1D8, MULq(Z, 22, 7), NOP_L},
    {0x1E0, vu0_clipw_xyz(23), NOP_L},
    {0x1F8, FTOI(1, XYZW, 22, 22), NOP_L},
    // Marking and end.
    {0x200, NOP, FCAND(0x3FFFF)},
    {0x208, NOP, IBEQ(1, 0, 3)},  // to 0x228
    {0x218, NOP, LQ(W, 22, 0, 1)},
    {0x228, NOP | kEBit, NOP_L},
}));

}  // namespace

const Vu0PairList vu0_pairs_0000 = {kPairs.data(), static_cast<u32>(kPairs.size())};
