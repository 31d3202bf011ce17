#!/usr/bin/env python3
"""Fails on what no translated unit needs, with file and line.

In the unit sources as written (comments and literals aside): `goto`, a call
written as `kit::call<...>`, a write to a context's budget, a block charge by
hand (kit::block_charge, kit::fall_charge, TU_CHARGE_) and `mutable`.
In the units as the compiler sees them (preprocessed, so that the kit's forms
are expanded): variables that are neither const nor constexpr at namespace
scope, static data members, and static or thread_local ones inside functions.

With --block-words, also: no block holds more plain ee:: instruction calls
than the guest words between its addresses (a transfer and its delay slot
one word each; helpers that stand for several instructions are not counted,
so every fault is a real overfill). A block that must hold more (stated
work after a fixed return point, recorded in the family's PlacedLayout)
carries the exception comment on its label's line or the one above.

A line that must do one of these anyway carries a comment
`kit-exception: <why>` on it or on the line above; the check lists each one.

usage: check_unit_sources.py --source DIR --compiler CXX [--units DIR] [--block-words] [FILE...]
"""
import argparse
import concurrent.futures
import glob
import os
import re
import subprocess
import sys
import tempfile

EXCEPTION = 'kit-exception:'

RAW_RULES = [
    (re.compile(r'\bgoto\b'), 'goto: use the kit\'s transfers'),
    (re.compile(r'\bkit\s*::\s*call\s*<'), 'kit::call<...> by hand: use TU_JAL, which sets ra and tests the return'),
    (re.compile(r'\bbudget\s*(?:[-+*/|&^]?=(?!=)|\+\+|--)|(?:\+\+|--)\s*[\w.>-]*\bbudget\b'),
     'a write to the budget: block charges and checks belong to the kit'),
    (re.compile(r'\bkit\s*::\s*(?:block_charge|fall_charge)\s*\(|\bTU_CHARGE_\s*\('),
     'a block charge by hand: let the kit\'s forms derive it from the addresses'),
    (re.compile(r'\bmutable\b'), 'mutable: state kept outside guest registers and memory'),
]


def strip(text):
    """Comments and string/char literals blanked, lines kept."""
    out, i, n = [], 0, len(text)
    while i < n:
        ch = text[i]
        if text.startswith('//', i):
            j = text.find('\n', i)
            j = n if j < 0 else j
            out.append(' ' * (j - i))
            i = j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r'[^\n]', ' ', text[i:j]))
            i = j
        elif ch in '"\'':
            j = i + 1
            while j < n and text[j] != ch and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            j = min(j + 1, n)
            out.append(ch + ' ' * (j - i - 2) + ch if j - i >= 2 else text[i:j])
            i = j
        else:
            out.append(ch)
            i += 1
    return ''.join(out)


def exempt(lines, ln):
    """Line numbers are 1-based; the line itself or the one above."""
    for k in (ln, ln - 1):
        if 1 <= k <= len(lines) and EXCEPTION in lines[k - 1]:
            return lines[k - 1].split(EXCEPTION, 1)[1].strip()
    return None


def raw_check(path, rel, faults, exceptions):
    text = open(path, encoding='utf-8').read()
    lines = text.split('\n')
    for ln, line in enumerate(strip(text).split('\n'), 1):
        for rx, what in RAW_RULES:
            if rx.search(line):
                why = exempt(lines, ln)
                if why is None:
                    faults.append(f'{rel}:{ln}: {what}')
                else:
                    exceptions.append(f'{rel}:{ln}: {what} ({why})')


TOKEN = re.compile(r'\s*(?:(#[^\n]*)|([A-Za-z_]\w*)|(::|->|\.\.\.|[^\sA-Za-z_0-9]|\d[\w.\']*))')
SKIP_FIRST = {'using', 'typedef', 'template', 'static_assert', 'namespace', 'friend', 'enum', 'extern', 'struct',
              'class', 'union'}


def own_lines(pre, units_dir):
    """(text, file, line) of the units' own lines, comments stripped, from
    preprocessed text with line markers."""
    file, line, mine = '', 1, False
    for raw in pre.split('\n'):
        m = re.match(r'#\s*(\d+)\s+"([^"]*)"', raw)
        if m:
            line, file = int(m.group(1)), m.group(2)
            mine = os.path.realpath(file).startswith(units_dir + os.sep)
            continue
        if mine and not raw.lstrip().startswith('#'):
            yield strip(raw), file, line
        line += 1


def tokens(pre, units_dir):
    """(token, file, line) of the units' own lines; every header balances its
    own braces, so the rest is skipped."""
    for text, file, line in own_lines(pre, units_dir):
        for m in TOKEN.finditer(text):
            tok = m.group(2) or m.group(3)
            if tok:
                yield tok, file, line


def is_variable(stmt):
    """A declaration statement (tokens, no final ';') that declares a variable."""
    words = [t for t, _, _ in stmt]
    if not words or words[0] in SKIP_FIRST or words[0] == 'inline' and words[1:2] == ['namespace']:
        return False
    if any(w in ('const', 'constexpr', 'consteval') for w in words):
        return False
    head = words
    for stop in ('=', '{'):
        if stop in head:
            head = head[:head.index(stop)]
    if '(' in head:  # a function, or a macro that declares nothing
        return False
    idents = [w for w in head if re.match(r'[A-Za-z_]', w)]
    return len(idents) >= 2  # a type and a name


def expanded_check(pre, units_dir, faults, exceptions, sources):
    stack = []  # 'ns', 'class', 'func', 'block', 'init'
    stmt = []
    for tok, file, line in tokens(pre, units_dir):
        if tok == '{':
            words = [t for t, _, _ in stmt]
            top = stack[-1] if stack else 'ns'
            if top in ('func', 'block'):
                kind = 'block'
            elif top == 'init':
                kind = 'init'
            elif 'namespace' in words:
                kind = 'ns'
            elif any(w in ('struct', 'class', 'union') for w in words) and '=' not in words:
                kind = 'class'
            elif 'enum' in words or '=' in words or (words and words[-1] not in (')', 'const', 'noexcept', 'override')
                                                     and '(' not in words):
                kind = 'init'
            else:
                kind = 'func'
            stack.append(kind)
            if kind != 'init':
                stmt = []
            else:
                stmt.append((tok, file, line))
            continue
        if tok == '}':
            kind = stack.pop() if stack else 'ns'
            if kind == 'init':
                stmt.append((tok, file, line))
            else:
                stmt = []
            continue
        if stack and stack[-1] == 'init':
            stmt.append((tok, file, line))
            continue
        if tok == ';':
            top = stack[-1] if stack else 'ns'
            if stmt:
                _, f, ln = stmt[0]
                words = [t for t, _, _ in stmt]
                bad = None
                if top == 'ns' and is_variable(stmt):
                    bad = 'a variable at namespace scope: state kept outside guest memory'
                elif top == 'class' and 'static' in words and is_variable(stmt):
                    bad = 'a static data member: state kept outside guest memory'
                elif top in ('func', 'block') and words[0] in ('static', 'thread_local') and is_variable(stmt):
                    bad = 'a static variable in a function: state kept outside guest memory'
                if bad:
                    lines = sources.setdefault(f, open(f, encoding='utf-8').read().split('\n'))
                    rel = os.path.relpath(f)
                    why = exempt(lines, ln)
                    (faults if why is None else exceptions).append(
                        f'{rel}:{ln}: {bad}' + ('' if why is None else f' ({why})'))
            stmt = []
            continue
        if tok == ':' and stack and stack[-1] == 'class' and [t for t, _, _ in stmt] in (
                ['public'], ['private'], ['protected']):
            stmt = []
            continue
        stmt.append((tok, file, line))


# ---- guest words: no block holds more instructions than its addresses give ----

# Every kit form the units write, as a marker in the preprocessed text: the
# units' own macros expand around them, the forms stay to be read.
FORMS = {
    'TU_ENTRY': '(a)', 'TU_LABEL': '(a)', 'TU_HOOKED_HEAD': '(a, hook)',
    'TU_B': '(site, cond, target, ...)', 'TU_BL': '(site, cond, target, ...)',
    'TU_BX': '(site, cond, target, ...)', 'TU_BLX': '(site, cond, target, ...)',
    'TU_BRANCH_': '(site, cond, likely, GO, target, ...)',
    'TU_J': '(site, target, ...)', 'TU_JX': '(site, target, ...)', 'TU_J_SLOT_ENTRY': '(site, target, ...)',
    'TU_JAL': '(site, target, ...)', 'TU_JAL_JOIN': '(site, ret, target, ...)',
    'TU_JAL_END': '(site, target, ...)', 'TU_CALL_': '(site, target, ...)',
    'TU_JAL_SLOT_ENTRY': '(site, slot, ret, target, ...)',
    'TU_JALR': '(site, rd, rs, ...)', 'TU_JALR_JOIN': '(site, ret, rd, rs, ...)',
    'TU_SYSCALL': '(site)', 'TU_JR_RA': '(site, ...)', 'TU_JR_RA_SLOT_ENTRY': '(site, ...)',
    'TU_JR': '(site, rs, ...)', 'TU_DIV_GUARD': '(site, cond, ...)', 'TU_BREAK': '(site)',
    'TU_FALL_OUT': '(next)', 'TU_NEXT_': '(a)',
    'TU_ROUTINE': '(start)', 'TU_ROUTINE_WITH_ANNEX': '(start, annex_start, annex_end)',
    'TU_ROUTINE_END': '', 'TU_ROUTINE_CLOSE': '',
}
# Argument index of the delay slot of each transfer, and the forms whose
# second argument is the branch condition.
SLOT_ARG = {'TU_B': 3, 'TU_BL': 3, 'TU_BX': 3, 'TU_BLX': 3, 'TU_BRANCH_': 5, 'TU_J': 2, 'TU_JX': 2, 'TU_JAL': 2,
            'TU_JAL_JOIN': 3, 'TU_JAL_END': 2, 'TU_CALL_': 2, 'TU_JAL_SLOT_ENTRY': 4, 'TU_JALR': 3,
            'TU_JALR_JOIN': 4, 'TU_JR_RA': 1, 'TU_JR_RA_SLOT_ENTRY': 1, 'TU_J_SLOT_ENTRY': 2, 'TU_JR': 2,
            'TU_DIV_GUARD': 2}
CONDITION = {'TU_B', 'TU_BL', 'TU_BX', 'TU_BLX', 'TU_BRANCH_', 'TU_DIV_GUARD'}
# Register helpers of namespace ee that are no instruction.
NOT_INSTRUCTIONS = {'wr', 'wr128', 'sext32', 'sext16', 'rd32', 'rd64'}
INSTR = re.compile(r'\bee\s*::\s*([A-Za-z_]\w*)\s*\(')
NUM = re.compile(r'\b(0[xX][0-9a-fA-F\']+|\d[\d\']*)[uUlL]*\b')


def marker_kit():
    """A stand-in for the kit's header: each form becomes `@KF name ( args ) @KE`."""
    out = ['#pragma once']
    for name, params in FORMS.items():
        args = params[1:-1].replace('...', '__VA_ARGS__')
        out.append(f'#define {name}{params} @KF {name} ( {args} ) @KE')
    out += ['#define TU_UNIT_BEGIN(hex8, ROUTINES) ROUTINES(KIT_ROW_)',
            '#define KIT_ROW_(first, past) @KF ROW ( first, past ) @KE',
            '#define TU_ANNEX(owner, SPAN)', '#define TU_UNIT_END(hex8)', '#define TU_UNIT_UNWRITTEN(hex8)',
            '#define TU_UNIT_ENTRIES(hex8, count, list)', '#define TU_PIN(hex8, addr, number)',
            '#define TU_PROBE_(a)', '#define TU_PROBE_FRAME_', '#define TU_FRAME_WAIT_HOOK kit_frame_wait_hook']
    return '\n'.join(out) + '\n'


def count(text):
    """Plain ee:: instruction calls: a lower bound, since a helper of a unit
    may stand for several."""
    return sum(1 for m in INSTR.finditer(text) if m.group(1) not in NOT_INSTRUCTIONS)


CTOK = re.compile(r'\s*(0[xX][0-9a-fA-F]+|\d+|<<|>>|<=|>=|==|!=|&&|\|\||[-+*/%&|^~!<>?:()])')
BINARY = [('||',), ('&&',), ('|',), ('^',), ('&',), ('==', '!='), ('<', '>', '<=', '>='), ('<<', '>>'),
          ('+', '-'), ('*', '/', '%')]


def value(expr):
    """An integer constant expression of the C form, or None."""
    e = NUM.sub(lambda m: m.group(1).replace("'", ''), expr).replace('static_cast<u32>', '').replace('true', '1')
    e = e.replace('false', '0')
    toks, pos = [], 0
    while pos < len(e):
        if e[pos:].strip() == '':
            break
        m = CTOK.match(e, pos)
        if not m:
            return None
        toks.append(m.group(1))
        pos = m.end()
    toks.append(None)
    at = [0]

    def peek():
        return toks[at[0]]

    def take():
        at[0] += 1
        return toks[at[0] - 1]

    def unary():
        t = take()
        if t == '(':
            v = ternary()
            if take() != ')':
                raise ValueError
            return v
        if t == '-':
            return -unary()
        if t == '+':
            return unary()
        if t == '~':
            return ~unary()
        if t == '!':
            return int(not unary())
        if t is not None and t[0].isdigit():
            return int(t, 0)
        raise ValueError

    def binary(level):
        if level == len(BINARY):
            return unary()
        v = binary(level + 1)
        while peek() in BINARY[level]:
            op = take()
            w = binary(level + 1)
            v = {'||': lambda: int(bool(v) or bool(w)), '&&': lambda: int(bool(v) and bool(w)),
                 '|': lambda: v | w, '^': lambda: v ^ w, '&': lambda: v & w, '==': lambda: int(v == w),
                 '!=': lambda: int(v != w), '<': lambda: int(v < w), '>': lambda: int(v > w),
                 '<=': lambda: int(v <= w), '>=': lambda: int(v >= w), '<<': lambda: v << w,
                 '>>': lambda: v >> w, '+': lambda: v + w, '-': lambda: v - w, '*': lambda: v * w,
                 '/': lambda: int(v / w), '%': lambda: v % w}[op]()
        return v

    def ternary():
        v = binary(0)
        if peek() == '?':
            take()
            a = ternary()
            if take() != ':':
                raise ValueError
            b = ternary()
            return a if v else b
        return v

    try:
        v = ternary()
        return v if peek() is None else None
    except (ValueError, ZeroDivisionError, IndexError):
        return None


IF = re.compile(r'\bif\s*(?:constexpr\s*)?\(')


def group_end(text, j):
    """The end of the parenthesised group whose '(' ends just before j."""
    depth = 1
    while depth and j < len(text):
        depth += {'(': 1, ')': -1}.get(text[j], 0)
        j += 1
    return j


def if_parts(text, start, cond_at):
    """(condition end, then end, else start, end) of the `if` at start."""
    j = group_end(text, cond_at)
    then_end = statement_end(text, j)
    rest = re.match(r'\s*else\b', text[then_end:])
    if not rest:
        return j, then_end, then_end, then_end
    return j, then_end, then_end + rest.end(), statement_end(text, then_end + rest.end())


def statement_end(text, i):
    """The end of the statement starting at i: an `if` with its else, a
    braced block, or up to its ';'."""
    while i < len(text) and text[i].isspace():
        i += 1
    m = IF.match(text, i)
    if m:
        return if_parts(text, i, m.end())[3]
    depth = 0
    for j in range(i, len(text)):
        if text[j] in '({[':
            depth += 1
        elif text[j] in ')}]':
            depth -= 1
            if depth == 0 and text[j] == '}' and text[i] == '{':
                return j + 1
        elif text[j] == ';' and depth == 0:
            return j + 1
    return len(text)


def resolve_ifs(text):
    """Host `if`s: with a known condition only the branch compiled stays;
    otherwise the branch with fewer instructions (the count stays a lower
    bound), marked. Removed text leaves its newlines."""
    pos = 0
    while True:
        m = IF.search(text, pos)
        if not m:
            return text
        j, then_end, else_start, end = if_parts(text, m.start(), m.end())
        cond = value(text[m.end():j - 1])
        then_text, else_text = text[j:then_end], text[else_start:end]
        if cond is None:
            keep = '@HOSTIF ' + (then_text if count(then_text) <= count(else_text) else else_text)
        else:
            keep = then_text if cond else else_text
        span = text[m.start():end]
        text = text[:m.start()] + ' ' + keep.replace('\n', ' ') + '\n' * span.count('\n') + ' ' + text[end:]
        pos = m.start()


def split_args(text):
    args, depth, cur = [], 0, ''
    for ch in text:
        if ch in '([{':
            depth += 1
        elif ch in ')]}':
            depth -= 1
        if ch == ',' and depth == 0:
            args.append(cur)
            cur = ''
        else:
            cur += ch
    args.append(cur)
    return [a.strip() for a in args]


def marked(pre, units_dir):
    """('code', text) and ('form', (name, args)) pieces of the units' own lines, each with file and line."""
    buf = list(own_lines(pre, units_dir))
    resolved = resolve_ifs('\n'.join(t for t, _, _ in buf)).split('\n')
    for text, (_, f, ln) in zip(resolved, buf):
        pos = 0
        while pos < len(text):
            k = text.find('@KF', pos)
            if k < 0:
                yield 'code', text[pos:], f, ln
                break
            yield 'code', text[pos:k], f, ln
            e = text.find('@KE', k)
            name, rest = text[k + 3:e].strip().split(None, 1)
            yield 'form', (name, split_args(rest.strip()[1:-1])), f, ln
            pos = e + 3


def block_words(pre, units_dir, report):
    """Calls report(file, line, first, end, words, instructions, note) for each
    block whose instructions outnumber the words from its first address to its end."""
    rows, routine, blk, n, host = {}, None, None, 0, False

    def close(end, note=''):
        nonlocal blk, n
        if blk is not None and n > (end - blk[0]) // 4:
            notes = [x for x in (note, 'host control flow in the block' if host else '') if x]
            report(blk[1], blk[2], blk[0], end, (end - blk[0]) // 4, n, '; '.join(notes))
        blk, n = None, 0

    def open_(a, f, ln):
        nonlocal blk, n, host
        blk, n, host = (a, f, ln), 0, False

    for kind, data, f, ln in marked(pre, units_dir):
        if kind == 'code':
            if routine is not None:
                n += count(data)
                host = host or bool(re.search(r'\b(?:if|else|for|while|switch|do)\b|\?|@HOSTIF|\[[&=]?\]\s*\(', data))
            continue
        name, args = data
        if name == 'ROW':
            rows[value(args[0])] = value(args[1])
            continue
        if name in ('TU_ROUTINE', 'TU_ROUTINE_WITH_ANNEX'):
            start = value(args[0])
            end = rows.get(start, 0)
            routine = max(end, value(args[2]) or 0) if name == 'TU_ROUTINE_WITH_ANNEX' else end
            blk, n = None, 0
            continue
        if routine is None:
            continue
        if name in ('TU_ROUTINE_END', 'TU_ROUTINE_CLOSE'):
            if name == 'TU_ROUTINE_END':
                close(routine)
            routine, blk, n = None, None, 0
            continue
        a = value(args[0])
        if a is None:  # an address the check cannot read: the block is left out
            blk, n = None, 0
            continue
        if name in ('TU_ENTRY', 'TU_LABEL', 'TU_HOOKED_HEAD'):
            close(a)
            open_(a, f, ln)
        elif name == 'TU_NEXT_':
            open_(a, f, ln)
        elif name == 'TU_FALL_OUT':
            close(a)
        elif name == 'TU_BREAK':
            n += 1
        elif name == 'TU_SYSCALL':
            n += 1
            close(a + 4)
            open_(a + 4, f, ln)
        else:
            # The transfer at `site` and its delay slot: one word each.
            slot = count(', '.join(args[SLOT_ARG[name]:]))
            cond = count(args[1]) if name in CONDITION else 0
            n += max(1, cond) + max(1, slot)
            note = '; '.join(x for x in (f'{slot} in the delay slot' if slot > 1 else '',
                                         f'{cond} in the condition' if cond > 1 else '') if x)
            if name == 'TU_DIV_GUARD':  # and the BREAK after the slot
                n += 1
                close(a + 12, note)
                open_(a + 12, f, ln)
            elif name == 'TU_JAL_SLOT_ENTRY':  # the slot's entry repeats its instruction
                close(a + 8, note)
                open_(a + 4, f, ln)
                n = slot
                close(a + 8)
                open_(a + 8, f, ln)
            elif name == 'TU_CALL_':
                close(a + 8, note)
            elif name in ('TU_JR_RA_SLOT_ENTRY', 'TU_J_SLOT_ENTRY'):
                close(a + 8, note)
                open_(a + 4, f, ln)
            else:
                close(a + 8, note)
                open_(a + 8, f, ln)


def block_words_check(pre, units_dir, faults, exceptions, sources):
    def report(f, ln, first, end, words, n, note):
        lines = sources.setdefault(f, open(f, encoding='utf-8').read().split('\n'))
        what = (f'block {first:#x}-{end:#x} holds {n} instructions in {words} words'
                + (f' ({note})' if note else ''))
        why = exempt(lines, ln)
        rel = os.path.relpath(f)
        (faults if why is None else exceptions).append(f'{rel}:{ln}: {what}' + ('' if why is None else f' ({why})'))
    block_words(pre, units_dir, report)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--source', required=True)
    ap.add_argument('--compiler', required=True)
    ap.add_argument('--units')
    ap.add_argument('--block-words', action='store_true',
                    help='also: no block holds more instructions than its words')
    ap.add_argument('files', nargs='*')
    a = ap.parse_args()
    src = os.path.realpath(a.source)
    units = os.path.realpath(a.units or os.path.join(src, 'generated', 'units'))
    os.chdir(src)
    faults, exceptions, sources = [], [], {}
    files = a.files or sorted(glob.glob(os.path.join(units, '**', '*.cpp'), recursive=True) +
                              glob.glob(os.path.join(units, '**', '*.inc'), recursive=True) +
                              glob.glob(os.path.join(units, '**', '*.h'), recursive=True))
    for f in files:
        raw_check(f, os.path.relpath(f), faults, exceptions)
    def preprocess(f):
        return f, subprocess.run([a.compiler, '-std=c++20', '-E', '-I', src, f], capture_output=True, text=True)

    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for f, pre in pool.map(preprocess, [f for f in files if f.endswith('.cpp')]):
            if pre.returncode != 0:
                faults.append(f'{os.path.relpath(f)}: does not preprocess: {pre.stderr.strip()[:300]}')
                continue
            expanded_check(pre.stdout, units, faults, exceptions, sources)
    if a.block_words:
        with tempfile.TemporaryDirectory() as tmp:
            os.makedirs(os.path.join(tmp, 'generated', 'helpers'))
            with open(os.path.join(tmp, 'generated', 'helpers', 'kit.h'), 'w', encoding='utf-8') as out:
                out.write(marker_kit())

            def preprocess_marked(f):
                return f, subprocess.run([a.compiler, '-std=c++20', '-E', '-I', tmp, '-I', src, f],
                                         capture_output=True, text=True)

            with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
                for f, pre in pool.map(preprocess_marked, [f for f in files if f.endswith('.cpp')]):
                    if pre.returncode == 0:
                        block_words_check(pre.stdout, units, faults, exceptions, sources)
    for e in sorted(set(exceptions)):
        print(f'exception: {e}')
    for f in sorted(set(faults)):
        print(f)
    print(f'{len(files)} files, {len(set(faults))} faults, {len(set(exceptions))} exceptions')
    return 1 if faults else 0


sys.exit(main())
