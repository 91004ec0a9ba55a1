#!/usr/bin/env python3
"""Checks that every #include "..." points down the floors of the tree.

Usage: check_layers.py [--root DIR]     check a tree (default: this repository)
       check_layers.py --self-test      check that a bad arrow is caught

Outside the engine (and its tests), only the engine's front headers may be
included: what lies behind them may change without touching its users.

Exit status 0 when every include is allowed, 1 with one line per offending
include (file:line: from -> to "path") otherwise.
"""

import argparse
import os
import re
import sys
import tempfile

# The floors: each folder and the folders it may include directly. What a
# floor may include, its users may include too (the table is closed over
# itself), and every folder may include itself. Cycles are allowed where
# written: the folders on a cycle form one floor.
TOP_FLOORS = {
    "platform": [],
    "extlibs": ["platform"],
    # The audio-effect stand-in is an ordinary linked library of the engine.
    "engine": ["extlibs"],
    # base/system/crash_catcher_loader.h names the crash catcher's interface.
    "base": ["platform", "extlibs"],
    "kit": ["base"],
    "webengine": ["platform"],
    "uiext": ["kit", "webengine"],
    "resources": [],
    "app": ["engine", "base"],
    "online": ["app"],
    "mainui": ["uiext", "online"],
    # The updater's window starts behind the kit's display guards.
    "programs": ["online", "kit"],
    "program": ["mainui"],
    # The add-files benchmark drives the real window with the journey driver.
    "bench": ["tools"],
    "tests": ["program", "programs"],
    "tools": ["tests", "program"],
}

# The kit's own layers, by sub-folder of kit/.
KIT_FLOORS = {
    "cmake": [],
    "core": [],
    "msg": ["core"],
    "res": ["core"],
    # app, wnd, layout, gfx and skin use each other: the application makes
    # windows and skins by name, windows find skins, styles and fonts through
    # it and own their layouts. One floor.
    "app": ["msg", "res", "wnd"],
    "wnd": ["app", "layout", "gfx", "skin"],
    "layout": ["wnd"],
    "gfx": ["app"],
    "skin": ["wnd"],
    "host": ["wnd"],
    "ctrl": ["host"],
    "panel": ["wnd"],
    "svc": ["ctrl"],
    "edit": ["svc"],
    "list": ["panel", "ctrl"],
    "combo": ["panel", "ctrl"],
    "menu": ["ctrl"],
    "qt": ["svc"],
    "registry": ["edit", "list", "combo", "menu", "svc"],
}

# The engine's front headers, the only ones included from outside engine/.
# The tests reach behind the front: they test the internals.
ENGINE_FRONT = ("engine/task_runner.h", "engine/media_info.h")
ENGINE_INSIDERS = ("engine", "tests")

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
# Folders with their own include roots (tests add tests/ to the path).
EXTRA_ROOTS = {"tests": ["tests"], "tools": ["tests"]}


def closure(table):
    """Every folder with everything it may reach through its floors."""
    reach = {}
    for name in table:
        seen, todo = {name}, list(table[name])
        while todo:
            floor = todo.pop()
            if floor not in seen:
                seen.add(floor)
                todo.extend(table.get(floor, []))
        reach[name] = seen
    return reach


TOP_REACH = closure(TOP_FLOORS)
KIT_REACH = closure(KIT_FLOORS)


def unit_of(path):
    """("kit", "ctrl") for kit/ctrl/x.h, ("app", None) for app/rows/x.h."""
    parts = path.split("/")
    if parts[0] == "kit" and len(parts) > 2:
        return parts[0], parts[1]
    return parts[0], None


def resolve(root, source, included):
    """The repository path an include names, or None."""
    first = included.split("/")[0]
    if first in TOP_FLOORS and "/" in included:
        return included
    top = source.split("/")[0]
    bases = [os.path.dirname(source)] + EXTRA_ROOTS.get(top, [])
    for base in bases:
        candidate = os.path.normpath(os.path.join(base, included))
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def arrow_allowed(source, target):
    src_top, src_kit = unit_of(source)
    dst_top, dst_kit = unit_of(target)
    if dst_top not in TOP_REACH.get(src_top, {src_top}):
        return False
    if src_top == "kit" and dst_top == "kit" and src_kit and dst_kit:
        return dst_kit in KIT_REACH.get(src_kit, {src_kit})
    return True


def behind_engine_front(source, target):
    """True for an include of an engine-internal header from outside."""
    if unit_of(target)[0] != "engine" or unit_of(source)[0] in ENGINE_INSIDERS:
        return False
    return target not in ENGINE_FRONT


def source_files(root):
    for top in sorted(TOP_FLOORS):
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(d for d in dirs if not d.startswith("."))
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def check(root):
    """Lines describing every include that breaks the floors."""
    problems = []
    for source in source_files(root):
        with open(os.path.join(root, source), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                included = match.group(1)
                target = resolve(root, source, included)
                if target is None:
                    problems.append(f'{source}:{number}: cannot find "{included}"')
                elif not arrow_allowed(source, target):
                    src = "/".join(p for p in unit_of(source) if p)
                    dst = "/".join(p for p in unit_of(target) if p)
                    problems.append(f'{source}:{number}: {src} -> {dst} "{included}"')
                elif behind_engine_front(source, target):
                    problems.append(f'{source}:{number}: behind the engine\'s front "{included}"')
    return problems


def self_test():
    """A tree with bad arrows and good ones: exactly the bad are named."""
    files = {
        "platform/p.h": "",
        "base/b.h": '#include "platform/p.h"\n',
        "app/a.h": '#include "base/b.h"\n#include "platform/p.h"\n#include "mainui/m.h"\n',
        "mainui/m.h": '#include "app/a.h"\n#include "kit/ctrl/c.h"\n',
        "kit/ctrl/c.h": '#include "kit/wnd/w.h"\n#include "kit/registry/r.h"\n',
        "kit/wnd/w.h": '#include "kit/app/k.h"\n#include "base/b.h"\n',
        "kit/app/k.h": '#include "kit/wnd/w.h"\n',
        "kit/registry/r.h": '#include "kit/ctrl/c.h"\n#include "local.h"\n',
        "kit/registry/local.h": "",
        "extlibs/x.h": '#include "platform/p.h"\n',
        "engine/task_runner.h": '#include "engine/pipeline/runner.h"\n#include "extlibs/x.h"\n',
        "engine/media_info.h": "",
        "engine/pipeline/runner.h": '#include "../media_info.h"\n',
        "app/e.cpp": '#include "engine/task_runner.h"\n#include "engine/media_info.h"\n'
        '#include "engine/pipeline/runner.h"\n',
        "mainui/e.h": '#include "engine/pipeline/runner.h"\n',
        "tests/engine/runner_test.cpp": '#include "engine/pipeline/runner.h"\n',
    }
    expected = [
        'app/a.h:3: app -> mainui "mainui/m.h"',
        'app/e.cpp:3: behind the engine\'s front "engine/pipeline/runner.h"',
        'kit/ctrl/c.h:2: kit/ctrl -> kit/registry "kit/registry/r.h"',
        'mainui/e.h:1: behind the engine\'s front "engine/pipeline/runner.h"',
    ]
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        found = check(root)
    if found != expected:
        print("self-test failed; expected:", *expected, "found:", *found, sep="\n  ")
        return 1
    print("self-test passed: the bad arrows were caught")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()
    if args.self_test:
        return self_test()
    problems = check(args.root)
    for line in problems:
        print(line)
    if problems:
        print(f"{len(problems)} include(s) break the floors (table in scripts/check_layers.py)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
