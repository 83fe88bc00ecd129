#!/usr/bin/env python3
"""src/web/asyncify_check.py on a small module: the PC's wait reached only through an indirect
call, beside a function with an indirect call of another signature that cannot reach it. The
check passes when Asyncify instruments what the tool says, and fails, naming the functions,
when they are left out (indirect calls ignored, or a wrong remove list); it fails too when no
function on the way to the wait catches (the PC's run, where the program's end unwinds to). A
name that Asyncify's list would read as a wildcard for a function on the way stays off the
remove list, and a table the tool cannot read stops it."""
import argparse
import re
import subprocess
import sys
import tempfile
from pathlib import Path

MODULE = """
(module
 (type $wait_t (func (param f64)))
 (type $idle_t (func (param i32) (result i32)))
 (type $other_t (func (param i32 i32)))
 (import "env" "page_wait" (func $page_wait (type $wait_t)))
 (import "env" "__cxa_begin_catch" (func $__cxa_begin_catch (param i32) (result i32)))
 (memory 1 1)
 (table 3 3 funcref)
 (elem (i32.const 1) $idle $sum)
 (func $idle (type $idle_t) (param i32) (result i32)
  (call $page_wait (f64.const 1))
  (i32.const 1))
 (func $sum (type $other_t) (param i32 i32)
  (drop (i32.add (local.get 0) (local.get 1))))
 (func $wait_for_key (param i32) (result i32)
  (call_indirect (type $idle_t) (local.get 0) (i32.const 1)))
 (func $run (export "run") (result i32)
  (drop (call $__cxa_begin_catch (i32.const 0)))
  (call $wait_for_key (i32.const 7)))
 (func $unrelated (export "unrelated") (param i32)
  (call_indirect (type $other_t) (local.get 0) (local.get 0) (i32.const 2)))
)
"""


def run(*command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


class Case:
    def __init__(self, tool, folder, module=MODULE):
        self.tool = tool
        self.folder = folder
        (folder / 'module.wat').write_text(module)

    def build(self, name, *asyncify_args):
        """The module after Asyncify, without its names, and the names as emcc's symbol map."""
        named = self.folder / f'{name}.named.wasm'
        run('wasm-opt', self.folder / 'module.wat', '-g', '--asyncify',
            '--pass-arg=asyncify-imports@env.page_wait', *asyncify_args, '-o', named, check=True)
        text = run('wasm-dis', named, check=True).stdout
        names = re.findall(r'^ \(import "[^"]*" "([^"]*)" \(func ', text, re.M)
        names += re.findall(r'^ \(func \$([^\s()]+)', text, re.M)
        symbols = self.folder / f'{name}.symbols'
        symbols.write_text(''.join(f'{i}:{n}\n' for i, n in enumerate(names)))
        wasm = self.folder / f'{name}.wasm'
        run('wasm-opt', named, '--strip-debug', '-o', wasm, check=True)
        return wasm, symbols

    def check(self, built):
        return run(sys.executable, self.tool, 'check', *built)

    def remove_list(self, built):
        out = self.folder / 'remove.txt'
        run(sys.executable, self.tool, 'remove-list', *built, out, check=True)
        return out.read_text().split('\n')[:-1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--tool', required=True)
    args = parser.parse_args()
    failures = []

    def expect(condition, what):
        if not condition:
            failures.append(what)

    with tempfile.TemporaryDirectory() as folder:
        case = Case(args.tool, Path(folder))
        full = case.build('full')
        result = case.check(full)
        expect(result.returncode == 0, f'the fully instrumented module fails: {result.stderr}')

        removable = case.remove_list(full)
        expect(removable == ['unrelated'], f'remove list {removable}, not [unrelated]')
        trimmed = case.build('trimmed', '--pass-arg=asyncify-removelist@unrelated')
        result = case.check(trimmed)
        expect(result.returncode == 0, f'the trimmed module fails: {result.stderr}')

        for name, arg, left_out in [
            ('indirect calls ignored', '--pass-arg=asyncify-ignore-indirect',
             ['run', 'wait_for_key']),
            # Its caller is then left out too: Asyncify sees it call nothing that suspends.
            ('a wrong remove list', '--pass-arg=asyncify-removelist@unrelated,wait_for_key',
             ['run', 'wait_for_key']),
        ]:
            result = case.check(case.build('broken', arg))
            named = re.findall(r'^  (\S+)$', result.stderr, re.M)
            expect(result.returncode == 1 and named == left_out,
                   f'{name}: exit {result.returncode}, named {named}, not {left_out}')

    with tempfile.TemporaryDirectory() as folder:
        # A C++ name holds * (char const*), which Asyncify's list reads as a wildcard: a name
        # that would match a function on the way to the wait stays off the remove list.
        starred = MODULE.replace('$unrelated', '$wait*')
        case = Case(args.tool, Path(folder), starred)
        removable = case.remove_list(case.build('full'))
        expect(removable == ['[]'], f'remove list {removable} holds a pattern for wait_for_key')
        result = case.check(case.build('starred', '--pass-arg=asyncify-removelist@wait*'))
        expect(result.returncode == 1 and 'wait_for_key' in result.stderr,
               f'the pattern wait* left wait_for_key instrumented: {result.stderr}')

        # A table filled other than by one constant segment is not read, and the tool says so.
        segments = '(elem (i32.const 1) $idle) (elem (i32.const 2) $sum)'
        case = Case(args.tool, Path(folder),
                    MODULE.replace('(elem (i32.const 1) $idle $sum)', segments))
        result = case.check(case.build('segments'))
        expect(result.returncode != 0 and 'table segment' in result.stderr,
               f'a second table segment: exit {result.returncode}, {result.stderr}')

    with tempfile.TemporaryDirectory() as folder:
        uncaught = MODULE.replace('(drop (call $__cxa_begin_catch (i32.const 0)))', '')
        case = Case(args.tool, Path(folder), uncaught)
        result = case.check(case.build('uncaught'))
        expect(result.returncode == 1 and 'catches' in result.stderr,
               f'a module that does not catch: exit {result.returncode}, {result.stderr}')

    for failure in failures:
        print('FAIL: ' + failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
