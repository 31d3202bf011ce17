// The program at 0xC30, the same in both images: skinned position and
// normal over up to four bones, perspective division, texture coordinates
// from the normalised normal and the clip test.
#include "vu/native/vu0_pairs.h"
#include "vu/vu_asm.h"

namespace {

using namespace vuasm;

constexpr auto kPairs = vu0_join_pairs(vu0_skin_pairs(0xC30, 25, 4, 0), std::to_array<Vu0Pair>({
    // Join: position, squared normal length, first division.
    {0xD60, ADDbc(XYZW, 1, 1, 0, BW) | kIBit, kVu0Loi128},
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
}));

}  // namespace

const Vu0PairList vu0_pairs_0c30 = {kPairs.data(), static_cast<u32>(kPairs.size())};
