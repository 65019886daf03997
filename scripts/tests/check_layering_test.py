"""scripts/check-layering run on small trees: a sound one passes, each planted fault fails with its message."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'check-layering')

# Two libraries and a program: lib_b links lib_a publicly, app links lib_b.
SOUND_FILES = {
    'a/A.h': '#pragma once\n#include "a/Only.h"\n',
    'a/A.cpp': '#include "a/A.h"\n',
    'a/Only.h': '#pragma once\n',
    'b/B.h': '#pragma once\n#include "a/A.h"\n',
    'b/B.cpp': '#include "b/B.h"\n#include "A.h"\n',  # beside-the-file include that does not exist: ignored
    'b/tests/Helper.h': '#pragma once\n#include "b/B.h"\n',
    'b/tests/BTest.cpp': '#include "b/tests/Helper.h"\n',
    'app/main.cpp': '#include "b/B.h"\n#include "a/A.h"\n',
}
SOUND_TARGETS = [
    ('lib_a', 'STATIC_LIBRARY', 'a', 'A.h;A.cpp', 'Qt6::Core', 'Qt6::Core'),
    ('lib_b', 'STATIC_LIBRARY', 'b', 'B.h;B.cpp', 'lib_a', 'lib_a'),
    ('app', 'EXECUTABLE', 'app', 'main.cpp', 'lib_b', ''),
    ('b_tests', 'TEST', 'b/tests', 'BTest.cpp', 'lib_b;GTest::gtest', ''),
]
SOUND_TABLE = '''# Architecture

| library | folder | depends on |
|---|---|---|
| `lib_a` | `a/` | Qt Core |
| `lib_b` (the b part) | `b/` | `lib_a` |

Text after the table.
'''


def replace_target(targets, name, **changes):
    fields = ('name', 'kind', 'folder', 'sources', 'links', 'passed')
    out = []
    for t in targets:
        if t[0] == name:
            row = dict(zip(fields, t))
            row.update(changes)
            t = tuple(row[f] for f in fields)
        out.append(t)
    return out


# (case, files changed or added, targets, table, the lines the checker must print; none: it passes)
CASES = [
    ('sound tree', {}, SOUND_TARGETS, SOUND_TABLE, []),
    ('a library includes a header of a library above it',
     {'a/A.cpp': '#include "a/A.h"\n#include "b/B.h"\n'}, SOUND_TARGETS, SOUND_TABLE,
     ['a/A.cpp (lib_a) includes b/B.h of lib_b, which lib_a does not link',
      'include cycle between files: a/A -> b/B']),
    ('an unlisted header belongs to its folder\'s library',
     {'app/main.cpp': '#include "a/Only.h"\n'},
     replace_target(SOUND_TARGETS, 'app', links='Qt6::Core'), SOUND_TABLE,
     ['app/main.cpp (app) includes a/Only.h of lib_a, which app does not link']),
    ('a private link passes no headers on',
     {}, replace_target(SOUND_TARGETS, 'lib_b', passed='$<LINK_ONLY:lib_a>'), SOUND_TABLE,
     ['app/main.cpp (app) includes a/A.h of lib_a, which app does not link']),
    ('a product library includes a test helper',
     {'b/B.cpp': '#include "b/B.h"\n#include "b/tests/Helper.h"\n'}, SOUND_TARGETS, SOUND_TABLE,
     ['b/B.cpp (lib_b) includes the test helper b/tests/Helper.h',
      'include cycle between files: b/B -> b/tests/Helper']),
    ('a helper header is checked for the test that includes it',
     {'b/tests/Helper.h': '#pragma once\n#include "app/Tool.h"\n', 'app/Tool.h': '#pragma once\n'},
     SOUND_TARGETS + [('lib_app', 'STATIC_LIBRARY', 'app', 'Tool.h', '', '')],
     SOUND_TABLE.replace('\n\nText', '\n| `lib_app` | `app/` | Qt Core |\n\nText'),
     ['b/tests/Helper.h (b_tests) includes app/Tool.h of lib_app, which b_tests does not link']),
    ('include cycle between files (header and source count as one)',
     {'a/C.h': '#pragma once\n', 'a/C.cpp': '#include "a/C.h"\n#include "a/A.h"\n',
      'a/A.cpp': '#include "a/A.h"\n#include "a/C.h"\n'},
     replace_target(SOUND_TARGETS, 'lib_a', sources='A.h;A.cpp;C.h;C.cpp'), SOUND_TABLE,
     ['include cycle between files: a/A -> a/C']),
    ('cycle between libraries',
     {}, replace_target(SOUND_TARGETS, 'lib_a', links='lib_b', passed='lib_b'),
     SOUND_TABLE.replace('| `lib_a` | `a/` | Qt Core |', '| `lib_a` | `a/` | `lib_b` |'),
     ['cycle between libraries: lib_a -> lib_b']),
    ('the table names a dependency the build does not make',
     {}, SOUND_TARGETS, SOUND_TABLE.replace('| Qt Core |', '| Qt Core, `lib_b` |'),
     ['ARCHITECTURE.md: lib_a the table names lib_b that it does not link']),
    ('the build makes a link the table does not name',
     {}, SOUND_TARGETS, SOUND_TABLE.replace('| `lib_a` |\n', '| Qt Core |\n'),
     ['ARCHITECTURE.md: lib_b links lib_a that the table does not name']),
    ('a library without a row',
     {}, SOUND_TARGETS, SOUND_TABLE.replace('| `lib_a` | `a/` | Qt Core |\n', ''),
     ['ARCHITECTURE.md: the library lib_a has no row in the table']),
]


def run_checker(files, targets, table):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, 'w') as f:
                f.write(text)
        tsv = os.path.join(root, 'targets.tsv')
        with open(tsv, 'w') as f:
            for name, kind, folder, sources, links, passed in targets:
                f.write('\t'.join([name, kind, os.path.join(root, folder), sources, links, passed]) + '\n')
        arch = os.path.join(root, 'ARCHITECTURE.md')
        with open(arch, 'w') as f:
            f.write(table)
        done = subprocess.run([sys.executable, CHECKER, tsv, root, arch], capture_output=True, text=True)
        lines = [l.replace(root + os.sep, '') for l in done.stdout.splitlines()]
        return done.returncode, lines


class CheckLayeringTest(unittest.TestCase):
    def test_cases(self):
        for name, changes, targets, table, expected in CASES:
            with self.subTest(name):
                code, lines = run_checker({**SOUND_FILES, **changes}, targets, table)
                problems = [l for l in lines if not l.startswith('check-layering:')]
                self.assertEqual(problems, expected)
                self.assertEqual(code, 1 if expected else 0, lines)


if __name__ == '__main__':
    unittest.main()
