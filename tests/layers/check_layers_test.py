#!/usr/bin/env python3
"""The layer check on small trees built for each case: what it lets through and what it stops."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake", "check_layers.py")

TABLE = """\
ignore: build
include:
base:
service: base
service/registry: service base
top: *
"""

# A tree that keeps to TABLE; each case adds or replaces files.
TREE = {
    "include/api/types.h": "",
    "base/clock.h": '#include "api/types.h"\n',
    "base/clock.cpp": '#include "base/clock.h"\n#include "clock.h"\n#include <vector>\n',
    "service/service.h": '#include "base/clock.h"\n',
    "service/sub/part.cpp": '#include "service/service.h"\n#include "../service.h"\n',
    "service/registry.cpp": '#include "service/service.h"\n',
    "top/main.cpp": '#include "service/registry.h"\n#include "base/clock.h"\n',
    "service/registry.h": "",
    "build/generated.cpp": '#include "top/main.h"\n',
    "docs/notes.txt": "not a source",
    "base/third_party.cpp": '#include "not/in/the/tree.h"\n',
}

CASES = [
    # name, files changed, table, expected exit code, texts the output must carry
    ("the tree keeps to its layers", {}, TABLE, 0, ["every include keeps to the layers"]),
    ("an upward include", {"base/clock.cpp": '#include "service/service.h"\n'}, TABLE, 1,
     ["base/clock.cpp:1: base may not include service/service.h (service)"]),
    ("an upward include through a relative path", {"base/clock.cpp": '#include "../top/main.h"\n', "top/main.h": ""},
     TABLE, 1, ["base/clock.cpp:1: base may not include top/main.h (top)"]),
    ("a sideways include into a unit of its own", {"service/service.cpp": '#include "service/registry.h"\n'}, TABLE, 1,
     ["service/service.cpp:1: service may not include service/registry.h (service/registry)"]),
    ("an undeclared top-level folder", {"extra/thing.cpp": '#include "base/clock.h"\n'}, TABLE, 1,
     ["the module 'extra' is not declared", "layers.txt"]),
    ("an edge to an undeclared module", {}, TABLE + "other: nowhere\n", 1, ["nowhere, which is not declared"]),
    ("a module declared twice", {}, TABLE + "base: service\n", 1, ["base is declared twice"]),
]


def make_tree(root, changes, table):
    files = dict(TREE)
    files.update(changes)
    for path, text in files.items():
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(root, path), "w", encoding="utf-8") as f:
            f.write(text)
    with open(os.path.join(root, "layers.txt"), "w", encoding="utf-8") as f:
        f.write(table)


class CheckLayersTest(unittest.TestCase):
    def test_cases(self):
        for name, changes, table, code, texts in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                make_tree(root, changes, table)
                run = subprocess.run([sys.executable, CHECKER, "--root", root, "--table",
                                      os.path.join(root, "layers.txt")], capture_output=True, text=True)
                output = run.stdout + run.stderr
                self.assertEqual(run.returncode, code, output)
                for text in texts:
                    self.assertIn(text, output)


if __name__ == "__main__":
    unittest.main()
