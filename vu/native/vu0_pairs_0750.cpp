// Image A's program at 0x750: skinned vertex over up to four bones, a face
// test, the screen transform and a specular highlight colour raised by
// repeated squaring. Two ends: 0xAC8 (highlight) and 0xAF0.
#include "vu/native/vu0_pairs.h"
#include "vu/vu_asm.h"

namespace {

using namespace vuasm;

constexpr auto kPairs = vu0_join_pairs(vu0_skin_pairs(0x750, 25, 4, 4), std::to_array<Vu0Pair>({
    // Join: blended position, face vector and squared length.
    {0x880, ADDbc(XYZW, 1, 1, 0, BW), LQ(XYZW, 12, 0, 8)},
    {0x888, MULbc(W, 3, 0, 0, BX), LQ(XYZW, 13, 0, 9)},
    {0x890, MUL(Y | Z, 2, 25, 25), LQ(XYZW, 14, 0, 10)},
    {0x898, ADD(XYZW, 24, 22, 21), LQ(XYZW, 15, 0, 4)},
    {0x8A0, MULAbc(XYZW, 12, 25, BX), LQ(XYZW, 16, 0, 5)},
    {0x8A8, MADDAbc(XYZW, 13, 25, BY), LQ(XYZW, 17, 0, 6)},
    {0x8B0, MADDbc(XYZ, 20, 14, 25, BZ), LQ(XYZW, 18, 0, 7)},
    {0x8B8, MULAbc(X, 25, 25, BX), LQ(XYZW, 26, 0, 11)},
    {0x8C0, MADDAbc(X, 1, 2, BY) | kIBit, kVu0Loi128},
    {0x8C8, MADDbc(X, 2, 1, 2, BZ), IADDIU(8, 0, 0x80)},
    // Face test and screen transform.
    {0x8D0, MULAbc(XYZW, 15, 24, BX), FMAND(7, 8)},
    {0x8D8, MADDAbc(XYZW, 16, 24, BY), IBNE(7, 0, vu0_branch_to(0x8D8, 0xAD8))},
    {0x8E0, MADDAbc(XYZW, 17, 24, BZ), NOP_L},
    {0x8E8, MADDbc(XYZW, 22, 18, 0, BW), NOP_L},
    // Normalised normal, divisions, reflection.
    {0x8F8, NOP, RSQRT(0, BW, 2, BX)},
    {0x908, NOP, LQ(XYZW, 31, 0, 0)},
    {0x910, NOP, IADD(9, 0, 6)},
    {0x918, MULbc(XYZW, 20, 0, 0, BX), NOP_L},
    {0x938, FTOI(0, XYZW, 20, 20), NOP_L},
    {0x960, MULq(XYZ, 25, 25), DIV(0, BW, 22, BW)},
    {0x970, SUB(W, 22, 22, 7), NOP_L},
    {0x978, NOP, MOVE(Z, 7, 22)},
    {0x980, MUL(Y | Z, 16, 25, 26), NOP_L},
    {0x990, ADD(XYZ, 17, 25, 25), NOP_L},
    {0x998, MULAbc(X, 25, 26, BX), DIV(0, BW, 22, BW)},
    {0x9A0, MADDAbc(X, 1, 16, BY), NOP_L},
    {0x9A8, MADDbc(X, 16, 1, 16, BZ), NOP_L},
    {0x9B0, NOP, MOVE(W, 22, 0)},
    {0x9B8, MULq(XYZ, 22, 22), NOP_L},
    {0x9C0, SUBA(XYZ, 0, 26), NOP_L},
    {0x9C8, MADDbc(XYZ, 16, 17, 16, BX), NOP_L},
    // Clip vector, depth and the highlight dot product.
    {0x9D0, SUBAbc(XYZ, 0, 0, BW), NOP_L},
    {0x9D8, MADD(XYZ, 23, 22, 31), NOP_L},
    {0x9E0, MULq(Z, 22, 7), NOP_L},
    {0x9E8, MULAbc(X, 12, 16, BX), NOP_L},
    {0x9F0, MADDAbc(X, 13, 16, BY), IADDIU(7, 0, 0xFF)},
    {0x9F8, MADDbc(X, 24, 14, 16, BZ), IAND(9, 6, 7)},
    {0xA00, vu0_clipw_xyz(23), ISUBIU(9, 9, 1)},
    {0xA08, FTOI(1, XYZW, 22, 22), NOP_L},
    // Tests.
    {0xA18, MUL(X, 24, 24, 24), FMAND(7, 8)},
    {0xA20, NOP, FCAND(0x3FFFF)},
    {0xA28, NOP, IBNE(1, 0, vu0_branch_to(0xA28, 0xAE0))},
    {0xA38, NOP, IBNE(7, 0, vu0_branch_to(0xA38, 0xAF0))},
    {0xA40, MULbc(XYZW, 2, 8, 6, BX), NOP_L},
    {0xA48, NOP, IBEQ(9, 0, vu0_branch_to(0xA48, 0xA78))},
    // Highlight loop.
    {0xA58, MUL(X, 24, 24, 24), ISUBIU(9, 9, 1)},
    {0xA68, NOP, IBNE(9, 0, vu0_branch_to(0xA68, 0xA58))},
    // Highlight colour.
    {0xA78, MULbc(XYZ, 19, 2, 24, BX), NOP_L},
    {0xA90, MULi(W, 20, 0), NOP_L},
    {0xA98, MINIbc(XYZ, 20, 19, 31, BW), NOP_L},
    {0xAB8, FTOI(0, XYZW, 20, 20), NOP_L},
    {0xAC8, NOP | kEBit, NOP_L},
    // Rejected or back-facing vertex.
    {0xAD8, vu0_clipw_xyz(15), NOP_L},
    {0xAE0, NOP, LQ(W, 22, 0, 1)},
    {0xAF0, NOP | kEBit, NOP_L},
}));

}  // namespace

const Vu0PairList vu0_pairs_0750 = {kPairs.data(), static_cast<u32>(kPairs.size())};
