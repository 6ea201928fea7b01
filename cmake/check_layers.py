#!/usr/bin/env python3
"""Fails when a source file includes a module its own module may not use.

The modules and the modules each may use are declared once, in layers.txt next to this
script. A file belongs to the module with the longest declared path that contains it; a
quoted include is resolved the way the compiler finds it (the including file's folder, then
the source root, then include/). Includes of files outside the tree are not checked.
"""
import argparse
import os
import re
import sys

PUBLIC_HEADERS = "include"  # every module may use the public interfaces
SOURCE_ENDINGS = (".h", ".hpp", ".c", ".cc", ".cpp", ".inl")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


class TableError(Exception):
    pass


def read_table(path):
    """module -> set of modules it may use ('*' for any), and the folders left unchecked."""
    allowed, ignored = {}, []
    with open(path, encoding="utf-8") as table:
        for number, raw in enumerate(table, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            name, colon, uses = line.partition(":")
            name = name.strip().rstrip("/")
            if not colon or not name:
                raise TableError(f"{path}:{number}: expected '<module>: <modules it may use>'")
            if name == "ignore":
                ignored.extend(uses.split())
                continue
            if name in allowed:
                raise TableError(f"{path}:{number}: {name} is declared twice")
            allowed[name] = {u.rstrip("/") for u in uses.split()}
    for name, uses in allowed.items():
        for used in uses - {"*"}:
            if used not in allowed:
                raise TableError(f"{path}: {name} may use {used}, which is not declared")
    return allowed, ignored


def module_of(relative, modules):
    """The longest declared module path that contains relative, or None."""
    best = None
    for module in modules:
        if relative == module or relative.startswith(module + "/") or \
                os.path.splitext(relative)[0] == module:
            if best is None or len(module) > len(best):
                best = module
    return best


def resolve(root, including, target):
    """The including tree path of a quoted include, or None when it is not in the tree."""
    candidates = (os.path.join(os.path.dirname(including), target), target, os.path.join("include", target))
    for candidate in candidates:
        candidate = os.path.normpath(candidate)
        if not candidate.startswith("..") and os.path.isfile(os.path.join(root, candidate)):
            return candidate.replace(os.sep, "/")
    return None


def source_files(root, ignored):
    for folder, subfolders, files in os.walk(root):
        relative_folder = os.path.relpath(folder, root)
        subfolders[:] = sorted(
            d for d in subfolders
            if not d.startswith(".") and not any(
                re.fullmatch(pattern.replace("*", ".*"), os.path.normpath(os.path.join(relative_folder, d)))
                for pattern in ignored))
        for name in sorted(files):
            if name.endswith(SOURCE_ENDINGS):
                yield os.path.normpath(os.path.join(relative_folder, name)).replace(os.sep, "/")


def check(root, table_path):
    """The list of problems, empty when every include keeps to the table."""
    try:
        allowed, ignored = read_table(table_path)
    except (OSError, TableError) as error:
        return [str(error)]
    problems = []
    undeclared = set()
    table_name = os.path.relpath(table_path, root) if table_path.startswith(root) else table_path
    for path in source_files(root, ignored):
        module = module_of(path, allowed)
        if module is None:
            top = path.split("/", 1)[0]
            if top not in undeclared:
                undeclared.add(top)
                problems.append(f"{path}: the module '{top}' is not declared; add a line '{top}: <modules it may "
                                f"use>' to {table_name}")
            continue
        uses = allowed[module]
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = resolve(root, path, match.group(1))
                if target is None:
                    continue
                used = module_of(target, allowed)
                if used is None or used in (module, PUBLIC_HEADERS) or "*" in uses or used in uses:
                    continue
                problems.append(f"{path}:{number}: {module} may not include {target} ({used}); "
                                f"declare the edge in {table_name} if {module} is meant to build on {used}")
    return problems


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.dirname(here), help="the source tree")
    parser.add_argument("--table", default=os.path.join(here, "layers.txt"), help="the layer table")
    args = parser.parse_args()
    problems = check(os.path.abspath(args.root), os.path.abspath(args.table))
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        print(f"layer check: {len(problems)} problem(s)", file=sys.stderr)
        return 1
    print("layer check: every include keeps to the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
