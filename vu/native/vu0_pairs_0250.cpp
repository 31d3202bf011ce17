// Image A's program at 0x250: skinned vertex over up to four bones, three
// directional lights, and on the front-facing path a specular term raised by
// repeated squaring. Two ends: 0x600 (specular shading) and 0x6E0.
#include "vu/native/vu0_pairs.h"
#include "vu/vu_asm.h"

namespace {

using namespace vuasm;

constexpr u32 kLoi128 = 0x43000000u;  // 128.0

// CLIPw.xyz fs, VF00w as the game assembles it: destination field xyz.
constexpr u32 clip_xyz(u32 fs) { return upper_special(0x1F, XYZ, 0, fs); }

// Branch offset in pairs from the pair after the branch.
constexpr i32 to(u32 from, u32 target) { return (static_cast<i32>(target) - static_cast<i32>(from) - 8) / 8; }

constexpr Vu0Pair kPairs[] = {
    // Set-up and bone 1.
    {0x250, MULbc(XYZW, 1, 0, 0, BX), LQ(XYZW, 12, 2, 4)},
    {0x258, NOP, LQ(XYZW, 13, 2, 5)},
    {0x260, NOP, LQ(XYZW, 14, 2, 6)},
    {0x268, MULbc(XYZW, 21, 0, 0, BX), LQ(XYZW, 15, 2, 0)},
    {0x270, MULAbc(XYZW, 12, 2, BX), LQ(XYZW, 16, 2, 1)},
    {0x278, MADDAbc(XYZW, 13, 2, BY), LQ(XYZW, 17, 2, 2)},
    {0x280, MADDbc(XYZW, 25, 14, 2, BZ), LQ(XYZW, 18, 2, 3)},
    {0x288, MULAbc(XYZW, 15, 26, BX), LQ(XYZW, 12, 3, 4)},
    {0x290, MADDAbc(XYZW, 16, 26, BY), LQ(XYZW, 13, 3, 5)},
    {0x298, MADDAbc(XYZW, 17, 26, BZ), IBEQ(3, 0, to(0x298, 0x380))},
    {0x2A0, MADDbc(XYZW, 22, 18, 26, BW), LQ(XYZW, 14, 3, 6)},
    // Bone 2.
    {0x2A8, NOP, LQ(XYZW, 15, 3, 0)},
    {0x2B0, MULAbc(XYZW, 12, 3, BX), LQ(XYZW, 16, 3, 1)},
    {0x2B8, MADDAbc(XYZW, 13, 3, BY), LQ(XYZW, 17, 3, 2)},
    {0x2C0, MADDbc(XYZW, 19, 14, 3, BZ), LQ(XYZW, 18, 3, 3)},
    {0x2C8, MULAbc(XYZW, 15, 27, BX), LQ(XYZW, 12, 4, 4)},
    {0x2D0, MADDAbc(XYZW, 16, 27, BY), LQ(XYZW, 13, 4, 5)},
    {0x2D8, MADDAbc(XYZW, 17, 27, BZ), LQ(XYZW, 14, 4, 6)},
    {0x2E0, ADD(XYZW, 25, 25, 19), IBEQ(4, 0, to(0x2E0, 0x380))},
    {0x2E8, MADDbc(XYZW, 21, 18, 27, BW), NOP_L},
    // Bone 3.
    {0x2F0, MULAbc(XYZW, 12, 4, BX), LQ(XYZW, 15, 4, 0)},
    {0x2F8, MADDAbc(XYZW, 13, 4, BY), LQ(XYZW, 16, 4, 1)},
    {0x300, MADDbc(XYZW, 19, 14, 4, BZ), LQ(XYZW, 17, 4, 2)},
    {0x308, ADD(XYZW, 22, 22, 21), LQ(XYZW, 18, 4, 3)},
    {0x310, MULAbc(XYZW, 15, 28, BX), LQ(XYZW, 12, 5, 4)},
    {0x318, MADDAbc(XYZW, 16, 28, BY), LQ(XYZW, 13, 5, 5)},
    {0x320, MADDAbc(XYZW, 17, 28, BZ), LQ(XYZW, 14, 5, 6)},
    {0x328, ADD(XYZW, 25, 25, 19), IBEQ(5, 0, to(0x328, 0x380))},
    {0x330, MADDbc(XYZW, 21, 18, 28, BW), NOP_L},
    // Bone 4.
    {0x338, MULAbc(XYZW, 12, 5, BX), LQ(XYZW, 15, 5, 0)},
    {0x340, MADDAbc(XYZW, 13, 5, BY), LQ(XYZW, 16, 5, 1)},
    {0x348, MADDbc(XYZW, 19, 14, 5, BZ), LQ(XYZW, 17, 5, 2)},
    {0x350, ADD(XYZW, 22, 22, 21), LQ(XYZW, 18, 5, 3)},
    {0x358, MULAbc(XYZW, 15, 29, BX), NOP_L},
    {0x360, MADDAbc(XYZW, 16, 29, BY), NOP_L},
    {0x368, ADD(XYZW, 25, 25, 19), NOP_L},
    {0x370, MADDAbc(XYZW, 17, 29, BZ), NOP_L},
    {0x378, MADDbc(XYZW, 21, 18, 29, BW), NOP_L},
    // Join: light intensities of the blended normal and its squared length.
    {0x380, ADDbc(XYZW, 1, 1, 0, BW), LQ(XYZW, 12, 0, 8)},
    {0x388, NOP, LQ(XYZW, 13, 0, 9)},
    {0x390, MUL(Y | Z, 2, 25, 25), LQ(XYZW, 14, 0, 10)},
    {0x398, MULAbc(XYZW, 12, 25, BX) | kIBit, kLoi128},
    {0x3A0, MADDAbc(XYZW, 13, 25, BY), NOP_L},
    {0x3A8, MADDbc(XYZ, 20, 14, 25, BZ), NOP_L},
    {0x3B8, MULAbc(X, 25, 25, BX), LQ(XYZW, 26, 0, 11)},
    {0x3C0, MADDAbc(X, 1, 2, BY), IADDIU(8, 0, 0x80)},
    {0x3C8, MADDbc(X, 2, 1, 2, BZ), FMAND(7, 8)},
    {0x3D0, ADD(XYZW, 22, 22, 21), IBNE(7, 0, to(0x3D0, 0x610))},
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
    {0x4F8, clip_xyz(23), ISUBIU(9, 9, 1)},
    {0x500, MULAbc(XYZW, 12, 25, BX), NOP_L},
    {0x508, MADDAbc(XYZW, 13, 25, BY), NOP_L},
    {0x510, MADDbc(XYZ, 18, 14, 25, BZ), FMAND(7, 8)},
    {0x518, FTOI(1, XYZW, 22, 22), FCAND(0x3FFFF)},
    {0x520, MUL(X, 24, 24, 24), IBNE(1, 0, to(0x520, 0x6D0))},
    {0x530, MAXbc(XYZ, 18, 18, 0, BX), IBNE(7, 0, to(0x530, 0x6E0))},
    {0x540, NOP, IBEQ(9, 0, to(0x540, 0x570))},
    // Specular loop.
    {0x550, MUL(X, 24, 24, 24), ISUBIU(9, 9, 1)},
    {0x560, NOP, IBNE(9, 0, to(0x560, 0x550))},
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
    {0x698, clip_xyz(23), NOP_L},
    {0x6A0, FTOI(1, XYZW, 22, 22), NOP_L},
    {0x6A8, FTOI(0, XYZW, 20, 20), NOP_L},
    {0x6B8, NOP, FCAND(0x3FFFF)},
    {0x6C0, NOP, IBEQ(1, 0, to(0x6C0, 0x6E0))},
    // Rejected vertex: w from quadword 1.
    {0x6D0, NOP, LQ(W, 22, 0, 1)},
    {0x6E0, NOP | kEBit, NOP_L},
};

}  // namespace

const Vu0PairList vu0_pairs_0250 = {kPairs, sizeof kPairs / sizeof kPairs[0]};
