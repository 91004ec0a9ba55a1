#!/usr/bin/env python3
"""Runs every GoogleTest program of a build once, whole, in one process.

ctest starts each test case in a process of its own, which hides a case that
only passes after a clean start (a pointer left on a button, a global left
set). This runs each program with all its cases, with the environment and
working folder ctest would give its cases, and fails when one program fails.

Usage: run_programs_whole.py [BUILD_DIR] [--jobs N]
"""

import argparse
import concurrent.futures
import json
import os
import re
import subprocess
import sys


def listing(build_dir):
    shown = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build_dir, check=True,
                           capture_output=True, text=True)
    return json.loads(shown.stdout)["tests"]


def set_up_fixtures(build_dir, tests):
    """Runs the tests that set up fixtures (the generated test media): the
    programs read what they make."""
    for test in tests:
        if any(prop["name"] == "FIXTURES_SETUP" for prop in test.get("properties", [])):
            done = subprocess.run(["ctest", "-R", "^%s$" % re.escape(test["name"])],
                                  cwd=build_dir, capture_output=True, text=True)
            if done.returncode != 0:
                print("fixture %s failed:\n%s" % (test["name"], done.stdout[-2000:]))
                return False
    return True


def programs(tests):
    found = {}
    for test in tests:
        command = test.get("command")
        if not command or not any(arg.startswith("--gtest_filter") for arg in command):
            continue
        entry = found.setdefault(command[0], {"env": {}, "cwd": os.path.dirname(command[0])})
        for prop in test.get("properties", []):
            if prop["name"] == "ENVIRONMENT":
                for item in prop["value"]:
                    key, _, value = item.partition("=")
                    entry["env"][key] = value
            elif prop["name"] == "ENVIRONMENT_MODIFICATION":
                for item in prop["value"]:
                    key, _, change = item.partition("=")
                    if change.startswith("set:"):
                        entry["env"][key] = change[4:]
            elif prop["name"] == "WORKING_DIRECTORY":
                entry["cwd"] = prop["value"]
    return found


def busy_factor():
    """How many runnable tasks each core has now (at least 1, at most 10),
    times FH_TEST_TIME_SCALE when a person set it: a program's time limit is
    a guard against a hang, not a measure of speed."""
    cores = len(os.sched_getaffinity(0)) or 1
    factor = min(10.0, max(1.0, os.getloadavg()[0] / cores))
    manual = os.environ.get("FH_TEST_TIME_SCALE", "")
    if manual.isdigit() and 1 <= int(manual) <= 100:
        factor *= int(manual)
    return factor


def run(program, entry):
    env = dict(os.environ)
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    env.update(entry["env"])
    try:
        done = subprocess.run([program], cwd=entry["cwd"], env=env, capture_output=True,
                              text=True, errors="replace", timeout=1200 * busy_factor())
    except subprocess.TimeoutExpired:
        return program, "timed out", ""
    if done.returncode == 0:
        return program, None, ""
    # A failure's line and the few that say what was expected and seen.
    output = (done.stdout + done.stderr).splitlines()
    shown = set()
    for at, line in enumerate(output):
        if "Failure" in line:
            shown.update(range(at, min(at + 4, len(output))))
        elif "FAILED" in line or "Sanitizer" in line or "runtime error:" in line:
            shown.add(at)
    lines = [output[at] for at in sorted(shown)]
    return program, "exit %d" % done.returncode, "\n".join(lines[-40:])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir", nargs="?", default="build")
    parser.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) // 2))
    args = parser.parse_args()
    tests = listing(args.build_dir)
    if not set_up_fixtures(args.build_dir, tests):
        return 1
    found = programs(tests)
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for program, problem, detail in pool.map(lambda item: run(*item), found.items()):
            if problem:
                failed += 1
                print("%s: %s\n%s" % (os.path.relpath(program, args.build_dir), problem, detail))
    print("test programs run whole: %d, failing: %d" % (len(found), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
