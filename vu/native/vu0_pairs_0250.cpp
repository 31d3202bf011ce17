// Image A's program at 0x250: skinned vertex over up to four bones, three
// directional lights, and on the front-facing path a specular term raised by
// repeated squaring. Two ends: 0x600 (specular shading) and 0x6E0.
#include "vu/native/vu0_pairs.h"
#include "vu/vu_asm.h"

namespace {

using namespace vuasm;

constexpr auto kPairs = vu0_join_pairs(vu0_skin_pairs(0x250, 25, 4, 0), std::to_array<Vu0Pair>({
    // Join: light intensities of the blended normal and its squared length.
    {0x380, ADDbc(XYZW, 1, 1, 0, BW), LQ(XYZW, 12, 0, 8)},
    {0x388, NOP, LQ(XYZW, 13, 0, 9)},
    {0x390, MUL(Y | Z, 2, 25, 25), LQ(XYZW, 14, 0, 10)},
    {0x398, MULAbc(XYZW, 12, 25, BX) | kIBit, kVu0Loi128},
    {0x3A0, MADDAbc(XYZW, 13, 25, BY), NOP_L},
    {0x3A8, MADDbc(XYZ, 20, 14, 25, BZ), NOP_L},
    {0x3B8, MULAbc(X, 25, 25, BX), LQ(XYZW, 26, 0, 11)},
    {0x3C0, MADDAbc(X, 1, 2, BY), IADDIU(8, 0, 0x80)},
    {0x3C8, MADDbc(X, 2, 1, 2, BZ), FMAND(7, 8)},
    {0x3D0, ADD(XYZW, 22, 22, 21), IBNE(7, 0, vu0_branch_to(0x3D0, 0x610))},
    // Front-facing: colour, normalised normal, divisions, reflection.
    {0x3F0, NOP, RSQRT(0, BW, 2, BX)},
    {0x3F8, MAXbc(XYZ, 20, 20, 0, BX), NOP_L},
    {0x400, MULi(W, 20, 0), LQ(XYZW, 31, 0, 0)},
    {0x408, NOP, IADD(9, 0, 6)},
    {0x418, MULAbc(XYZW, 8, 20, BX), NOP_L},
    {0x420, MADDAbc(XYZW, 9, 20, BY), NOP_L},
    {0x428, MADDAbc(XYZW, 10, 20, BZ), NOP_L},
    {0x430, MADDbc(XYZ, 20, 11, 0, BW), NOP_L},
    {0x450, MINIbc(XYZ, 20, 20, 31, BW), NOP_L},
    {0x458, MULq(XYZ, 25, 25), DIV(0, BW, 22, BW)},
    {0x468, SUB(W, 22, 22, 7), NOP_L},
    {0x470, FTOI(0, XYZW, 20, 20), MOVE(Z, 7, 22)},
    {0x478, MUL(Y | Z, 16, 25, 26), NOP_L},
    {0x488, ADD(XYZ, 17, 25, 25), NOP_L},
    {0x490, MULAbc(X, 25, 26, BX), DIV(0, BW, 22, BW)},
    {0x498, MADDAbc(X, 1, 16, BY), NOP_L},
    {0x4A0, MADDbc(X, 16, 1, 16, BZ), NOP_L},
    {0x4A8, NOP, MOVE(W, 22, 0)},
    {0x4B0, MULq(XYZ, 22, 22), NOP_L},
    {0x4B8, SUBA(XYZ, 0, 26), NOP_L},
    {0x4C0, MADDbc(XYZ, 16, 17, 16, BX), NOP_L},
    {0x4C8, SUBAbc(XYZ, 0, 0, BW), NOP_L},
    {0x4D0, MADD(XYZ, 23, 22, 31), NOP_L},
    {0x4D8, MULq(Z, 22, 7), NOP_L},
    // Specular base, clip test and the three exits of the front path.
    {0x4E0, MULAbc(X, 12, 16, BX), NOP_L},
    {0x4E8, MADDAbc(X, 13, 16, BY), IADDIU(7, 0, 0xFF)},
    {0x4F0, MADDbc(X, 24, 14, 16, BZ), IAND(9, 6, 7)},
    {0x4F8, vu0_clipw_xyz(23), ISUBIU(9, 9, 1)},
    {0x500, MULAbc(XYZW, 12, 25, BX), NOP_L},
    {0x508, MADDAbc(XYZW, 13, 25, BY), NOP_L},
    {0x510, MADDbc(XYZ, 18, 14, 25, BZ), FMAND(7, 8)},
    {0x518, FTOI(1, XYZW, 22, 22), FCAND(0x3FFFF)},
    {0x520, MUL(X, 24, 24, 24), IBNE(1, 0, vu0_branch_to(0x520, 0x6D0))},
    {0x530, MAXbc(XYZ, 18, 18, 0, BX), IBNE(7, 0, vu0_branch_to(0x530, 0x6E0))},
    {0x540, NOP, IBEQ(9, 0, vu0_branch_to(0x540, 0x570))},
    // Specular loop.
    {0x550, MUL(X, 24, 24, 24), ISUBIU(9, 9, 1)},
    {0x560, NOP, IBNE(9, 0, vu0_branch_to(0x560, 0x550))},
    // Re-shading with the specular term.
    {0x570, ADDA(X, 0, 18), NOP_L},
    {0x578, MADDbc(X, 18, 24, 6, BX), NOP_L},
    {0x598, MULAbc(XYZW, 8, 18, BX), NOP_L},
    {0x5A0, MADDAbc(XYZW, 9, 18, BY), NOP_L},
    {0x5A8, MADDAbc(XYZW, 10, 18, BZ), NOP_L},
    {0x5B0, MADDbc(XYZW, 19, 11, 0, BW), NOP_L},
    {0x5C8, MULi(W, 20, 0), NOP_L},
    {0x5D0, MINIbc(XYZ, 20, 19, 31, BW), NOP_L},
    {0x5F0, FTOI(0, XYZW, 20, 20), NOP_L},
    {0x600, NOP | kEBit, NOP_L},
    // Back-facing: diffuse colour, divisions and the clip test.
    {0x610, MAXbc(XYZ, 20, 20, 0, BX), NOP_L},
    {0x618, MULi(W, 20, 0), LQ(XYZW, 31, 0, 0)},
    {0x620, NOP, DIV(0, BW, 22, BW)},
    {0x628, NOP, MOVE(Z, 7, 22)},
    {0x630, SUB(W, 22, 22, 7), NOP_L},
    {0x638, MULAbc(XYZW, 8, 20, BX), NOP_L},
    {0x640, MADDAbc(XYZW, 9, 20, BY), NOP_L},
    {0x648, MADDAbc(XYZW, 10, 20, BZ), NOP_L},
    {0x650, MADDbc(XYZW, 19, 11, 0, BW), NOP_L},
    {0x658, MULq(XYZ, 22, 22), DIV(0, BW, 22, BW)},
    {0x668, SUBAbc(XYZ, 0, 0, BW), NOP_L},
    {0x670, MINIbc(XYZ, 20, 19, 31, BW), MOVE(W, 22, 0)},
    {0x678, MADD(XYZ, 23, 22, 31), NOP_L},
    {0x690, MULq(Z, 22, 7), NOP_L},
    {0x698, vu0_clipw_xyz(23), NOP_L},
    {0x6A0, FTOI(1, XYZW, 22, 22), NOP_L},
    {0x6A8, FTOI(0, XYZW, 20, 20), NOP_L},
    {0x6B8, NOP, FCAND(0x3FFFF)},
    {0x6C0, NOP, IBEQ(1, 0, vu0_branch_to(0x6C0, 0x6E0))},
    // Rejected vertex: w from quadword 1.
    {0x6D0, NOP, LQ(W, 22, 0, 1)},
    {0x6E0, NOP | kEBit, NOP_L},
}));

}  // namespace

const Vu0PairList vu0_pairs_0250 = {kPairs.data(), static_cast<u32>(kPairs.size())};
