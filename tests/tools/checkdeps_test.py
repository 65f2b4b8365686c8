#!/usr/bin/env python3
"""checkdeps.py on small source trees written into a temporary folder, with the repository's rules:
each planted include that breaks a rule is reported with its file, line and include, and makes the
check fail; includes that keep the rules pass.

Usage: checkdeps_test.py CHECKDEPS RULES
"""

import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECKDEPS = RULES = None

# One clean file in each folder that the rules name, so that every rule applies.
CLEAN_TREE = {
    "core/json.hpp": "#pragma once\n#include <string>\n",
    "os/files.hpp": '#pragma once\n#include "core/json.hpp"\n',
    "product/product.hpp": "#pragma once\n",
    "commands/commands.cpp": '#include "core/json.hpp"\n#include "os/files.hpp"\n'
                             '#include "product/product.hpp"\n',
    "shell/bridge.hpp": '#pragma once\n#include "commands/commands.hpp"\n',
    "shell/webkitgtk/backend.cpp": '#include "shell/bridge.hpp"\n',
    "shell/webview2/backend.cpp": '#include "shell/bridge.hpp"\n',
    "main/app.cpp": '#include "shell/bridge.hpp"\n#include "product/product.hpp"\n',
}

# (file, its text, the report lines expected; none means the file keeps the rules)
CASES = [
    ("core/url.cpp", '#include "core/json.hpp"\n#include "os/files.hpp"\n',
     ['src/core/url.cpp:2: includes "os/files.hpp" (core may not include os)']),
    ("core/idna/map.cpp", '\n\n#include "product/product.hpp"\n',
     ['src/core/idna/map.cpp:3: includes "product/product.hpp" (core may not include product)']),
    ("os/posix/files.cpp", '# include "commands/commands.hpp"\n',
     ['src/os/posix/files.cpp:1: includes "commands/commands.hpp" (os may not include commands)']),
    ("os/win32/files.cpp", '#include "main/app.hpp"\n',
     ['src/os/win32/files.cpp:1: includes "main/app.hpp" (os may not include main)']),
    ("commands/x.cpp", '#include "commands/commands.hpp"\n#include "main/product.hpp"\n',
     ['src/commands/x.cpp:2: includes "main/product.hpp" (commands may not include main)']),
    ("commands/y.hpp", '#pragma once\n#include "shell/bridge.hpp"\n',
     ['src/commands/y.hpp:2: includes "shell/bridge.hpp" (commands may not include shell)']),
    # Relative to the including file's folder.
    ("commands/z.cpp", '#include "../main/app.cpp"\n',
     ['src/commands/z.cpp:1: includes "../main/app.cpp" (commands may not include main)']),
    # Generated sources' templates are sources too.
    ("commands/names.hpp.in", '#include "main/app.hpp"\n',
     ['src/commands/names.hpp.in:1: includes "main/app.hpp" (commands may not include main)']),
    ("shell/window.cpp", '#include "main/app.hpp"\n',
     ['src/shell/window.cpp:1: includes "main/app.hpp" (shell may not include main)']),
    ("shell/webkitgtk/window.cpp", '#include "shell/webview2/backend.cpp"\n#include "main/x.hpp"\n',
     ['src/shell/webkitgtk/window.cpp:1: includes "shell/webview2/backend.cpp" '
      '(shell/webkitgtk may not include shell/webview2)',
      'src/shell/webkitgtk/window.cpp:2: includes "main/x.hpp" (shell may not include main)']),
    ("shell/webview2/window.cpp", '#include <string>\n#include "shell/webkitgtk/backend.cpp"\n',
     ['src/shell/webview2/window.cpp:2: includes "shell/webkitgtk/backend.cpp" '
      '(shell/webview2 may not include shell/webkitgtk)']),
    # Allowed: system includes, comments, a folder whose name only begins like a forbidden one,
    # and the folders the rules leave open.
    ("core/ok.cpp", '#include <main/app.hpp>\n// #include "os/files.hpp"\n#include "osx/a.hpp"\n',
     []),
    ("commands/ok.cpp", '#include "os/files.hpp"\n#include "product/product.hpp"\n', []),
    ("shell/webkitgtk/ok.cpp", '#include "shell/bridge.hpp"\n#include "commands/commands.hpp"\n',
     []),
    ("main/ok.cpp", '#include "shell/webview2/backend.cpp"\n', []),
]


def write_tree(root, files):
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")


def run_checkdeps(root, rules=None):
    return subprocess.run([sys.executable, CHECKDEPS, "--rules", rules or RULES, root],
                          capture_output=True, text=True, timeout=60)


class CheckdepsTest(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.TemporaryDirectory()
        self.addCleanup(self.temp.cleanup)
        self.src = pathlib.Path(self.temp.name) / "src"
        write_tree(self.src, CLEAN_TREE)

    def test_clean_tree_passes(self):
        result = run_checkdeps(self.src)
        self.assertEqual((result.returncode, result.stdout), (0, ""), result.stderr)

    def test_each_planted_include(self):
        for name, text, expected in CASES:
            with self.subTest(file=name):
                path = self.src / name
                write_tree(self.src, {name: text})
                try:
                    result = run_checkdeps(self.src)
                finally:
                    path.unlink()
                self.assertEqual(result.stdout.splitlines(), expected, result.stderr)
                self.assertEqual(result.returncode, 1 if expected else 0, result.stderr)

    def test_all_violations_of_a_tree_in_file_order(self):
        planted = {name: text for name, text, expected in CASES if expected}
        write_tree(self.src, planted)
        result = run_checkdeps(self.src)
        expected = [line for name, text, lines in sorted(CASES) if lines for line in lines]
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout.splitlines(), expected)

    def test_wrong_rules_are_an_error(self):
        cases = [
            ("no colon", "core os\n"),
            ("no forbidden folder", "core:\n"),
            ("a path out of the tree", "core: ../os\n"),
            ("a folder that is not there", "gone: core\n"),
        ]
        for what, text in cases:
            with self.subTest(what=what):
                rules = pathlib.Path(self.temp.name) / "rules.txt"
                rules.write_text(text, encoding="utf-8")
                result = run_checkdeps(self.src, rules)
                self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
                self.assertEqual(result.stdout, "")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: checkdeps_test.py CHECKDEPS RULES")
    CHECKDEPS, RULES = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
