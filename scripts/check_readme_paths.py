#!/usr/bin/env python3
"""Checks that the files and folders a README names in backticks exist.

Usage: check_readme_paths.py [--root DIR]    check a tree (default: this repository)
       check_readme_paths.py --self-test     check that a stale name is caught

A backticked name counts as a path of the tree when it is a source file name
(`foo.h`, `run.sh`) or a path whose first folder is one of the tree's
(`intake/folder_walk.h`, `scripts/`). Runtime names (`account.json`, a data
folder's `update/`, `PREFIX/share`) are not the tree's and are passed over.
A bare file name may live anywhere below the README's folder; a path is taken
from the README's folder, then from the root; a built program (`bench/batch_run`)
counts when its source does. Exit status 0 when every name is found, 1 with one
line per stale name (readme:line: name) otherwise.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

SOURCE_ENDINGS = (".h", ".cpp", ".py", ".sh", ".cmake", ".md")
TOKEN = re.compile(r"`([A-Za-z0-9_.\-/]+)`")


def tree_files(root):
    try:
        out = subprocess.check_output(["git", "-C", root, "ls-files"], text=True,
                                      stderr=subprocess.DEVNULL)
        return [f for f in out.split("\n") if f]
    except (subprocess.CalledProcessError, FileNotFoundError):
        found = []
        for top, _, names in os.walk(root):
            found += [os.path.relpath(os.path.join(top, n), root) for n in names]
        return found


class Tree:
    def __init__(self, files):
        self.files = set(files)
        self.dirs = set()
        for f in files:
            d = os.path.dirname(f)
            while d:
                self.dirs.add(d)
                d = os.path.dirname(d)

    def has(self, path):
        path = os.path.normpath(path)
        return any(p in self.files or p in self.dirs
                   for p in (path, path + ".cpp", path + ".h"))

    def below(self, folder):
        prefix = folder + "/" if folder else ""
        return [p for p in self.files | self.dirs if p.startswith(prefix)]


def stale_names(tree, readme, text):
    home = os.path.dirname(readme)
    below = tree.below(home)
    for number, line in enumerate(text.splitlines(), 1):
        for name in TOKEN.findall(line):
            path = name.rstrip("/")
            if name.startswith("/"):
                continue
            if "/" in path:
                first = path.split("/")[0]
                if not (tree.has(first) or tree.has(os.path.join(home, first))):
                    continue
                found = tree.has(os.path.join(home, path)) or tree.has(path) or any(
                    p.endswith("/" + path) for p in below)
            elif path.endswith(SOURCE_ENDINGS):
                found = any(os.path.basename(p) == path for p in below)
            else:
                continue
            if not found:
                yield f"{readme}:{number}: {name}"


def check(root):
    files = tree_files(root)
    tree = Tree(files)
    problems = []
    for readme in sorted(f for f in files if os.path.basename(f) == "README.md"):
        with open(os.path.join(root, readme), encoding="utf-8") as f:
            problems += stale_names(tree, readme, f.read())
    return problems


def self_test():
    with tempfile.TemporaryDirectory() as root:
        for path, text in {
            "README.md": "`app/` and `app/jobs/run.h`, `bench/driver`, `PREFIX/share`, `/usr/bin/time`\n",
            "app/README.md": "`jobs/run.h`, `run.h`, `gone.h`, `jobs/gone.h`, `update/`\n",
            "app/jobs/run.h": "",
            "bench/driver.cpp": "",
        }.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        got = check(root)
        want = ["app/README.md:1: gone.h", "app/README.md:1: jobs/gone.h"]
        if got != want:
            print(f"self-test: expected {want}, got {got}")
            return 1
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=os.path.join(os.path.dirname(__file__), ".."))
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()
    if args.self_test:
        return self_test()
    problems = check(os.path.abspath(args.root))
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
