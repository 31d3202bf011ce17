"""The mutation tool's operators on sample lines of family code, and the
guest addresses it gives them. Needs no build."""

import sys
import tempfile
import unittest
from pathlib import Path

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, str(Path(__file__).resolve().parents[3] / "scripts"))
import mutate  # noqa: E402

FAMILY = """\
TU_ROUTINE(0x100000)
  TU_ENTRY(0x100000)
    ee::addiu(c, sp, sp, -0x20);
    ee::sd(c, s0, sp, 0x10);  // keeps s0
    ee::lbu(c, v0, a0, -0x4808);
    ee::slti(c, v1, v0, 64);
  TU_B(0x100010, static_cast<i64>(R(c, v1)) > 0, 0x100024, ee::sw(c, v0, a1, 8))
    ee::andi(c, v0, v0, 0x8001);
  TU_B(0x10001C, ee::bltz(c, v0), 0x100024, )
  TU_LABEL(0x100024)
  TU_LABEL(0x100028)
    ee::ld(c, s0, sp, 0x10);
  TU_JR_RA(0x10002C, ee::addiu(c, sp, sp, 0x20))
TU_ROUTINE_CLOSE
"""


def by_line(line):
    return {(m.kind, m.fault): m for m in mutate.mutants_of("f.inc", FAMILY) if m.line == line}


class Operators(unittest.TestCase):
    def test_twins_offsets_and_immediates(self):
        ms = by_line(5)
        self.assertEqual(ms["twin", "lbu -> lb"].mutated, "    ee::lb(c, v0, a0, -0x4808);")
        self.assertEqual(ms["offset", "lbu offset -0x4808 -> -0x4807"].mutated, "    ee::lbu(c, v0, a0, -0x4807);")
        self.assertEqual(ms["offset", "lbu offset -0x4808 -> -0x4809"].mutated, "    ee::lbu(c, v0, a0, -0x4809);")
        ms = by_line(6)
        self.assertIn(("twin", "slti -> sltiu"), ms)
        self.assertEqual(ms["immediate", "slti immediate 64 -> 65"].mutated, "    ee::slti(c, v1, v0, 65);")
        self.assertEqual(by_line(8)["immediate", "andi immediate 0x8001 -> 0x8002"].mutated,
                         "    ee::andi(c, v0, v0, 0x8002);")

    def test_stores_and_restores(self):
        ms = by_line(4)
        self.assertEqual(ms["store", "sd dropped"].mutated, "    (void)0;  // keeps s0")
        self.assertEqual(ms["offset", "sd offset 0x10 -> 0x18"].mutated, "    ee::sd(c, s0, sp, 0x18);  // keeps s0")
        ms = by_line(12)
        self.assertEqual(ms["restore", "restore of s0 (ld from sp+0x10) dropped"].mutated, "    (void)0;")
        text = "TU_ROUTINE(0x100000)\n  TU_ENTRY(0x100000)\n    ee::lwc1(c, 20, sp, 0x30);\n    ee::lwc1(c, 2, sp, 0x34);\n"
        restores = [m.fault for m in mutate.mutants_of("g.inc", text) if m.kind == "restore"]
        self.assertEqual(restores, ["restore of f20 (lwc1 from sp+0x30) dropped"])
        # A store in a delay slot is dropped from the slot only.
        self.assertEqual(by_line(7)["store", "sw dropped"].mutated,
                         "  TU_B(0x100010, static_cast<i64>(R(c, v1)) > 0, 0x100024, (void)0)")

    def test_branch_conditions(self):
        ms = by_line(7)
        self.assertEqual(ms["relation", "branch > -> >="].mutated,
                         "  TU_B(0x100010, static_cast<i64>(R(c, v1)) >= 0, 0x100024, ee::sw(c, v0, a1, 8))")
        self.assertIn(("relation", "branch > -> <="), ms)
        self.assertEqual(ms["twin", "signed > 0 -> unsigned != 0"].mutated,
                         "  TU_B(0x100010, R(c, v1) != 0, 0x100024, ee::sw(c, v0, a1, 8))")
        ms = by_line(9)
        self.assertEqual(ms["relation", "bltz -> blez"].mutated, "  TU_B(0x10001C, ee::blez(c, v0), 0x100024, )")
        self.assertIn(("relation", "bltz -> bgez"), ms)
        # The helper in a condition is no instruction of its own: no twin.
        self.assertFalse([k for k in ms if k[0] == "twin"])

    def test_sites(self):
        # The target one word on is a label of the routine; the site one
        # word on still leaves the next label past the delay slot.
        ms = by_line(9)
        self.assertEqual(ms["site", "TU_B target 0x100024 -> 0x100028"].mutated,
                         "  TU_B(0x10001C, ee::bltz(c, v0), 0x100028, )")
        # One word on, the code after the branch would open past the label
        # at 0x100024: that does not build, so it is not drawn.
        self.assertFalse([k for k in ms if "one word later" in k[1]])
        text = ("TU_ROUTINE(0x200000)\n  TU_ENTRY(0x200000)\n  TU_B(0x200000, R(c, v0) == 0, 0x20000C, )\n"
                "    ee::addiu(c, v0, v0, 1);\n  TU_JR_RA(0x200010, )\n  TU_ENTRY(0x20001C)\n")
        moved = [m.mutated for m in mutate.mutants_of("g.inc", text) if "one word later" in m.fault]
        self.assertEqual(moved, ["  TU_B(0x200004, R(c, v0) == 0, 0x20000C, )", "  TU_JR_RA(0x200014, )"])

    def test_addresses(self):
        ms = mutate.mutants_of("f.inc", FAMILY)
        at = {m.line: m.address for m in ms}
        self.assertEqual(at[5], 0x100008)
        self.assertEqual(at[8], 0x100018)
        self.assertEqual(by_line(7)["store", "sw dropped"].address, 0x100014)  # the slot
        self.assertEqual(by_line(9)["relation", "bltz -> blez"].address, 0x10001C)
        self.assertEqual(at[12], 0x100028)

    def test_comments_and_strings_are_not_code(self):
        text = '    {0x100000, "ee::lbu(c, v0, a0, 4) in a note"},  // ee::sw(c, v0, a0, 0)\n'
        self.assertEqual(mutate.mutants_of("f.h", text), [])

    def test_sample_is_fixed_by_its_seed(self):
        ms = mutate.mutants_of("f.inc", FAMILY)
        a = mutate.sample(ms, 5, 6)
        self.assertEqual([(m.line, m.mutated) for m in a], [(m.line, m.mutated) for m in mutate.sample(ms, 5, 6)])
        self.assertEqual(len({(m.line, m.mutated) for m in a}), 6)
        self.assertEqual(len(mutate.sample(ms, 5, 10_000)), len(ms))

    def test_survivors_on_marked_sites_carry_the_mark(self):
        marks = (
            "[[maybe_unused]] inline constexpr kit::TwinMark kFTwinMarks[] = {\n"
            '    {0x100008, 0x10000C, kit::TwinKind::load, "a byte only tested against zero"},\n'
            '    {0x10001C, 0x100020, kit::TwinKind::zero_branch, "never zero"},\n'
            '    {0x10000C, 0x100010, kit::TwinKind::compare, "another site\'s operands", "v1, v0, 63"},\n'
            "};\n")
        with tempfile.TemporaryDirectory() as root:
            unit = Path(root) / "generated" / "units" / "00100000"
            unit.mkdir(parents=True)
            (unit / "u_00100000_f.inc").write_text(marks + FAMILY)
            path = "generated/units/00100000/u_00100000_f.inc"
            ms = {(m.kind, m.fault): m for m in mutate.mutants_of(path, marks + FAMILY)}
            picked = [ms["twin", "lbu -> lb"], ms["offset", "lbu offset -0x4808 -> -0x4807"],
                      ms["twin", "slti -> sltiu"], ms["relation", "bltz -> blez"], ms["relation", "bltz -> bgez"]]
            results = [mutate.record(m, "survived") for m in picked] + [mutate.record(ms["twin", "lbu -> lb"], "caught")]
            mutate.mark_reasons(root, results)
        got = [r.get("marked") for r in results]
        # Only a twin or a by-one zero branch at the marked address, of the
        # marked kind and (where the mark names them) with its operands; a
        # caught mutant is left as it is.
        self.assertEqual(got, ["a byte only tested against zero", None, None, "never zero", None, None])

    def test_survivors_in_a_marked_inline_helper_carry_its_mark(self):
        family = (
            "[[maybe_unused]] inline constexpr kit::TwinHelperMark kFHelperMarks[] = {\n"
            '    {"half_of", kit::TwinKind::shift, "masked to 15 bits first"},\n'
            '    {"other", kit::TwinKind::shift, "only the second", "v0, a0, 1"},\n'
            "};\n"
            "inline void half_of(EeContext& c) {\n"
            "  ee::andi(c, v0, a0, 0x7FFF);\n"
            "  ee::sra(c, v0, v0, 1);\n"
            "}\n"
            "inline void other(EeContext& c) {\n"
            "  ee::sra(c, v1, a1, 1);\n"
            "  ee::sra(c, v0, a0, 1);\n"
            "}\n") + FAMILY
        with tempfile.TemporaryDirectory() as root:
            unit = Path(root) / "generated" / "units" / "00100000"
            unit.mkdir(parents=True)
            path = "generated/units/00100000/u_00100000_f.inc"
            (Path(root) / path).write_text(family)
            twins = [m for m in mutate.mutants_of(path, family) if m.kind == "twin" and m.fault == "sra -> srl"]
            self.assertEqual([m.line for m in twins], [7, 10, 11])
            results = [mutate.record(m, "survived") for m in twins]
            self.assertEqual([r["address"] for r in results], [None, None, None])
            mutate.mark_reasons(root, results)
        # The helper named in the table; of the other, only the operands named.
        self.assertEqual([r.get("marked") for r in results], ["masked to 15 bits first", None, "only the second"])


if __name__ == "__main__":
    unittest.main()
