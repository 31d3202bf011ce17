#!/usr/bin/env python3
"""Fails on what no translated unit needs, with file and line.

In the unit sources as written (comments and literals aside): `goto`, a call
written as `kit::call<...>`, a write to a context's budget, a block charge by
hand (kit::block_charge, kit::fall_charge, TU_CHARGE_) and `mutable`.
In the units as the compiler sees them (preprocessed, so that the kit's forms
are expanded): variables that are neither const nor constexpr at namespace
scope, static data members, and static or thread_local ones inside functions.

A line that must do one of these anyway carries a comment
`kit-exception: <why>` on it or on the line above; the check lists each one.

usage: check_unit_sources.py --source DIR --compiler CXX [--units DIR] [FILE...]
"""
import argparse
import concurrent.futures
import glob
import os
import re
import subprocess
import sys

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


def tokens(pre, units_dir):
    """(token, file, line) of the units' own lines, from preprocessed text with
    line markers; every header balances its own braces, so the rest is skipped."""
    file, line, mine = '', 1, False
    for raw in pre.split('\n'):
        m = re.match(r'#\s*(\d+)\s+"([^"]*)"', raw)
        if m:
            line, file = int(m.group(1)), m.group(2)
            mine = os.path.realpath(file).startswith(units_dir + os.sep)
            continue
        if not mine or raw.lstrip().startswith('#'):
            line += 1
            continue
        for m in TOKEN.finditer(strip(raw)):
            tok = m.group(2) or m.group(3)
            if tok:
                yield tok, file, line
        line += 1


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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--source', required=True)
    ap.add_argument('--compiler', required=True)
    ap.add_argument('--units')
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
    for e in sorted(set(exceptions)):
        print(f'exception: {e}')
    for f in sorted(set(faults)):
        print(f)
    print(f'{len(files)} files, {len(set(faults))} faults, {len(set(exceptions))} exceptions')
    return 1 if faults else 0


sys.exit(main())
