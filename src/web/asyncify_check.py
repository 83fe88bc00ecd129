#!/usr/bin/env python3
"""Which functions of the web module can be on the stack when the page's wait suspends it.

Asyncify instruments every function that may be on the stack when an import in its list
(page_wait, and the invoke_ wrappers through which a function that catches calls out)
suspends the module. Told nothing more it counts every indirect call as able to suspend, and
so instruments nearly the whole module. This tool works the set out soundly from the linked
module itself: a direct call reaches its callee; an indirect call reaches every function in the
table of its signature (WebAssembly traps on any other); an invoke_ wrapper reaches the table
entry named by its constant first operand (or, when that is not a constant, every entry of its
signature); the JavaScript exception runtime (the __cxa_ imports) calls only the destructors
handed to __cxa_throw. The page's own imports call back only into exports that never wait
(the screen's cells, the key names): that is the page's rule, not read from the module.

  asyncify_check.py remove-list MODULE.wasm MODULE.js.symbols OUT
      writes the instrumented functions that cannot reach the wait, for
      -sASYNCIFY_REMOVE=@OUT;
  asyncify_check.py check MODULE.wasm MODULE.js.symbols
      fails, naming them, when a function that can reach the wait is not instrumented, and
      when none of them catches (the PC's run, where the program's end unwinds to).

The module is read as emcc leaves it (wasm-dis text, names from --emit-symbol-map): emcc runs
Asyncify after the optimiser's inlining, so the calls seen here are those Asyncify saw.
"""
import collections
import re
import subprocess
import sys

WAIT_IMPORT = 'page_wait'
# What changes the table or calls other than by call and call_indirect.
UNFOLLOWED = re.compile(r'\((?:table\.(?:set|grow|init|copy)|ref\.func|call_ref|return_call)')
LETTER_TYPE = {'i': 'i32', 'j': 'i64', 'f': 'f32', 'd': 'f64'}


def signature(text):
    params = re.findall(r'\(param (?:\$\d+ )?((?:[if](?:32|64) ?)+)\)', text)
    result = re.search(r'\(result ([if](?:32|64))\)', text)
    return (tuple(' '.join(params).split()), result.group(1) if result else None)


def invoke_signature(name):
    """invoke_vii calls a void (i32, i32) function: the letters after the first are its
    arguments, the first its result."""
    code = name.split('invoke_', 1)[1]
    return (tuple(LETTER_TYPE[c] for c in code[1:]), None if code[0] == 'v' else LETTER_TYPE[code[0]])


def wildcard_match(pattern, name):
    """Whether Asyncify's list takes `pattern` to name `name`: in its lists a * stands for any
    run of characters, and C++ names hold * (char const*)."""
    if '*' not in pattern:
        return pattern == name
    return re.fullmatch('.*'.join(map(re.escape, pattern.split('*'))), name, re.S) is not None


class Module:
    def __init__(self, wasm, symbols):
        self.names = {}
        with open(symbols) as lines:
            for line in lines:
                index, name = line.rstrip('\n').split(':', 1)
                self.names[int(index)] = re.sub(r'\\([0-9a-f]{2})',
                                                lambda m: chr(int(m.group(1), 16)), name)
        text = subprocess.run(['wasm-dis', wasm], capture_output=True, text=True,
                              check=True).stdout.split('\n')
        self.imports = sum(1 for line in text if re.match(r' \(import "[^"]*" "[^"]*" \(func ', line))
        self.sig = {}
        self.table = []
        self.table_base = 0
        self.calls = collections.defaultdict(set)
        self.indirect = collections.defaultdict(set)
        self.invokes = collections.defaultdict(list)  # (import, table index or None)
        self.destructors = set()  # table indices handed to __cxa_throw; None: not a constant
        self.reads = collections.defaultdict(set)
        self.writes = collections.defaultdict(set)
        self._read(text)
        if len(self.sig) != len(self.names):
            sys.exit(f'asyncify_check: {symbols} names {len(self.names)} functions, '
                     f'the module has {len(self.sig)}')
        self.by_name = collections.defaultdict(set)
        for index, name in self.names.items():
            self.by_name[name].add(index)

    def _index(self, ref):
        imported = re.fullmatch(r'\$fimport\$(\d+)', ref)
        return int(imported.group(1)) if imported else int(ref[1:]) + self.imports

    def _read(self, text):
        types = {}
        current = None
        # Calls whose operands are still to come: (depth of the call, import, operands seen).
        open_calls = []
        for line in text:
            m = re.match(r' \(type (\$\S+) \(func(.*)\)\)$', line)
            if m:
                types[m.group(1)] = signature(m.group(2))
                continue
            m = re.match(r' \(import "[^"]*" "[^"]*" \(func (\$[^\s()]+)(.*)\)\)$', line)
            if m:
                self.sig[self._index(m.group(1))] = signature(m.group(2))
                continue
            if line.startswith(' (elem '):
                m = re.match(r' \(elem \(i32\.const (\d+)\) (.*)\)$', line)
                # The table's entries are read from one segment at a constant place: any other
                # way to fill it would leave indirect calls unaccounted for.
                if not m or self.table:
                    sys.exit(f'asyncify_check: a table segment not read: {line[:80]}')
                self.table_base = int(m.group(1))
                self.table = [self._index(ref) for ref in m.group(2).split()]
                continue
            m = re.match(r' \(func (\$[^\s()]+)(.*)$', line)
            if m:
                current = self._index(m.group(1))
                self.sig[current] = signature(m.group(2))
                open_calls = []
                continue
            if re.match(r' [()]', line):
                current = None
            if current is None:
                continue
            if UNFOLLOWED.match(line.strip()):
                sys.exit(f'asyncify_check: the module changes its table or calls a reference, '
                         f'which this call graph does not follow: {line.strip()[:80]}')
            depth = len(line) - len(line.lstrip(' '))
            node = line.strip()
            while open_calls and depth <= open_calls[-1][0]:
                open_calls.pop()
            if open_calls and depth == open_calls[-1][0] + 1 and node.startswith('('):
                self._operand(current, open_calls[-1], node)
            m = re.match(r'\(call (\$[^\s()]+)', node)
            if m:
                callee = self._index(m.group(1))
                self.calls[current].add(callee)
                name = self.names.get(callee, '')
                if callee < self.imports and ('invoke_' in name or name == '__cxa_throw'):
                    open_calls.append([depth, callee, 0])
            m = re.match(r'\(call_indirect (?:\$\S+ )?\(type (\$[^\s()]+)\)', node)
            if m:
                self.indirect[current].add(types[m.group(1)])
            m = re.match(r'\(global\.get (\$[^\s()]+)\)', node)
            if m:
                self.reads[current].add(m.group(1))
            m = re.match(r'\(global\.set (\$[^\s()]+)', node)
            if m:
                self.writes[current].add(m.group(1))

    def _operand(self, function, call, node):
        _, callee, seen = call
        call[2] += 1
        constant = re.fullmatch(r'\(i32\.const (\d+)\)', node)
        value = int(constant.group(1)) if constant else None
        if self.names[callee] == '__cxa_throw':
            if seen == 2:
                self.destructors.add(value)
        elif seen == 0:
            self.invokes[function].append((callee, value))

    def entry(self, table_index):
        return self.table[table_index - self.table_base]

    def reaching(self):
        """Every function that can be on the stack when the wait suspends the module."""
        reach = set(self.by_name[WAIT_IMPORT])
        if not reach:
            sys.exit(f'asyncify_check: the module imports no {WAIT_IMPORT}')
        if None in self.destructors:
            sys.exit('asyncify_check: a destructor handed to __cxa_throw is not a constant')
        destructors = {self.entry(k) for k in self.destructors if k != 0}
        changed = True
        while changed:
            changed = False
            signatures = {self.sig[f] for f in self.table if f in reach}
            runtime_reaches = bool(destructors & reach)
            for f, name in self.names.items():
                if f in reach:
                    continue
                if f < self.imports:
                    hit = runtime_reaches and name.startswith('__cxa_')
                else:
                    hit = bool(self.calls[f] & reach) or bool(self.indirect[f] & signatures)
                    for wrapper, target in self.invokes[f]:
                        if target is None:
                            hit = hit or invoke_signature(self.names[wrapper]) in signatures
                        else:
                            hit = hit or self.entry(target) in reach
                if hit:
                    reach.add(f)
                    changed = True
        return reach

    def instrumented(self):
        """The functions Asyncify instrumented: those that read its state, which
        asyncify_start_unwind sets (its own functions aside)."""
        starts = self.by_name['asyncify_start_unwind']
        if len(starts) != 1:
            sys.exit('asyncify_check: the module has no asyncify_start_unwind')
        state = self.writes[next(iter(starts))]
        return {f for f in self.sig
                if self.reads[f] & state and not self.names[f].startswith('asyncify_')}


def main(argv):
    if len(argv) < 4 or argv[1] not in ('remove-list', 'check'):
        sys.exit(__doc__)
    module = Module(argv[2], argv[3])
    reach = module.reaching()
    defined = {f for f in module.sig if f >= module.imports}
    if argv[1] == 'remove-list':
        with open(argv[4], 'w') as out:
            # A name shared with a function that can reach the wait is kept instrumented, and so
            # is a name that Asyncify's list would take as a pattern for one.
            kept = {module.names[f] for f in reach}
            removable = sorted(name for name in
                               {module.names[f] for f in module.instrumented() - reach} - kept
                               if not any(wildcard_match(name, k) for k in kept))
            # emcc reads an empty file as no list at all, and fails; [] is the empty list.
            out.write(''.join(name + '\n' for name in removable) if removable else '[]\n')
        return 0
    # The program's end unwinds to the PC's run; without its catch the exception would leave
    # the module.
    catches = module.by_name['__cxa_begin_catch']
    if not any(module.calls[f] & catches for f in reach & defined):
        print(f'asyncify_check: no function of {argv[2]} that can reach {WAIT_IMPORT} catches: '
              'the exception catching allowed names none that holds the PC\'s try',
              file=sys.stderr)
        return 1
    missing = sorted(module.names[f] for f in (reach & defined) - module.instrumented())
    if missing:
        print(f'asyncify_check: {len(missing)} function(s) of {argv[2]} can reach {WAIT_IMPORT} '
              'but are not instrumented by Asyncify:', file=sys.stderr)
        for name in missing:
            print('  ' + name, file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
