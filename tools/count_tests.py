#!/usr/bin/env python3
"""Adds up the cases of one build's test run and prints "PASSED FAILED".

    count_tests.py TESTS_JSON CTEST_JUNIT

TESTS_JSON is what `ctest --show-only=json-v1` says about the tests,
CTEST_JUNIT what `ctest --output-junit` wrote for the run; tools/run_tests.sh
makes both. A GoogleTest program (a test whose environment gives
GTEST_OUTPUT=xml:FILE) counts the cases in FILE; one that failed with no
failed case there (a crash, a time-out, a failure outside any case) counts
one failed case, and one with no FILE at all counts as one failed case even
when CTest saw it pass, since its cases were never counted. Any other test
counts as one case, passed or failed. A skipped test counts nothing.

When tools/second_run.py ran a program's failed cases again, its second
XML (test-results/second/NAME.xml beside the first) says which of them
passed the second time: those count as passed and are named on standard
error, one line each; the rest stay failed. A test CTest ran only as a
fixture of a second run (the leftovers check) counts one failure more if
it failed there.
"""

import os

import glob
import json
import sys
import xml.etree.ElementTree as ET


def note(text):
    print(f"count_tests: {text}", file=sys.stderr)


def verdicts(junit_path):
    """CTest's verdict on each test: "passed", "failed" or "skipped"."""
    found = {}
    try:
        root = ET.parse(junit_path).getroot()
    except (OSError, ET.ParseError) as error:
        note(f"no CTest results in {junit_path} ({error})")
        return found
    for case in root.iter("testcase"):
        status = case.get("status")
        skipped = case.find("skipped")
        reason = skipped.get("message", "") if skipped is not None else ""
        if status == "run":
            found[case.get("name")] = "passed"
        # CTest's own rule: a test that did not run was skipped on purpose
        # only when a SKIP_ property said so or it is disabled; otherwise
        # (no program, a failed fixture) it failed.
        elif status == "notrun" and (reason.startswith("SKIP_") or reason == "Disabled"):
            found[case.get("name")] = "skipped"
        else:
            found[case.get("name")] = "failed"
    return found


def gtest_file(test):
    """The XML file a GoogleTest program writes, as a path here, or None."""
    for prop in test.get("properties", []):
        if prop.get("name") != "ENVIRONMENT":
            continue
        for setting in prop.get("value", []):
            if setting.startswith("GTEST_OUTPUT=xml:"):
                path = setting[len("GTEST_OUTPUT=xml:"):]
                # Given to the program as a Windows path on Wine's Z: drive.
                return path[2:] if path[:2].upper() == "Z:" else path
    return None


def gtest_results(path):
    """{"Suite.Case": "passed" or "failed"} from GoogleTest's XML, or None
    without a whole file."""
    try:
        # Said to be UTF-8, but a case's parameter goes in as the program's
        # own bytes (the Windows code page's accented letters): those are
        # not what is counted, so they may turn into replacement marks.
        with open(path, "rb") as f:
            root = ET.fromstring(f.read().decode("utf-8", errors="replace"))
    except (OSError, ET.ParseError):
        return None
    found = {}
    for suite in root.iter("testsuite"):
        for case in suite.iter("testcase"):
            name = f"{suite.get('name')}.{case.get('name')}"
            if case.find("failure") is not None:
                found[name] = "failed"
            elif case.get("status") == "run" and case.get("result") == "completed":
                found[name] = "passed"
            # Skipped and disabled cases count neither way, as in
            # GoogleTest's own summary.
    return found


def second_file(xml):
    """Where tools/second_run.py put a program's second XML."""
    return os.path.join(os.path.dirname(xml), "second", os.path.basename(xml))


def gtest_cases(path):
    """(passed, failed, passed only the second time) of one program, or
    None without a whole first file."""
    first = gtest_results(path)
    if first is None:
        return None
    again = gtest_results(second_file(path)) or {}
    second_time = sorted(name for name, verdict in first.items()
                         if verdict == "failed" and again.get(name) == "passed")
    failed = sum(1 for verdict in first.values() if verdict == "failed") - len(second_time)
    passed = sum(1 for verdict in first.values() if verdict == "passed") + len(second_time)
    return passed, failed, second_time


def fixture_failures(build_dir, programs):
    """Failures of the tests a second run ran beside its program."""
    failed = 0
    for junit in glob.glob(os.path.join(build_dir, "ctest-junit-second-*.xml")):
        for name, verdict in verdicts(junit).items():
            if name not in programs and verdict == "failed":
                note(f"{name} failed in a second run ({junit})")
                failed += 1
    return failed


def main(tests_json, junit_path):
    try:
        with open(tests_json, encoding="utf-8") as f:
            tests = json.load(f)["tests"]
    except (OSError, ValueError, KeyError) as error:
        note(f"no list of tests in {tests_json} ({error})")
        return 0, 1
    ran = verdicts(junit_path)
    passed = failed = 0
    programs = set()
    for test in tests:
        name = test["name"]
        verdict = ran.get(name, "failed")
        if verdict == "skipped":
            continue
        xml = gtest_file(test)
        if xml is None:
            passed, failed = (passed + 1, failed) if verdict == "passed" else (passed, failed + 1)
            continue
        programs.add(name)
        cases = gtest_cases(xml)
        if cases is None:
            if verdict == "passed":
                note(f"{name} passed but wrote no results to {xml}")
            failed += 1
            continue
        ok, bad, second_time = cases
        for case in second_time:
            note(f"passed only the second time: {name} {case}")
        # A program that failed without a failed case crashed or ran out
        # of time; its cases that passed a second run do not clear that.
        if verdict == "failed" and bad == 0 and not second_time:
            bad = 1
        passed += ok
        failed += bad
    return passed, failed + fixture_failures(os.path.dirname(junit_path), programs)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    ok, bad = main(sys.argv[1], sys.argv[2])
    print(ok, bad)
