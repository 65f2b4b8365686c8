#!/usr/bin/env python3
"""Checks a source tree's quoted includes against include rules (tools/checkdeps/rules.txt).

Usage: checkdeps.py [--rules FILE] [SOURCE_ROOT]

SOURCE_ROOT defaults to the repository's src/, FILE to rules.txt beside this script. Each
violation is one line, "<root name>/<file>:<line>: includes "<path>" (<folder> may not include
<folder>)". Exit status: 0 when every include keeps the rules, 1 when one does not, 2 when the
rules or the arguments are wrong.
"""

import argparse
import pathlib
import posixpath
import re
import sys

SOURCE_SUFFIXES = {".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp", ".hxx", ".inl", ".ipp"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
FOLDER = re.compile(r"^[A-Za-z0-9_.-]+(/[A-Za-z0-9_.-]+)*$")


class RulesError(Exception):
    pass


def parse_rules(text, source):
    """[(folder, [forbidden folders...])] from the rules text; raises RulesError."""
    rules = []
    for number, line in enumerate(text.splitlines(), start=1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        folder, colon, rest = line.partition(":")
        folder = folder.strip()
        forbidden = rest.split()
        where = f"{source}:{number}"
        if not colon or not forbidden:
            raise RulesError(f"{where}: expected 'FOLDER: FOLDER...', got '{line}'")
        for name in [folder, *forbidden]:
            if not FOLDER.match(name) or ".." in name.split("/"):
                raise RulesError(f"{where}: '{name}' is no folder relative to the source root")
        rules.append((folder, forbidden))
    return rules


def within(path, folder):
    """Whether the '/'-separated path lies in folder."""
    return path == folder or path.startswith(folder + "/")


def resolve(root, relative, included):
    """The included file's path relative to root: beside the including file when it is there,
    else the path as written (relative to root)."""
    beside = posixpath.normpath(posixpath.join(posixpath.dirname(relative), included))
    if not beside.startswith("../") and (root / beside).is_file():
        return beside
    return posixpath.normpath(included)


def is_source(path):
    name = path.name[: -len(".in")] if path.name.endswith(".in") else path.name
    return pathlib.PurePath(name).suffix in SOURCE_SUFFIXES


def violations(root, rules):
    """Yields one message for each include that breaks a rule, in file and line order."""
    files = sorted(p for p in root.rglob("*") if p.is_file() and is_source(p))
    for path in files:
        relative = path.relative_to(root).as_posix()
        applying = [(folder, forbidden) for folder, forbidden in rules if within(relative, folder)]
        if not applying:
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for number, line in enumerate(text.splitlines(), start=1):
            match = INCLUDE.match(line)
            if not match:
                continue
            included = match.group(1)
            target = resolve(root, relative, included)
            for folder, forbidden in applying:
                for other in forbidden:
                    if within(target, other):
                        yield (f"{root.name}/{relative}:{number}: includes \"{included}\" "
                               f"({folder} may not include {other})")


def main(argv):
    here = pathlib.Path(__file__).resolve().parent
    parser = argparse.ArgumentParser(description="Checks includes against include rules.")
    parser.add_argument("--rules", type=pathlib.Path, default=here / "rules.txt")
    parser.add_argument("root", nargs="?", type=pathlib.Path, default=here.parent.parent / "src")
    args = parser.parse_args(argv)

    root = args.root.resolve()
    try:
        rules = parse_rules(args.rules.read_text(encoding="utf-8"), args.rules)
        if not root.is_dir():
            raise RulesError(f"{root}: no such folder")
        # A rule for a folder that is gone would pass unnoticed.
        for folder, _ in rules:
            if not (root / folder).is_dir():
                raise RulesError(f"{args.rules}: no folder {folder} in {root}")
    except (OSError, RulesError) as error:
        print(f"checkdeps: {error}", file=sys.stderr)
        return 2

    found = list(violations(root, rules))
    for message in found:
        print(message)
    if found:
        print(f"checkdeps: {len(found)} include(s) break the rules of {args.rules}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
