// The program at 0xC30, the same in both images: skinned position and
// normal over up to four bones, perspective division, texture coordinates
// from the normalised normal and the clip test.
#include "vu/native/vu0_pairs.h"
#include "vu/vu_asm.h"

namespace {

using namespace vuasm;

constexpr u32 kLoi128 = 0x43000000u;  // 128.0

constexpr Vu0Pair kPairs[] = {
    // Set-up and bone 1.
    {0xC30, MULbc(XYZW, 1, 0, 0, BX), LQ(XYZW, 12, 2, 4)},
    {0xC38, NOP, LQ(XYZW, 13, 2, 5)},
    {0xC40, NOP, LQ(XYZW, 14, 2, 6)},
    {0xC48, MULbc(XYZW, 21, 0, 0, BX), LQ(XYZW, 15, 2, 0)},
    {0xC50, MULAbc(XYZW, 12, 2, BX), LQ(XYZW, 16, 2, 1)},
    {0xC58, MADDAbc(XYZW, 13, 2, BY), LQ(XYZW, 17, 2, 2)},
    {0xC60, MADDbc(XYZW, 25, 14, 2, BZ), LQ(XYZW, 18, 2, 3)},
    {0xC68, MULAbc(XYZW, 15, 26, BX), LQ(XYZW, 12, 3, 4)},
    {0xC70, MADDAbc(XYZW, 16, 26, BY), LQ(XYZW, 13, 3, 5)},
    {0xC78, MADDAbc(XYZW, 17, 26, BZ), IBEQ(3, 0, 28)},  // to 0xD60
    {0xC80, MADDbc(XYZW, 22, 18, 26, BW), LQ(XYZW, 14, 3, 6)},
    // Bone 2.
    {0xC88, NOP, LQ(XYZW, 15, 3, 0)},
    {0xC90, MULAbc(XYZW, 12, 3, BX), LQ(XYZW, 16, 3, 1)},
    {0xC98, MADDAbc(XYZW, 13, 3, BY), LQ(XYZW, 17, 3, 2)},
    {0xCA0, MADDbc(XYZW, 19, 14, 3, BZ), LQ(XYZW, 18, 3, 3)},
    {0xCA8, MULAbc(XYZW, 15, 27, BX), LQ(XYZW, 12, 4, 4)},
    {0xCB0, MADDAbc(XYZW, 16, 27, BY), LQ(XYZW, 13, 4, 5)},
    {0xCB8, MADDAbc(XYZW, 17, 27, BZ), LQ(XYZW, 14, 4, 6)},
    {0xCC0, ADD(XYZW, 25, 25, 19), IBEQ(4, 0, 19)},  // to 0xD60
    {0xCC8, MADDbc(XYZW, 21, 18, 27, BW), NOP_L},
    // Bone 3.
    {0xCD0, MULAbc(XYZW, 12, 4, BX), LQ(XYZW, 15, 4, 0)},
    {0xCD8, MADDAbc(XYZW, 13, 4, BY), LQ(XYZW, 16, 4, 1)},
    {0xCE0, MADDbc(XYZW, 19, 14, 4, BZ), LQ(XYZW, 17, 4, 2)},
    {0xCE8, ADD(XYZW, 22, 22, 21), LQ(XYZW, 18, 4, 3)},
    {0xCF0, MULAbc(XYZW, 15, 28, BX), LQ(XYZW, 12, 5, 4)},
    {0xCF8, MADDAbc(XYZW, 16, 28, BY), LQ(XYZW, 13, 5, 5)},
    {0xD00, MADDAbc(XYZW, 17, 28, BZ), LQ(XYZW, 14, 5, 6)},
    {0xD08, ADD(XYZW, 25, 25, 19), IBEQ(5, 0, 10)},  // to 0xD60
    {0xD10, MADDbc(XYZW, 21, 18, 28, BW), NOP_L},
    // Bone 4.
    {0xD18, MULAbc(XYZW, 12, 5, BX), LQ(XYZW, 15, 5, 0)},
    {0xD20, MADDAbc(XYZW, 13, 5, BY), LQ(XYZW, 16, 5, 1)},
    {0xD28, MADDbc(XYZW, 19, 14, 5, BZ), LQ(XYZW, 17, 5, 2)},
    {0xD30, ADD(XYZW, 22, 22, 21), LQ(XYZW, 18, 5, 3)},
    {0xD38, MULAbc(XYZW, 15, 29, BX), NOP_L},
    {0xD40, MADDAbc(XYZW, 16, 29, BY), NOP_L},
    {0xD48, ADD(XYZW, 25, 25, 19), NOP_L},
    {0xD50, MADDAbc(XYZW, 17, 29, BZ), NOP_L},
    {0xD58, MADDbc(XYZW, 21, 18, 29, BW), NOP_L},
    // Join: position, squared normal length, first division.
    {0xD60, ADDbc(XYZW, 1, 1, 0, BW) | kIBit, kLoi128},
    {0xD68, NOP, LQ(XYZW, 26, 0, 11)},
    {0xD70, MUL(Y | Z, 12, 25, 25), NOP_L},
    {0xD78, ADD(XYZW, 22, 22, 21), LQ(XYZW, 31, 0, 0)},
    {0xD80, MULi(XYZW, 20, 1), NOP_L},
    {0xD88, MULAbc(X, 25, 25, BX), NOP_L},
    {0xD90, MADDAbc(X, 1, 12, BY), NOP_L},
    {0xD98, MADDbc(X, 12, 1, 12, BZ), DIV(0, BW, 22, BW)},
    {0xDA0, FTOI(0, XYZW, 20, 20), LQ(XYZW, 15, 0, 252)},
    {0xDA8, SUB(W, 19, 22, 7), LQ(XYZW, 16, 0, 253)},
    {0xDB0, ADD(Z, 7, 0, 22), LQ(XYZW, 17, 0, 254)},
    {0xDB8, NOP, LQ(XYZW, 18, 0, 255)},
    {0xDC0, NOP, LQ(Z, 13, 0, 1)},
    // Perspective divide, clip vector and test.
    {0xDD0, MULq(XYZ, 22, 22), RSQRT(0, BW, 12, BX)},
    {0xDD8, MULq(W, 13, 1), NOP_L},
    {0xDF0, MULA(XYZ, 22, 31), NOP_L},
    {0xDF8, MSUBbc(XYZ, 23, 1, 1, BW), NOP_L},
    {0xE00, NOP, MOVE(W, 22, 0)},
    {0xE18, vu0_clipw_xyz(23), NOP_L},
    {0xE20, FTOI(1, W, 22, 22), NOP_L},
    // Normal, depth and texture coordinates.
    {0xE30, ADDA(XYZ, 0, 26), NOP_L},
    {0xE38, MADDq(XYZ, 25, 25), DIV(0, BW, 19, BW)},
    {0xE40, MULbc(Z, 13, 13, 13, BW), FCAND(0x3FFFF)},
    {0xE48, MULbc(Z, 24, 1, 13, BW), NOP_L},
    {0xE50, ADDAbc(XYZW, 0, 1, BW), NOP_L},
    {0xE58, MADDAbc(XYZW, 15, 25, BX), NOP_L},
    {0xE60, MADDAbc(XYZW, 16, 25, BY), NOP_L},
    {0xE68, MADDbc(XY, 24, 17, 25, BZ), NOP_L},
    {0xE70, MULq(Z, 22, 7), NOP_L},
    {0xE88, MULbc(XY, 24, 24, 13, BZ), IBEQ(1, 0, 3)},  // to 0xEA8
    {0xE90, FTOI(1, XYZ, 22, 22), NOP_L},
    {0xE98, NOP, LQ(W, 22, 0, 1)},
    {0xEA8, NOP | kEBit, NOP_L},
};

}  // namespace

const Vu0PairList vu0_pairs_0c30 = {kPairs, sizeof kPairs / sizeof kPairs[0]};
