#!/usr/bin/env python3
"""Checks that every test of a build can be picked out by its name.

  check_test_names.py CTEST BUILD_FOLDER LABEL_PATTERN

- No CTest name carries a printed parameter ("# GetParam() = ..."), and no
  row of a parameterised test is named by its index alone (".../3"): each row
  has a label.
- No GoogleTest program prints a row as the bytes of its object (a row type
  without a printer): those bytes hold pointers and padding, so they change
  from one run to the next, and valgrind reports the padding as
  uninitialised.
- `ctest -R LABEL_PATTERN` finds at least one test, and only tests whose name
  ends in the label.
"""

import json
import re
import subprocess
import sys


def run(command):
    done = subprocess.run(command, capture_output=True, text=True, check=False)
    if done.returncode != 0:
        sys.exit(f"{' '.join(command)} exited with {done.returncode}:\n{done.stderr}")
    return done.stdout


def listed_names(ctest, build, *options):
    lines = run([ctest, "--test-dir", build, "-N", *options]).splitlines()
    return [m.group(1) for m in (re.match(r"\s*Test\s+#\d+: (.*)$", line) for line in lines) if m]


def gtest_programs(ctest, build):
    """Each GoogleTest program once, with the emulator that runs it, if any."""
    listing = json.loads(run([ctest, "--test-dir", build, "--show-only=json-v1"]))
    programs = []
    for test in listing["tests"]:
        command = test.get("command", [])
        flags = [i for i, part in enumerate(command) if part.startswith("--gtest_filter=")]
        if flags and command[: flags[0]] not in programs:
            programs.append(command[: flags[0]])
    return programs


def main():
    ctest, build, label_pattern = sys.argv[1:4]
    faults = []

    names = listed_names(ctest, build)
    if not names:
        faults.append(f"ctest -N lists no tests in {build}")
    for name in names:
        if "GetParam()" in name:
            faults.append(f"a printed parameter in the name: {name}")
        elif re.search(r"/\d+$", name) and "." in name.split("/")[1]:
            faults.append(f"a row named by its index: {name}")

    programs = gtest_programs(ctest, build)
    if not programs:
        faults.append("no GoogleTest program found in the tests' commands")
    for program in programs:
        for line in run([*program, "--gtest_list_tests"]).splitlines():
            if "-byte object <" in line:
                faults.append(f"{program[-1]} prints a row as bytes: {line.strip()}")

    found = listed_names(ctest, build, "-R", label_pattern)
    label = label_pattern.rstrip("$").split("/")[-1]
    if not found:
        faults.append(f"ctest -R '{label_pattern}' finds no test")
    faults += [f"ctest -R '{label_pattern}' finds {name}" for name in found
               if not name.endswith("/" + label)]

    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"{len(names)} tests from {len(programs)} GoogleTest programs; "
          f"ctest -R '{label_pattern}' finds {len(found)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
