#!/usr/bin/env python3
"""Runs once more the GoogleTest cases that failed in one build's test run.

    second_run.py PRESET BUILD_DIR

Wine under load now and then loses a child process or a moment's race
that no machine of a user would see twice in a row. A case that failed is
run a second time, alone with the others that failed in its program, so
that such a hiccup does not hide the rest of the run; a case that fails
again is a failure, and one that passes only the second time is named in
the summary (tools/count_tests.py), never silently counted as passed.

The first run's XML of such a program is kept as
BUILD_DIR/test-results/first/NAME.xml, the second run's as
BUILD_DIR/test-results/second/NAME.xml; CTest's verdicts of the second run
go to BUILD_DIR/ctest-junit-second.xml. Prints what it ran and the second
run's CTest output. Ends 0 when it had nothing to run or ran it, 2 when it
could not run.
"""

import json
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import count_tests  # noqa: E402  (beside this file)


def failed_programs(tests_json):
    """{program name: [failed case, ...]} of GoogleTest programs."""
    with open(tests_json, encoding="utf-8") as f:
        tests = json.load(f)["tests"]
    found = {}
    for test in tests:
        xml = count_tests.gtest_file(test)
        if xml is None:
            continue
        cases = count_tests.gtest_results(xml)
        if cases is None:
            continue
        failed = [name for name, verdict in cases.items() if verdict == "failed"]
        if failed:
            found[test["name"]] = (xml, failed)
    return found


def main(preset, build_dir):
    results = os.path.join(build_dir, "test-results")
    programs = failed_programs(os.path.join(build_dir, "ctest-tests.json"))
    if not programs:
        return 0
    first = os.path.join(results, "first")
    second = os.path.join(results, "second")
    os.makedirs(first, exist_ok=True)
    os.makedirs(second, exist_ok=True)
    for name, (xml, failed) in programs.items():
        print(f"second run of {name}: {':'.join(failed)}", flush=True)
        shutil.move(xml, os.path.join(first, os.path.basename(xml)))
        env = dict(os.environ, GTEST_FILTER=":".join(failed))
        subprocess.run(
            ["ctest", "--preset", preset, "-R", f"^{name}$", "--output-on-failure",
             "--output-junit", os.path.join(build_dir, f"ctest-junit-second-{name}.xml")],
            env=env, check=False)
        # The second run's file goes aside and the first comes back, so
        # that each run's file says what that run did.
        if os.path.exists(xml):
            shutil.move(xml, os.path.join(second, os.path.basename(xml)))
        shutil.move(os.path.join(first, os.path.basename(xml)), xml)
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    try:
        sys.exit(main(sys.argv[1], sys.argv[2]))
    except (OSError, ValueError, KeyError) as error:
        print(f"second_run: {error}", file=sys.stderr)
        sys.exit(2)
