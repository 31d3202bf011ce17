#!/usr/bin/env python3
"""Joins the coverage build's per-process site records and reports, per unit
and per kind, the twin sites some test told from their twin and the
conditional branches run both ways (see generated/helpers/twin_coverage.h).

  twin_merge.py --sites SITES.tsv [--source DIR] [--units FIRST-LAST] [--list] RECORD...

SITES.tsv lists every site (tarnvik_twin_sites); each RECORD is a process's
file or a folder of them. The last line is the summary.
"""
import argparse
import os
import re
import sys
from collections import defaultdict

RAN, TOP_SET, TOP_CLEAR, ORDER, BOUND, NEGATIVE, TAKEN, NOT_TAKEN, AT_ZERO = (1 << i for i in range(9))
ZERO_COMPARE, UNCONDITIONAL = 1 << 5, 1 << 7
NO_BLOCK = 0xFFFFFFFF

LOADS = {"lb", "lbu", "lh", "lhu", "lw", "lwu"}
COMPARES = {"slt", "sltu", "slti", "sltiu"}
SHIFTS = {"srl", "sra", "srlv", "srav", "dsrl", "dsra", "dsrl32", "dsra32", "dsrlv", "dsrav"}
MULDIV = {"mult", "multu", "mult1", "multu1", "madd", "maddu", "madd1", "maddu1", "div", "divu", "div1", "divu1"}

KINDS = ["load", "compare", "shift", "muldiv", "zero_branch"]
KIND_NAMES = {
    "load": "byte and halfword loads, lwu, lw in families with lwu",
    "compare": "set-on-less-than",
    "shift": "right shifts",
    "muldiv": "multiplies and divides",
    "zero_branch": "compare-with-zero branches",
    "branch": "conditional branches",
    "guard": "divide guards (apart)",
}
MISSING = [
    (TOP_SET, "no value with the top bit set"),
    (TOP_CLEAR, "no value with the top bit clear"),
    (ORDER, "no operands that order differently signed and unsigned"),
    (BOUND, "never at its bound (x = k)"),
    (NEGATIVE, "no negative operand"),
    (AT_ZERO, "never run at zero"),
    (TAKEN, "never taken"),
    (NOT_TAKEN, "never fallen through"),
]


class Site:
    __slots__ = ("file", "line", "block", "op", "text", "flags", "occ", "seen", "addr", "exact", "unit")

    def key(self):
        return (self.file, self.line, self.block, self.op, self.text, self.occ)


def norm_file(f):
    m = re.search(r"(tests/generated/.*|generated/.*)$", f.replace("\\", "/"))
    return m.group(1) if m else f


def read_records(path, into=None):
    out = {} if into is None else into
    with open(path, encoding="utf-8", errors="replace") as fh:
        for n, row in enumerate(fh, 1):
            parts = row.rstrip("\n").split("\t")
            if len(parts) != 8:
                raise SystemExit(f"twin_merge: {path}:{n}: not a site record")
            s = Site()
            s.file = norm_file(parts[0])
            s.line, s.block = int(parts[1]), int(parts[2], 16)
            s.op, s.text = parts[3], parts[4]
            s.flags, s.occ, s.seen = int(parts[5]), int(parts[6]), int(parts[7])
            k = s.key()
            if k in out:
                out[k].seen |= s.seen
            else:
                out[k] = s
    return out


def record_files(paths):
    for p in paths:
        if os.path.isdir(p):
            for name in sorted(os.listdir(p)):
                if name.endswith(".tsv"):
                    yield os.path.join(p, name)
        elif os.path.exists(p):
            yield p
        else:
            raise SystemExit(f"twin_merge: no such record: {p}")


def needs(s):
    """The facts that tell a site from its twin, and its kind (None: not counted)."""
    if s.op == "b":
        return None, None
    if s.op in {"lb", "lbu", "lh", "lhu", "lw", "lwu"}:
        return TOP_SET | TOP_CLEAR, "load"
    if s.op in {"slti", "sltiu"}:
        return ORDER | BOUND, "compare"
    if s.op in {"slt", "sltu"}:
        return ORDER, "compare"
    if s.op in SHIFTS:
        return NEGATIVE, "shift"
    if s.op in MULDIV:
        return NEGATIVE, "muldiv"
    return None, None


class Source:
    """Source lines, for the guest address of a site inside a block."""

    form = re.compile(r"^\s*(TU_[A-Z0-9_]+)\(\s*(0x[0-9A-Fa-f]+)")

    def __init__(self, root):
        self.root = root
        self.cache = {}

    def lines(self, f):
        if f not in self.cache:
            path = f if os.path.isabs(f) else os.path.join(self.root, f)
            try:
                with open(path, encoding="utf-8", errors="replace") as fh:
                    self.cache[f] = fh.read().split("\n")
            except OSError:
                self.cache[f] = None
        return self.cache[f]

    def address(self, s):
        """The site's address and whether it is exact: the block's start plus
        one word per instruction line between the block's opening and the site."""
        if s.op in ("b", "guard"):
            return s.block, True
        lines = self.lines(s.file)
        if s.block == NO_BLOCK or lines is None or not 0 < s.line <= len(lines):
            return s.block, False
        here = lines[s.line - 1]
        m = self.form.match(here)
        call = f"ee::{s.op}("
        if m and call in here[m.end():]:
            first = int(m.group(2), 16)
            if m.group(1) not in ("TU_ENTRY", "TU_LABEL", "TU_HOOKED_HEAD"):
                return first + 4, True  # in the delay slot of the form
        if not here.lstrip().startswith(call):
            return s.block, False
        words = 0
        for i in range(s.line - 2, max(-1, s.line - 400), -1):
            t = lines[i].split("//", 1)[0].strip()
            if not t:
                continue
            m = self.form.match(t)
            if m:
                a = int(m.group(2), 16)
                # a label, a slot entry, a transfer, a divide guard
                if s.block in (a, a + 4, a + 8, a + 12):
                    return s.block + 4 * words, True
                return s.block, False
            if t.startswith("ee::") and t.endswith(";") and t.count(";") == 1:
                words += 1
                continue
            return s.block, False
        return s.block, False


def family_texts(root, files):
    """(folder, name, text) of every source file in the files' folders."""
    for d in sorted({os.path.dirname(f) for f in files}):
        path = os.path.join(root, d)
        if not os.path.isdir(path):
            continue
        for name in sorted(os.listdir(path)):
            if name.endswith((".h", ".inc", ".cpp")):
                with open(os.path.join(path, name), encoding="utf-8", errors="replace") as fh:
                    yield d, name, fh.read()


def joined(literals):
    """The text of adjacent string literals."""
    return "".join(re.findall(r"\"((?:[^\"\\]|\\.)*)\"", literals))


def read_marks(root, files):
    """TwinMark tables of the families: in the sites' files and their folders."""
    row = re.compile(
        r"\{\s*(0x[0-9A-Fa-f]+)u?\s*,\s*(0x[0-9A-Fa-f]+)u?\s*,\s*(?:kit::)?TwinKind::(\w+)\s*,\s*((?:\"(?:[^\"\\]|\\.)*\"\s*)+)"
        r"(?:,\s*\"([^\"]*)\"\s*)?\}"
    )
    table = re.compile(r"kit::TwinMark\s+\w+\s*\[\s*\]\s*=\s*\{(.*?)\};", re.S)
    marks = []
    for d, name, text in family_texts(root, files):
        for t in table.finditer(text):
            for r in row.finditer(t.group(1)):
                marks.append(
                    (int(r.group(1), 16), int(r.group(2), 16), r.group(3), joined(r.group(4)), r.group(5), f"{d}/{name}"))
    return marks


HELPER_ROW = re.compile(
    r"\{\s*\"(\w+)\"\s*,\s*(?:kit::)?TwinKind::(\w+)\s*,\s*((?:\"(?:[^\"\\]|\\.)*\"\s*)+)(?:,\s*\"([^\"]*)\"\s*)?\}")
HELPER_TABLE = re.compile(r"kit::TwinHelperMark\s+\w+\s*\[\s*\]\s*=\s*\{(.*?)\};", re.S)
HELPER_DEF = re.compile(r"^\s*(?:\[\[[^\]]*\]\]\s*)?(?:static\s+)?inline\s+[\w:<>,\s\*&]*?\b(\w+)\s*\(")


def read_helper_marks(root, files):
    """TwinHelperMark tables: {(folder, helper): [(kind, reason, operands or None, where)]}."""
    marks = defaultdict(list)
    for d, name, text in family_texts(root, files):
        for t in HELPER_TABLE.finditer(text):
            for r in HELPER_ROW.finditer(t.group(1)):
                marks[(d, r.group(1))].append((r.group(2), joined(r.group(3)), r.group(4), f"{d}/{name}"))
    return marks


def helper_of(lines, line):
    """The inline helper whose body holds the line, or None when a routine's
    opening comes first."""
    if lines is None or not 0 < line <= len(lines):
        return None
    for i in range(line - 1, -1, -1):
        t = lines[i]
        m = HELPER_DEF.match(t)
        if m:
            return m.group(1)
        if "TU_ROUTINE(" in t or "TU_UNIT_BEGIN(" in t:
            return None
    return None


def covers(k, only, kind, text):
    """Whether a mark of kind k (naming operands only, or None) covers a site
    of the kind whose text is text: its operands with c first."""
    if k != kind and not (k == "any" and kind != "branch"):
        return False
    return only is None or (text is not None and only == text.replace("c, ", "", 1))


def helper_mark_of(helper_marks, kind, folder, helper, text=None):
    """The reason of a helper's mark over a site of the kind."""
    for k, reason, only, where in helper_marks.get((folder, helper), ()):
        if covers(k, only, kind, text):
            return reason
    return None


def mark_of(marks, kind, addr, block, text=None):
    """The reason of the mark over a site; block is NO_BLOCK for a site whose
    address is exact, else the block the site lies somewhere in. A mark that
    names operands covers only the site written with them."""
    for first, past, k, reason, only, where in marks:
        if covers(k, only, kind, text) and (first <= addr < past or (block != NO_BLOCK and first <= block < past)):
            return reason
    return None


def unit_of(s, file_units=None):
    """A site's unit: its block's, else its folder's, else that of the blocks
    of its file's other sites (an inline helper beside its routines)."""
    if s.block != NO_BLOCK:
        return s.block & ~0x3FFF
    m = re.search(r"generated/units/([0-9a-f]{8})/", s.file)
    if m:
        return int(m.group(1), 16)
    return (file_units or {}).get(s.file)


def pct(n, m):
    return f"{100.0 * n / m:.1f} %" if m else "100.0 %"


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--sites", required=True, help="every site, as tarnvik_twin_sites writes them")
    ap.add_argument("--source", default=".", help="the source tree (for addresses and marks)")
    ap.add_argument("--units", default="0x34C000-0x417FFF", help="the units counted, FIRST-LAST")
    ap.add_argument("--list", action="store_true", help="name each site left")
    ap.add_argument("records", nargs="*", help="process files, or folders of them")
    a = ap.parse_args()
    m = re.fullmatch(r"(0x[0-9A-Fa-f]+)-(0x[0-9A-Fa-f]+)", a.units)
    if not m:
        print("twin_merge: --units takes FIRST-LAST, as 0x34C000-0x417FFF", file=sys.stderr)
        return 2
    lo, hi = int(m.group(1), 16), int(m.group(2), 16)
    if not os.path.exists(a.sites):
        print(f"twin_merge: no such sites file: {a.sites}", file=sys.stderr)
        return 2

    sites = read_records(a.sites)
    runs = {}
    n_files = 0
    for path in record_files(a.records):
        read_records(path, runs)
        n_files += 1
    unknown = 0
    for k, r in runs.items():
        if k in sites:
            sites[k].seen |= r.seen
        elif (u := unit_of(r)) is not None and lo <= u <= hi:
            unknown += 1  # a unit the list was not built from

    src = Source(a.source)
    file_units = {s.file: s.block & ~0x3FFF for s in sites.values() if s.block != NO_BLOCK}
    chosen = [s for s in sites.values() if (u := unit_of(s, file_units)) is not None and lo <= u <= hi]
    for s in chosen:
        s.unit = unit_of(s, file_units)
        s.addr, s.exact = src.address(s)
    # lw against lwu only in the family files that use lwu (there 64-bit code
    # reads the words); elsewhere a word's upper half is mostly an address's.
    lwu_files = {s.file for s in chosen if s.op == "lwu"}
    marks = read_marks(a.source, {s.file for s in chosen})
    helper_marks = read_helper_marks(a.source, {s.file for s in chosen})

    tally = defaultdict(lambda: [0, 0, 0])  # (unit or None, kind) -> distinguished, counted, marked
    left = []
    for s in chosen:
        rows = []
        need, kind = needs(s)
        if s.op == "lw" and s.file not in lwu_files:
            need = None
        if need is not None:
            rows.append((kind, need))
        if s.op == "b" and not (s.flags & UNCONDITIONAL):
            rows.append(("branch", TAKEN | NOT_TAKEN))
            if s.flags & ZERO_COMPARE:
                rows.append(("zero_branch", AT_ZERO))
        if s.op == "guard":
            rows.append(("guard", TAKEN | NOT_TAKEN))
        helper = helper_of(src.lines(s.file), s.line) if s.block == NO_BLOCK and not s.exact else None
        for kind, need in rows:
            mark = mark_of(marks, kind, s.addr, NO_BLOCK if s.exact else s.block, s.text)
            if mark is None and helper is not None:
                mark = helper_mark_of(helper_marks, kind, os.path.dirname(s.file), helper, s.text)
            for u in (s.unit, None):
                t = tally[(u, kind)]
                if mark is not None:
                    t[2] += 1
                    continue
                t[1] += 1
                t[0] += (s.seen & need) == need
            if mark is None and (s.seen & need) != need:
                why = "never run" if not s.seen & RAN else "; ".join(w for f, w in MISSING if need & f and not s.seen & f)
                left.append((s, kind, why))

    def both(u):
        tw = [sum(tally[(u, k)][i] for k in KINDS) for i in range(3)]
        br = tally[(u, "branch")]
        return tw, br

    units = sorted({s.unit for s in chosen})
    print(f"{len(chosen)} sites in {len(units)} units, {n_files} process records"
          + (f" ({unknown} records of sites not in the list)" if unknown else ""))
    for u in units:
        tw, br = both(u)
        marked = tw[2] + br[2]
        print(f"unit 0x{u:06X}: twin {tw[0]} of {tw[1]} ({pct(tw[0], tw[1])}), "
              f"branches {br[0]} of {br[1]} ({pct(br[0], br[1])})" + (f", marked {marked}" if marked else ""))
    for k in KINDS + ["branch", "guard"]:
        d, c, mk = tally[(None, k)]
        print(f"{KIND_NAMES[k]}: {d} of {c} ({pct(d, c)})" + (f", marked {mk}" if mk else ""))
    if a.list:
        for s, kind, why in sorted(left, key=lambda x: (x[0].unit, x[0].addr, x[0].file, x[0].line)):
            where = f"0x{s.addr:06X}" if s.exact else (f"0x{s.block:06X}+" if s.block != NO_BLOCK else "?")
            what = s.text if s.op in ("b", "guard") else s.text.replace("c, ", "", 1)
            op = "branch" if s.op == "b" else s.op
            print(f"{s.file}:{s.line}\t{where}\t{op} {what}\t{kind}: {why}")
    tw, br = both(None)
    if tw[2] or br[2]:
        print(f"marked apart: twin {tw[2]}, branches {br[2]}")
    print(f"twin sites distinguished {tw[0]} of {tw[1]} ({pct(tw[0], tw[1])}), "
          f"branches both ways {br[0]} of {br[1]} ({pct(br[0], br[1])})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
