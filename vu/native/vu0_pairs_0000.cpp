// Image A's program at 0x000: skinned transform over up to four matrices,
// lighting colour, perspective division and the clip test. Image B holds it
// at 0x000 and again at 0x250.
#include "vu/native/vu0_pairs.h"
#include "vu/vu_asm.h"

namespace {

using namespace vuasm;

constexpr u32 kLoi128 = 0x43000000u;  // 128.0

constexpr Vu0Pair kPairs[] = {
    // Set-up and matrix 0.
    {0x000, MULbc(XYZW, 1, 0, 0, BX), LQ(XYZW, 12, 2, 8)},
    {0x008, NOP, LQ(XYZW, 13, 2, 9)},
    {0x010, NOP, LQ(XYZW, 14, 2, 10)},
    {0x018, MULbc(XYZW, 21, 0, 0, BX), LQ(XYZW, 15, 2, 0)},
    {0x020, MULAbc(XYZW, 12, 2, BX), LQ(XYZW, 16, 2, 1)},
    {0x028, MADDAbc(XYZW, 13, 2, BY), LQ(XYZW, 17, 2, 2)},
    {0x030, MADDbc(XYZW, 20, 14, 2, BZ), LQ(XYZW, 18, 2, 3)},
    {0x038, MULAbc(XYZW, 15, 26, BX), LQ(XYZW, 12, 3, 8)},
    {0x040, MADDAbc(XYZW, 16, 26, BY), LQ(XYZW, 13, 3, 9)},
    {0x048, MADDAbc(XYZW, 17, 26, BZ), IBEQ(3, 0, 28)},  // to 0x130
    {0x050, MADDbc(XYZW, 22, 18, 26, BW), LQ(XYZW, 14, 3, 10)},
    // Matrix 1.
    {0x058, NOP, LQ(XYZW, 15, 3, 0)},
    {0x060, MULAbc(XYZW, 12, 3, BX), LQ(XYZW, 16, 3, 1)},
    {0x068, MADDAbc(XYZW, 13, 3, BY), LQ(XYZW, 17, 3, 2)},
    {0x070, MADDbc(XYZW, 19, 14, 3, BZ), LQ(XYZW, 18, 3, 3)},
    {0x078, MULAbc(XYZW, 15, 27, BX), LQ(XYZW, 12, 4, 8)},
    {0x080, MADDAbc(XYZW, 16, 27, BY), LQ(XYZW, 13, 4, 9)},
    {0x088, MADDAbc(XYZW, 17, 27, BZ), LQ(XYZW, 14, 4, 10)},
    {0x090, ADD(XYZW, 20, 20, 19), IBEQ(4, 0, 19)},  // to 0x130
    {0x098, MADDbc(XYZW, 21, 18, 27, BW), NOP_L},
    // Matrix 2.
    {0x0A0, MULAbc(XYZW, 12, 4, BX), LQ(XYZW, 15, 4, 0)},
    {0x0A8, MADDAbc(XYZW, 13, 4, BY), LQ(XYZW, 16, 4, 1)},
    {0x0B0, MADDbc(XYZW, 19, 14, 4, BZ), LQ(XYZW, 17, 4, 2)},
    {0x0B8, ADD(XYZW, 22, 22, 21), LQ(XYZW, 18, 4, 3)},
    {0x0C0, MULAbc(XYZW, 15, 28, BX), LQ(XYZW, 12, 5, 8)},
    {0x0C8, MADDAbc(XYZW, 16, 28, BY), LQ(XYZW, 13, 5, 9)},
    {0x0D0, MADDAbc(XYZW, 17, 28, BZ), LQ(XYZW, 14, 5, 10)},
    {0x0D8, ADD(XYZW, 20, 20, 19), IBEQ(5, 0, 10)},  // to 0x130
    {0x0E0, MADDbc(XYZW, 21, 18, 28, BW), NOP_L},
    // Matrix 3.
    {0x0E8, MULAbc(XYZW, 12, 5, BX), LQ(XYZW, 15, 5, 0)},
    {0x0F0, MADDAbc(XYZW, 13, 5, BY), LQ(XYZW, 16, 5, 1)},
    {0x0F8, MADDbc(XYZW, 19, 14, 5, BZ), LQ(XYZW, 17, 5, 2)},
    {0x100, ADD(XYZW, 22, 22, 21), LQ(XYZW, 18, 5, 3)},
    {0x108, MULAbc(XYZW, 15, 29, BX), NOP_L},
    {0x110, MADDAbc(XYZW, 16, 29, BY), NOP_L},
    {0x118, ADD(XYZW, 20, 20, 19), NOP_L},
    {0x120, MADDAbc(XYZW, 17, 29, BZ), NOP_L},
    {0x128, MADDbc(XYZW, 21, 18, 29, BW), NOP_L},
    // Colour and the first division.
    {0x130, ADDbc(XYZW, 1, 1, 0, BW) | kIBit, kLoi128},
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
};

}  // namespace

const Vu0PairList vu0_pairs_0000 = {kPairs, sizeof kPairs / sizeof kPairs[0]};
