#!/usr/bin/env python3
"""Plants one fault at a time into the units' family code and runs the tests
that can see it.

Each mutant changes one line of generated/units/<base>/u_<base>_<family>.inc
or .h: a signed/unsigned twin swapped, a branch relation flipped or moved by
one, a load or store offset moved by its width, an immediate +-1, a store
dropped, a branch target or transfer site one word later, or a restore of a
saved register dropped. The test programs that link an object built from the
file are found through ninja, rebuilt, and their CTest tests run one process
each until the first failure (caught). A mutant whose tests all pass
survives; one that does not build, or builds to the same object, is counted
apart. The source is restored after every mutant, even when interrupted.

Exit status: 0 every built mutant caught (or --list-only), 1 survivors, 2 bad
use or a tree this cannot work on, 130 interrupted.
"""

import argparse
import collections
import concurrent.futures
import dataclasses
import hashlib
import json
import os
import random
import re
import shlex
import shutil
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent))
import twin_merge  # noqa: E402  (the TwinMark tables, read as the coverage report reads them)

# ---- the operators ---------------------------------------------------------

TWINS = {
    "lb": "lbu", "lh": "lhu", "lw": "lwu", "slt": "sltu", "slti": "sltiu",
    "div": "divu", "div1": "divu1", "mult": "multu", "mult1": "multu1",
    "sra": "srl", "srav": "srlv", "dsra": "dsrl", "dsra32": "dsrl32",
}
TWINS.update({v: k for k, v in list(TWINS.items())})

WIDTH = {}
for _names, _w in ((("lb", "lbu", "sb"), 1), (("lh", "lhu", "sh"), 2),
                   (("lw", "lwu", "sw", "lwc1", "swc1", "lwl", "lwr", "swl", "swr"), 4),
                   (("ld", "sd", "ldl", "ldr", "sdl", "sdr"), 8), (("lq", "sq", "lqc2", "sqc2"), 16)):
    for _n in _names:
        WIDTH[_n] = _w
STORES = {"sb", "sh", "sw", "sd", "sq", "swc1", "sqc2", "swl", "swr", "sdl", "sdr"}
SAVED = {"s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "fp", "gp"}
# f20-f30, as the units write them (the register's number).
SAVED_FPR = {str(n) for n in range(20, 31)} | {f"f{n}" for n in range(20, 31)}
# Immediate forms and the range their last operand keeps.
IMM_RANGE = {"addiu": (-0x8000, 0x7FFF), "daddiu": (-0x8000, 0x7FFF), "slti": (-0x8000, 0x7FFF),
             "sltiu": (-0x8000, 0x7FFF), "andi": (0, 0xFFFF), "ori": (0, 0xFFFF), "xori": (0, 0xFFFF),
             "lui": (0, 0xFFFF)}
for _n in ("sll", "srl", "sra", "dsll", "dsrl", "dsra", "dsll32", "dsrl32", "dsra32"):
    IMM_RANGE[_n] = (0, 31)

# Compare-with-zero branch helpers: moved by one, flipped, and the unsigned
# form of the two whose unsigned reading still differs from a constant.
BRANCH_BY_ONE = {"bltz": "blez", "blez": "bltz", "bgez": "bgtz", "bgtz": "bgez"}
BRANCH_FLIP = {"bltz": "bgez", "bgez": "bltz", "blez": "bgtz", "bgtz": "blez", "beq": "bne", "bne": "beq",
               "bc1f": "bc1t", "bc1t": "bc1f"}
BRANCH_UNSIGNED = {"bgtz": "!=", "blez": "=="}
REL_BY_ONE = {"<": "<=", "<=": "<", ">": ">=", ">=": ">"}
REL_FLIP = {"==": "!=", "!=": "==", "<": ">=", ">=": "<", ">": "<=", "<=": ">"}

KINDS = ("twin", "relation", "offset", "immediate", "store", "site", "restore")

BRANCH_FORMS = ("TU_B", "TU_BL", "TU_BX", "TU_BLX")
# Transfer forms: the address the code after them opens at, from the site.
TRANSFER_NEXT = {"TU_B": 8, "TU_BL": 8, "TU_BX": 8, "TU_BLX": 8, "TU_J": 8, "TU_JX": 8, "TU_JAL": 8,
                 "TU_JAL_JOIN": 8, "TU_JAL_END": 8, "TU_JALR": 8, "TU_JALR_JOIN": 8, "TU_JR_RA": 8,
                 "TU_JR": 8, "TU_DIV_GUARD": 12, "TU_J_SLOT_ENTRY": 4, "TU_JR_RA_SLOT_ENTRY": 4,
                 "TU_SYSCALL": 4, "TU_JAL_SLOT_ENTRY": 8}
# Transfers whose site may move one word on: the return point is no entry.
SITE_MOVABLE = set(BRANCH_FORMS) | {"TU_J", "TU_JX", "TU_JR_RA", "TU_JR"}
LABEL_FORMS = ("TU_ENTRY", "TU_LABEL", "TU_HOOKED_HEAD")

# The TwinKind a mark must have to cover a mutant: a twin swapped, or a
# compare-with-zero branch moved by one (which differs only at zero).
MARK_KIND = {}
for _names, _k in ((("lb", "lbu", "lh", "lhu", "lw", "lwu"), "load"), (("slt", "sltu", "slti", "sltiu"), "compare"),
                   (("sra", "srl", "srav", "srlv", "dsra", "dsrl", "dsra32", "dsrl32"), "shift"),
                   (("div", "divu", "div1", "divu1", "mult", "multu", "mult1", "multu1"), "muldiv")):
    for _n in _names:
        MARK_KIND[_n] = _k

NUM = re.compile(r"^(-?)(0[xX][0-9A-Fa-f]+|\d+)$")


@dataclasses.dataclass
class Mutant:
    path: str  # relative to the source tree
    line: int  # 1-based
    kind: str
    fault: str
    original: str
    mutated: str
    address: int | None = None

    @property
    def unit(self):
        return Path(self.path).parent.name

    def where(self):
        a = f" 0x{self.address:06X}" if self.address is not None else ""
        return f"{self.path}:{self.line}{a}"


def mask(text):
    """The line with comments and string or character literals blanked, so
    that matches fall on code only; the columns stay where they were."""
    out = []
    i, n = 0, len(text)
    while i < n:
        ch = text[i]
        if text.startswith("//", i):
            out.append(" " * (n - i))
            break
        if ch in "\"'":
            j = i + 1
            while j < n and text[j] != ch:
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(ch + " " * (j - i - 2) + (ch if j - i >= 2 else ""))
            i = j
            continue
        out.append(ch)
        i += 1
    return "".join(out)[:n]


def split_args(code, open_at):
    """Top-level argument spans of the call whose '(' is at open_at, and the
    index of its ')'; None when the call does not close on the line."""
    depth, start, spans = 0, open_at + 1, []
    for i in range(open_at, len(code)):
        ch = code[i]
        if ch == "(":
            depth += 1
        elif ch == ")":
            depth -= 1
            if depth == 0:
                spans.append((start, i))
                return spans, i
        elif ch == "," and depth == 1:
            spans.append((start, i))
            start = i + 1
    return None


def arg_text(line, span):
    return line[span[0]:span[1]].strip()


def arg_bounds(line, span):
    """The span without its surrounding blanks."""
    a, b = span
    while a < b and line[a].isspace():
        a += 1
    while b > a and line[b - 1].isspace():
        b -= 1
    return a, b


def parse_num(text):
    m = NUM.match(text.strip())
    if not m:
        return None
    return (-1 if m.group(1) else 1) * int(m.group(2), 0)


def format_like(value, like):
    """value written the way `like` is: hex keeps its case and width."""
    body = like.lstrip("-")
    sign = "-" if value < 0 else ""
    v = abs(value)
    if body[:2].lower() == "0x":
        digits = body[2:]
        upper = any(c in "ABCDEF" for c in digits) or not any(c in "abcdef" for c in digits)
        s = format(v, "X" if upper else "x")
        if len(digits) > 1 and digits[0] == "0":  # a written width: 0x0040
            s = s.rjust(len(digits), "0")
        return f"{sign}{body[:2]}{s}"
    return f"{sign}{v}"


def replace(line, a, b, new):
    return line[:a] + new + line[b:]


def ee_calls(code):
    """(name, name start, '(' index, arg spans, ')' index) of each ee:: call."""
    for m in re.finditer(r"\bee::([a-z][a-z0-9_]*)\(", code):
        r = split_args(code, m.end() - 1)
        if r is None:
            continue
        yield m.group(1), m.start(1), m.end() - 1, r[0], r[1]


def call_mutants(line, code):
    """Operator mutants of the ee:: calls on a line: (kind, fault, new line, in cond)."""
    out = []
    for name, at, _, spans, close in ee_calls(code):
        args = [arg_text(code, s) for s in spans]
        name_end = at + len(name)
        full = (at - 4, close + 1)  # from "ee::" to ")"
        if name in TWINS:
            out.append(("twin", f"{name} -> {TWINS[name]}", replace(line, at, name_end, TWINS[name])))
        last = spans[-1]
        if name in WIDTH and len(args) == 4:
            off = parse_num(args[3])
            if off is not None:
                a, b = arg_bounds(line, last)
                w = WIDTH[name]
                for d in (w, -w):
                    if -0x8000 <= off + d <= 0x7FFF:
                        new = format_like(off + d, args[3]) if off + d >= 0 or args[3].startswith("-") \
                            else "-" + format_like(-(off + d), args[3])
                        out.append(("offset", f"{name} offset {args[3]} -> {new}", replace(line, a, b, new)))
        if name in IMM_RANGE and len(args) == 4:
            imm = parse_num(args[3])
            lo, hi = IMM_RANGE[name]
            if imm is not None:
                a, b = arg_bounds(line, last)
                for d in (1, -1):
                    if lo <= imm + d <= hi:
                        v = imm + d
                        new = format_like(v, args[3]) if v >= 0 or args[3].startswith("-") \
                            else "-" + format_like(-v, args[3])
                        out.append(("immediate", f"{name} immediate {args[3]} -> {new}", replace(line, a, b, new)))
        if name in STORES:
            out.append(("store", f"{name} dropped", replace(line, full[0], full[1], "(void)0")))
        if name in ("ld", "lq") and len(args) == 4 and args[1] in SAVED and args[2] == "sp":
            out.append(("restore", f"restore of {args[1]} ({name} from sp+{args[3]}) dropped",
                        replace(line, full[0], full[1], "(void)0")))
        if name in ("lwc1", "ldc1") and len(args) == 4 and args[1] in SAVED_FPR and args[2] == "sp":
            reg = args[1] if args[1].startswith("f") else f"f{args[1]}"
            out.append(("restore", f"restore of {reg} ({name} from sp+{args[3]}) dropped",
                        replace(line, full[0], full[1], "(void)0")))
    return out


SIGNED_ZERO = re.compile(r"(static_cast<i64>\(R\(c, (\w+)\)\)|\b[A-Z_]+SIGNED_?\((\w+)\)) (>|<=) 0\b")


def cond_mutants(line, code, span):
    """Mutants of a branch condition: relations flipped or moved by one, the
    compare-with-zero helpers likewise, and their unsigned forms."""
    out = []
    a, b = span
    cond = code[a:b]
    for m in re.finditer(r"(?<=\s)(==|!=|<=|>=|<|>)(?=\s)", cond):
        op, s, e = m.group(1), a + m.start(1), a + m.end(1)
        if op in REL_BY_ONE:
            out.append(("relation", f"branch {op} -> {REL_BY_ONE[op]}", replace(line, s, e, REL_BY_ONE[op])))
        out.append(("relation", f"branch {op} -> {REL_FLIP[op]}", replace(line, s, e, REL_FLIP[op])))
    for m in SIGNED_ZERO.finditer(cond):
        reg = m.group(2) or m.group(3)
        op = "!=" if m.group(4) == ">" else "=="
        s, e = a + m.start(), a + m.end()
        out.append(("twin", f"signed {m.group(4)} 0 -> unsigned {op} 0",
                    replace(line, s, e, f"R(c, {reg}) {op} 0")))
    for name, at, _, spans, close in ee_calls(cond):
        s, e = a + at, a + at + len(name)
        if name in BRANCH_BY_ONE:
            out.append(("relation", f"{name} -> {BRANCH_BY_ONE[name]}", replace(line, s, e, BRANCH_BY_ONE[name])))
        if name in BRANCH_FLIP:
            out.append(("relation", f"{name} -> {BRANCH_FLIP[name]}", replace(line, s, e, BRANCH_FLIP[name])))
        if name in BRANCH_UNSIGNED and len(spans) == 2:
            reg = arg_text(cond, spans[1])
            op = BRANCH_UNSIGNED[name]
            out.append(("twin", f"{name} -> unsigned {op} 0",
                        replace(line, a + at - 4, a + close + 1, f"R(c, {reg}) {op} 0")))
    return out


# ---- reading a family file -------------------------------------------------

FORM = re.compile(r"^\s*(TU_[A-Z0-9_]+)\(")


@dataclasses.dataclass
class Line:
    number: int
    text: str
    code: str
    form: str | None = None
    spans: list | None = None
    site: int | None = None  # a transfer's site, a label's address
    address: int | None = None  # the first instruction's address, where known
    routine: int | None = None


def routine_ends(unit_dir):
    """Routine start -> end, from the X(start, end) lists of the unit's headers."""
    ends = {}
    for h in sorted(Path(unit_dir).glob("*.h")):
        for m in re.finditer(r"\bX\((0x[0-9A-Fa-f]+),\s*(0x[0-9A-Fa-f]+)\)", h.read_text(errors="replace")):
            ends[int(m.group(1), 16)] = int(m.group(2), 16)
    return ends


def read_family(text):
    """Lines with their forms, transfer sites and instruction addresses. An
    address counts one word per ee:: statement from the last label or
    transfer; a stretch whose count does not meet the next label is left
    without addresses (macro bodies, loops and placed gaps)."""
    lines, pending = [], []
    cur, routine, in_macro = None, None, False
    for number, text_line in enumerate(text.splitlines(), 1):
        code = mask(text_line)
        ln = Line(number, text_line, code, routine=routine)
        lines.append(ln)
        macro_line = in_macro or code.lstrip().startswith("#")
        in_macro = macro_line and code.rstrip().endswith("\\")
        if macro_line:
            continue
        m = FORM.match(code)
        stripped = code.strip()
        if m:
            ln.form = m.group(1)
            r = split_args(code, m.end() - 1)
            ln.spans = r[0] if r else None
            first = parse_num(arg_text(code, ln.spans[0])) if ln.spans else None
            if ln.form in ("TU_ROUTINE", "TU_ROUTINE_WITH_ANNEX") and first is not None:
                routine = ln.routine = first
                cur, pending = first, []
            elif ln.form in LABEL_FORMS and first is not None:
                ln.site = first
                if cur != first:
                    for p in pending:
                        p.address = None
                cur, pending = first, []
            elif ln.form in TRANSFER_NEXT and first is not None:
                ln.site = ln.address = first
                if cur != first:
                    for p in pending:
                        p.address = None
                cur, pending = first + TRANSFER_NEXT[ln.form], []
            else:
                cur = None
        elif stripped.startswith("ee::"):
            ln.address = cur
            if cur is not None:
                pending.append(ln)
                cur += 4 * len(re.findall(r"\bee::[a-z0-9_]+\(c\b", code))
        elif stripped and stripped not in ("{", "}"):
            cur = None
    return lines


def mutants_of(path, text, unit_dir=None):
    lines = read_family(text)
    ends = routine_ends(unit_dir) if unit_dir else {}
    labels = {}  # address -> (routine, is entry)
    for ln in lines:
        if ln.form in LABEL_FORMS and ln.site is not None:
            labels[ln.site] = (ln.routine, ln.form != "TU_LABEL")
        if ln.form in ("TU_JAL_JOIN", "TU_JALR_JOIN") and ln.spans and len(ln.spans) > 1:
            ret = parse_num(arg_text(ln.code, ln.spans[1]))
            if ret is not None:
                labels[ret] = (ln.routine, True)
    out = []
    for idx, ln in enumerate(lines):
        found = []
        if ln.form in BRANCH_FORMS and ln.spans and len(ln.spans) >= 3:
            for kind, fault, new in cond_mutants(ln.text, ln.code, ln.spans[1]):
                found.append((kind, fault, new, ln.site))
        slot = ln.site + 4 if ln.form in TRANSFER_NEXT and ln.site is not None else ln.address
        code = ln.code
        if ln.form in BRANCH_FORMS and ln.spans and len(ln.spans) >= 3:
            # The condition's ee:: helpers are relations, not instructions.
            a, b = ln.spans[1]
            code = code[:a] + " " * (b - a) + code[b:]
        for kind, fault, new in call_mutants(ln.text, code):
            found.append((kind, fault, new, slot))
        if ln.form in ("TU_B", "TU_BL", "TU_J") and ln.spans and ln.site is not None:
            t_span = ln.spans[2] if ln.form != "TU_J" else ln.spans[1]
            target = parse_num(arg_text(ln.code, t_span))
            if target is not None:
                to = labels.get(target + 4)
                backward = target + 4 <= ln.site
                if to and to[0] == ln.routine and (to[1] or not backward):
                    a, b = arg_bounds(ln.text, t_span)
                    new_t = format_like(target + 4, arg_text(ln.text, t_span))
                    found.append(("site", f"{ln.form} target {arg_text(ln.text, t_span)} -> {new_t}",
                                  replace(ln.text, a, b, new_t), ln.site))
        if ln.form in SITE_MOVABLE and ln.site is not None:
            nxt = next_anchor(lines, idx, ends)
            if nxt is not None and nxt >= ln.site + 4 + TRANSFER_NEXT[ln.form]:
                a, b = arg_bounds(ln.text, ln.spans[0])
                old = arg_text(ln.text, ln.spans[0])
                new_s = format_like(ln.site + 4, old)
                found.append(("site", f"{ln.form} site {old} -> {new_s} (one word later)",
                              replace(ln.text, a, b, new_s), ln.site))
        seen = set()
        for kind, fault, new, addr in found:
            if new == ln.text or new in seen:
                continue
            seen.add(new)
            out.append(Mutant(path, ln.number, kind, fault, ln.text, new, addr))
    return out


def next_anchor(lines, idx, ends):
    """The address of the next label, transfer or routine end after a line;
    None where a line between has no known place (a macro, a loop)."""
    routine = lines[idx].routine
    for ln in lines[idx + 1:]:
        if ln.form in ("TU_ROUTINE", "TU_ROUTINE_WITH_ANNEX", "TU_ROUTINE_CLOSE"):
            return None
        if ln.form == "TU_ROUTINE_END":
            return ends.get(routine)
        if ln.site is not None:
            return ln.site
        if ln.form is not None:
            return None
    return None


def family_files(source, units):
    root = Path(source) / "generated" / "units"
    bases = units or sorted(p.name for p in root.iterdir() if p.is_dir() and re.fullmatch(r"[0-9a-f]{8}", p.name))
    files = []
    for base in bases:
        d = root / base
        if not d.is_dir():
            raise SystemExit(f"mutate: no unit {base} in {root}")
        files += sorted(p for p in d.iterdir() if re.fullmatch(rf"u_{base}_\w+\.(inc|h)", p.name))
    return files


def all_mutants(source, units, kinds):
    out = []
    for f in family_files(source, units):
        rel = f.relative_to(source).as_posix()
        out += [m for m in mutants_of(rel, f.read_text(errors="replace"), f.parent) if m.kind in kinds]
    return out


def sample(mutants, seed, count):
    """A kind drawn evenly, then a mutant of that kind: the common forms
    (addiu immediates) do not crowd out the rare ones (twins, restores)."""
    rng = random.Random(seed)
    by_kind = collections.defaultdict(list)
    for m in mutants:
        by_kind[m.kind].append(m)
    for k in by_kind:
        rng.shuffle(by_kind[k])
    picked = []
    while len(picked) < count and any(by_kind.values()):
        kind = rng.choice(sorted(k for k, v in by_kind.items() if v))
        picked.append(by_kind[kind].pop())
    return picked


# ---- the build ----------------------------------------------------------------


def run(cmd, **kw):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kw)


class Build:
    def __init__(self, source, build, jobs, log):
        self.source, self.build, self.jobs, self.log = Path(source), Path(build), jobs, log
        self._deps = None
        self._exes = None
        self._tests = None

    def ninja(self, *args):
        return run(["ninja", "-C", str(self.build), *args])

    def executables(self):
        if self._exes is None:
            r = self.ninja("-t", "targets", "all")
            self._exes = {line.split(":")[0] for line in r.stdout.splitlines()
                          if "_EXECUTABLE_LINKER__" in line}
        return self._exes

    def deps(self):
        """Object -> the sources and headers it was last built from."""
        if self._deps is None:
            self._deps, obj = collections.defaultdict(set), None
            for line in self.ninja("-t", "deps").stdout.splitlines():
                if line and not line[0].isspace():
                    obj = line.split(":")[0]
                elif line.strip() and obj:
                    self._deps[obj].add(os.path.normpath(os.path.join(self.build, line.strip())))
        return self._deps

    def forget_deps(self):
        self._deps = None

    def objects_of(self, path):
        """Objects built from a source file: through the recorded header
        deps, else (not built yet) the compile commands of its unit's folder."""
        full = os.path.normpath(self.source / path)
        objs = {o for o, d in self.deps().items() if full in d}
        folder = os.path.dirname(full) + os.sep
        cc = json.loads((self.build / "compile_commands.json").read_text())
        for e in cc:
            f = os.path.normpath(os.path.join(e["directory"], e["file"]))
            if f == full or f.startswith(folder):
                o = e.get("output")
                if not o:
                    args = e.get("arguments") or shlex.split(e.get("command", ""))
                    o = args[args.index("-o") + 1] if "-o" in args[:-1] else None
                if o:
                    objs.add(os.path.relpath(os.path.join(e["directory"], o), self.build))
        return objs

    def programs_of(self, objects):
        """The executables that link any of the objects, through libraries."""
        seen, frontier, found = set(objects), list(objects), set()
        exes = self.executables()
        while frontier:
            r = self.ninja("-t", "query", *frontier)
            frontier = []
            outs, take = [], False
            for line in r.stdout.splitlines():
                s = line.strip()
                if not line.startswith(" "):
                    take = False
                elif s == "outputs:":
                    take = True
                elif s.endswith(":"):
                    take = False
                elif take and line.startswith("    "):
                    outs.append(os.path.relpath(os.path.join(self.build, s), self.build) if os.path.isabs(s) else s)
            for o in outs:
                if o in seen:
                    continue
                seen.add(o)
                if o in exes:
                    found.add(o)
                elif o.endswith((".a", ".so", ".lib", ".o", ".obj")):
                    frontier.append(o)
        return found

    def tests(self, refresh=False):
        """CTest's listing: name -> (command, properties)."""
        if self._tests is None or refresh:
            r = subprocess.run(["ctest", "--test-dir", str(self.build), "--show-only=json-v1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            data = json.loads(r.stdout)
            self._tests = {}
            for t in data.get("tests", []):
                props = {p["name"]: p["value"] for p in t.get("properties", [])}
                self._tests[t["name"]] = (t.get("command") or [], props)
        return self._tests

    def test_programs(self, programs):
        """Programs that CTest runs (built or still listed as not built)."""
        listing = self.tests()
        names = {n[: -len("_NOT_BUILT")] for n in listing if n.endswith("_NOT_BUILT")}
        paths = {os.path.normpath(a) for cmd, _ in listing.values() for a in cmd}
        return sorted(p for p in programs if os.path.basename(p) in names or
                      os.path.normpath(self.build / p) in paths)

    def tests_of(self, programs):
        full = {os.path.normpath(self.build / p) for p in programs}
        out = []
        for name, (cmd, props) in self.tests(refresh=True).items():
            if props.get("DISABLED"):
                continue
            if any(os.path.normpath(a) in full for a in cmd):
                out.append(name)
        return out


def run_test(build, name, timeout, procs, stop):
    """One test as CTest runs it: its command, directory, environment,
    expected failure and output patterns. True when it passes."""
    cmd, props = build.tests()[name]
    env = dict(os.environ)
    for kv in props.get("ENVIRONMENT", []) or []:
        k, _, v = kv.partition("=")
        env[k] = v
    cwd = props.get("WORKING_DIRECTORY") or str(build.build)
    limit = float(props.get("TIMEOUT", 0) or 0) or timeout
    limit = min(limit, timeout) if timeout else limit
    if stop.is_set():
        return None
    p = subprocess.Popen(cmd, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         text=True, errors="replace", start_new_session=True)
    procs.add(p)
    try:
        out, _ = p.communicate(timeout=limit)
        rc = p.returncode
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        p.communicate()
        return False
    finally:
        procs.discard(p)
    if stop.is_set() and rc < 0:
        return None
    skip = props.get("SKIP_RETURN_CODE")
    if skip is not None and rc == int(skip):
        return True
    passed = rc == 0
    if props.get("PASS_REGULAR_EXPRESSION"):
        passed = any(re.search(rx, out) for rx in props["PASS_REGULAR_EXPRESSION"])
    if props.get("FAIL_REGULAR_EXPRESSION") and any(re.search(rx, out) for rx in props["FAIL_REGULAR_EXPRESSION"]):
        passed = False
    if props.get("WILL_FAIL"):
        passed = not passed
    return passed


def run_tests(build, names, jobs, timeout, stop_at_failure):
    """Runs the tests, each in its own process; with stop_at_failure ends at
    the first failure. Returns (failed names, passed names)."""
    stop = threading.Event()
    procs = set()
    failed, passed = [], []

    def kill_all():
        stop.set()
        for p in list(procs):
            try:
                os.killpg(p.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        futs = {pool.submit(run_test, build, n, timeout, procs, stop): n for n in names}
        try:
            for f in concurrent.futures.as_completed(futs):
                r = f.result()
                if r is True:
                    passed.append(futs[f])
                elif r is False:
                    failed.append(futs[f])
                    if stop_at_failure and not stop.is_set():
                        kill_all()
        except BaseException:
            kill_all()  # interrupted: no test outlives the run
            raise
    return failed, passed


# ---- the run -------------------------------------------------------------------


class Interrupted(Exception):
    pass


def on_signal(signum, frame):
    raise Interrupted(signal.Signals(signum).name)


def git_dirty(source, paths):
    r = run(["git", "-C", str(source), "status", "--porcelain", "--", *paths])
    return [line for line in r.stdout.splitlines() if line.strip()]


def digest(path):
    h = hashlib.sha256()
    try:
        with open(path, "rb") as f:
            for chunk in iter(lambda: f.read(1 << 20), b""):
                h.update(chunk)
    except FileNotFoundError:
        return None
    return h.hexdigest()


class Journal:
    """The original of the file being mutated, kept beside the build tree, so
    that a run killed outright is undone by the next."""

    def __init__(self, build, source):
        self.dir = Path(build) / "mutate"
        self.source = Path(source)
        self.dir.mkdir(exist_ok=True)

    def recover(self):
        note = self.dir / "journal.json"
        if note.exists():
            rec = json.loads(note.read_text())
            shutil.copyfile(self.dir / "original", self.source / rec["path"])
            note.unlink()
            return rec["path"]
        return None

    def plant(self, path, original, mutated):
        shutil.copyfile(self.source / path, self.dir / "original")
        (self.dir / "journal.json").write_text(json.dumps({"path": path}))
        (self.source / path).write_bytes(mutated)

    def restore(self, path, original):
        # No signal may cut the write short.
        held = {signal.SIGINT, signal.SIGTERM, signal.SIGHUP}
        old = signal.pthread_sigmask(signal.SIG_BLOCK, held)
        try:
            (self.source / path).write_bytes(original)
            (self.dir / "journal.json").unlink(missing_ok=True)
        finally:
            signal.pthread_sigmask(signal.SIG_SETMASK, old)


def mark_kind(kind, fault):
    """The TwinKind of the site a mutant changes, where a TwinMark can say
    the change cannot show; None for every other fault."""
    first = fault.split()[0]
    if kind == "twin":
        return MARK_KIND.get(first, "zero_branch")
    if kind == "relation" and first in BRANCH_BY_ONE and fault == f"{first} -> {BRANCH_BY_ONE[first]}":
        return "zero_branch"
    return None


def mark_reasons(source, results):
    """Each survivor's mark, where its family marks its site as one whose
    twins cannot differ: that survivor is equivalent by the mark's proof."""
    marks = {}
    src = twin_merge.Source(str(source))
    for r in results:
        if r["result"] != "survived":
            continue
        k = mark_kind(r["kind"], r["fault"])
        if k is None:
            continue
        path = r["path"]
        if path not in marks:
            marks[path] = (twin_merge.read_marks(str(source), [path]), twin_merge.read_helper_marks(str(source), [path]))
        plain, helpers = marks[path]
        # The site's operands as the report has them: the call's arguments.
        m = re.match(r"\s*ee::\w+\((.*)\);", r.get("original") or "")
        text = m.group(1) if m else None
        if r["address"]:
            reason = twin_merge.mark_of(plain, k, int(r["address"], 16), twin_merge.NO_BLOCK, text)
        else:  # a site in an inline helper: marked by the helper's name
            helper = twin_merge.helper_of(src.lines(path), r["line"])
            reason = helper and twin_merge.helper_mark_of(helpers, k, os.path.dirname(path), helper, text)
        if reason:
            r["marked"] = reason


def apply_mutant(text, m):
    lines = text.split("\n")
    if lines[m.line - 1] != m.original:
        raise RuntimeError(f"{m.where()}: the line differs from the one sampled")
    lines[m.line - 1] = m.mutated
    return "\n".join(lines)


def describe(m):
    return f"{m.where()}  [{m.kind}] {m.fault}\n    - {m.original.strip()}\n    + {m.mutated.strip()}"


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                 formatter_class=argparse.RawDescriptionHelpFormatter, epilog=__doc__.split("\n\n", 1)[1])
    ap.add_argument("--source", default=str(Path(__file__).resolve().parent.parent), help="source tree")
    ap.add_argument("--build", default=None, help="build tree (default <source>/build/dev)")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--count", type=int, default=20)
    ap.add_argument("--unit", action="append", default=[], metavar="BASE", help="only this unit (repeatable)")
    ap.add_argument("--kind", action="append", default=[], choices=KINDS, help="only this kind (repeatable)")
    ap.add_argument("--list-only", action="store_true", help="print the sample without building")
    ap.add_argument("--jobs", "-j", type=int, default=6)
    ap.add_argument("--timeout", type=float, default=120, help="seconds a test may take")
    ap.add_argument("--report", default=None, help="also write the results as JSON here")
    ap.add_argument("--time-limit", type=float, default=0, metavar="MIN",
                    help="start no mutant after this many minutes (the rest are reported as not run)")
    ap.add_argument("--baseline", action="store_true",
                    help="run every test of a unit's programs on the unchanged tree first (otherwise only "
                         "the tests that caught a mutant are run again on it, after the unit's mutants)")
    a = ap.parse_args(argv)
    source = Path(a.source).resolve()
    units = [u.lower().removeprefix("0x").rjust(8, "0") for u in a.unit]
    kinds = set(a.kind or KINDS)
    if a.count < 1:
        print("mutate: --count must be at least 1", file=sys.stderr)
        return 2
    try:
        picked = sample(all_mutants(source, units, kinds), a.seed, a.count)
    except SystemExit as e:
        print(e, file=sys.stderr)
        return 2
    picked.sort(key=lambda m: (m.path, m.line, m.mutated))
    if a.list_only:
        for m in picked:
            print(describe(m))
        print(f"{len(picked)} mutants (seed {a.seed})")
        return 0
    build_dir = Path(a.build).resolve() if a.build else source / "build" / "dev"
    if not (build_dir / "build.ninja").exists():
        print(f"mutate: no build.ninja in {build_dir}: configure it first (cmake --preset dev)", file=sys.stderr)
        return 2
    journal = Journal(build_dir, source)
    undone = journal.recover()
    if undone:
        print(f"mutate: restored {undone} from an interrupted run")
    dirty = git_dirty(source, ["generated/units"])
    if dirty:
        print("mutate: generated/units has changes; commit or stash them first:\n  " + "\n  ".join(dirty),
              file=sys.stderr)
        return 2
    for s in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(s, on_signal)
    build = Build(source, build_dir, a.jobs, None)
    results = []
    status = 0
    t_start = time.time()
    try:
        status = run_all(build, journal, picked, a, results)
    except (KeyboardInterrupt, Interrupted) as e:
        print(f"\nmutate: interrupted ({e or 'SIGINT'}); the source is restored", flush=True)
        status = 130
    finally:
        left = git_dirty(source, ["generated/units"])
        if left:
            print("mutate: the tree is NOT clean after the run:\n  " + "\n  ".join(left), file=sys.stderr)
            status = 2
        else:
            print("mutate: git reports generated/units clean")
    mark_reasons(source, results)
    summarize(results, time.time() - t_start, a)
    if a.report:
        Path(a.report).write_text(json.dumps(results, indent=1))
    if status == 0 and any(r["result"] == "survived" for r in results):
        status = 1
    return status


def run_all(build, journal, picked, a, results):
    by_unit = collections.OrderedDict()
    for m in picked:
        by_unit.setdefault(m.unit, []).append(m)
    # Units in an order the seed fixes, so that a run cut by --time-limit
    # still covers a sample of the units, not the lowest ones.
    order = sorted(by_unit)
    random.Random(a.seed).shuffle(order)
    done = 0
    deadline = time.time() + 60 * a.time_limit if a.time_limit else None
    for unit in order:
        ms = by_unit[unit]
        if deadline and time.time() > deadline:
            for m in ms:
                results.append(record(m, "not run"))
            continue
        files = sorted({m.path for m in ms})
        # The programs, from every object built from one of the files.
        objs = set().union(*(build.objects_of(f) for f in files))
        progs = build.test_programs(build.programs_of(objs))
        if not progs:
            print(f"{unit}: no test program links it; its {len(ms)} mutants are skipped", flush=True)
            for m in ms:
                results.append(record(m, "no tests"))
            continue
        t0 = time.time()
        r = build.ninja(f"-j{a.jobs}", *progs)
        if r.returncode != 0:
            print(f"{unit}: the unchanged tree does not build:\n{r.stdout[-3000:]}", flush=True)
            raise SystemExit(2)
        build.forget_deps()
        tests = build.tests_of(progs)
        failed = []
        if a.baseline:
            failed, _ = run_tests(build, tests, a.jobs, a.timeout, False)
        base_time = time.time() - t0
        print(f"{unit}: {len(progs)} programs, {len(tests)} tests, built"
              + (" and run" if a.baseline else "") + f" in {base_time:.0f} s"
              + (f", {len(failed)} failing already (left out): {' '.join(sorted(failed)[:5])}" if failed else ""),
              flush=True)
        tests = [t for t in tests if t not in set(failed)]
        # The unit's own folder first: its tests are the likeliest to fail.
        own = os.sep + unit + os.sep
        in_folder = {t for t in tests if any(own in arg for arg in build.tests()[t][0])}
        unit_results = []
        objs_by_file = {f: build.objects_of(f) for f in files}
        digests = {o: digest(build.build / o) for f in files for o in objs_by_file[f]}
        catchers = collections.Counter()
        for m in ms:
            if deadline and time.time() > deadline:
                results.append(record(m, "not run"))
                continue
            done += 1
            t1 = time.time()
            path = build.source / m.path
            original = path.read_bytes()
            mutated = apply_mutant(original.decode(), m).encode()
            assert mutated != original
            entry = record(m, None)
            try:
                journal.plant(m.path, original, mutated)
                planted = time.time()
                r = build.ninja(f"-j{a.jobs}", *progs)
                entry["build_seconds"] = round(time.time() - planted, 1)
                objs = objs_by_file[m.path]
                if r.returncode != 0:
                    entry["result"] = "did not build"
                    errs = [l for l in r.stdout.splitlines() if "error" in l]
                    entry["error"] = errs[0][:300] if errs else r.stdout[-300:]
                else:
                    stale = [o for o in objs if os.path.getmtime(build.build / o) < planted]
                    if stale:
                        raise RuntimeError(f"{m.where()}: not rebuilt: {' '.join(stale)}")
                    if all(digest(build.build / o) == digests[o] for o in objs):
                        entry["result"] = "same code"
                    else:
                        order = sorted(tests, key=lambda t: (-catchers[t], t not in in_folder))
                        failed, _ = run_tests(build, order, a.jobs, a.timeout, True)
                        if failed:
                            entry["result"] = "caught"
                            entry["by"] = failed[0]
                            catchers[failed[0]] += 1
                        else:
                            entry["result"] = "survived"
            finally:
                journal.restore(m.path, original)
            entry["seconds"] = round(time.time() - t1, 1)
            results.append(entry)
            unit_results.append(entry)
            by = f" by {entry['by']}" if entry.get("by") else ""
            print(f"[{done}/{len(picked)}] {entry['result']}{by} ({entry['seconds']} s, build "
                  f"{entry.get('build_seconds', 0)} s): {m.where()} "
                  f"[{m.kind}] {m.fault}", flush=True)
        # Back to the unchanged objects (cache hits), so the tree is built;
        # a test that caught a mutant must pass on it, or the catch is void.
        r = build.ninja(f"-j{a.jobs}", *progs)
        if r.returncode != 0:
            print(f"{unit}: the restored tree does not build:\n{r.stdout[-2000:]}", flush=True)
            return 2
        if not a.baseline:
            by = sorted({e["by"] for e in unit_results if e.get("by")})
            bad, _ = run_tests(build, by, a.jobs, a.timeout, False)
            for e in unit_results:
                if e.get("by") in bad:
                    e["result"] = "void (its test fails unchanged)"
            if bad:
                print(f"{unit}: failing on the unchanged tree: {' '.join(bad)}", flush=True)
            else:
                print(f"{unit}: the {len(by)} tests that caught pass on the unchanged tree", flush=True)
    return 0


def record(m, result):
    return {"path": m.path, "line": m.line, "address": f"0x{m.address:06X}" if m.address is not None else None,
            "kind": m.kind, "fault": m.fault, "original": m.original.strip(), "mutated": m.mutated.strip(),
            "result": result}


def summarize(results, seconds, a):
    counts = collections.Counter(r["result"] for r in results)
    built = [r for r in results if r["result"] in ("caught", "survived")]
    print()
    for r in results:
        if r["result"] == "survived":
            a_ = f" {r['address']}" if r["address"] else ""
            m_ = f"\n    marked: {r['marked']}" if r.get("marked") else ""
            print(f"survived: {r['path']}:{r['line']}{a_} [{r['kind']}] {r['fault']}\n    {r['mutated']}{m_}")
    for r in results:
        if r["result"] == "did not build":
            print(f"did not build: {r['path']}:{r['line']} [{r['kind']}] {r['fault']}: {r.get('error', '')}")
    for r in results:
        if r["result"] == "same code":
            print(f"same code: {r['path']}:{r['line']} [{r['kind']}] {r['fault']}")
    per_kind = collections.defaultdict(collections.Counter)
    for r in results:
        per_kind[r["kind"]][r["result"]] += 1
    for k in sorted(per_kind):
        print(f"  {k}: " + ", ".join(f"{v} {n}" for n, v in sorted(per_kind[k].items())))
    ran = [r for r in results if "seconds" in r]
    rate = sum(r["seconds"] for r in ran) / len(ran) if ran else 0
    pct = 100.0 * counts["caught"] / len(built) if built else 0.0
    marked = sum(1 for r in results if r.get("marked"))
    open_ = len(built) - marked
    pct_open = 100.0 * counts["caught"] / open_ if open_ else 0.0
    print(f"seed {a.seed}, {len(results)} mutants: caught {counts['caught']}, survived {counts['survived']}, "
          f"did not build {counts['did not build']}, same code {counts['same code']}"
          + "".join(f", {k} {v}" for k, v in sorted(counts.items())
                    if k not in ("caught", "survived", "did not build", "same code"))
          + f"; caught {pct:.1f} % of those built"
          + (f", {pct_open:.1f} % of those not on a marked site ({marked} survivors marked equivalent)"
             if marked else "")
          + f"; {seconds:.0f} s in all, {rate:.0f} s a mutant run")


if __name__ == "__main__":
    sys.exit(main())
