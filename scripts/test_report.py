#!/usr/bin/env python3
"""Prints, for each failed test of the given build folders, its name, how it ended and the
lines of its output that say why. Reads junit.xml, which scripts/test.sh has CTest leave in
each folder (every test's name, status, time and output), and the tests' time limits from
CTest's listing of the folder.

usage: test_report.py FOLDER..."""
import json
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

MAX_LINES = 60      # of one test's reasons
MAX_WIDTH = 240     # of one printed line
TAIL = 30           # lines kept from an output in which nothing stands out

# How CTest's JUnit file says a test ended, in the words of its own summary. A failure is all
# it says of a test that CTest stopped at its time limit; the limit tells those apart.
ENDED = {"fail": "Failed", "notrun": "Not Run", "disabled": "Not Run (Disabled)"}

# A GoogleTest assertion: "file:line: Failure" up to the next "[ ... ]" line.
GTEST_FAILURE = re.compile(r"(: Failure$|^unknown file: Failure|^C\+\+ exception)")
GTEST_STATUS = re.compile(r"^\[ +[A-Z]+ +\]")
# A sanitizer's report: its first line, the first frames under it and its summary.
SANITIZER = re.compile(r"(==\d+==ERROR:|WARNING: ThreadSanitizer|runtime error:|^SUMMARY: )")
FRAME = re.compile(r"^\s+#\d+ ")


def time_limits(folder):
    """name -> time limit (TIMEOUT, seconds) of each test of the folder; none when CTest
    cannot list them."""
    try:
        listing = subprocess.run(["ctest", "--test-dir", folder, "--show-only=json-v1"], capture_output=True,
                                 text=True, check=True)
        tests = json.loads(listing.stdout)["tests"]
    except (OSError, subprocess.CalledProcessError, ValueError, KeyError):
        return {}
    return {t["name"]: p["value"] for t in tests for p in t.get("properties", []) if p["name"] == "TIMEOUT"}


def failed_tests(folder):
    """(name, how it ended, output) of every test of the folder's JUnit file that did not
    pass, in the file's order; none when there is no readable file."""
    try:
        root = ET.parse(os.path.join(folder, "junit.xml")).getroot()
    except (OSError, ET.ParseError):
        return []
    failed, limits = [], None
    for case in root.iter("testcase"):
        status = case.get("status", "")
        if status == "run":
            continue
        name, secs = case.get("name"), float(case.get("time") or 0)
        ended = ENDED.get(status, status)
        if status == "fail":
            limits = time_limits(folder) if limits is None else limits
            if name in limits and secs >= limits[name]:
                ended = "Timeout"
        out = case.find("system-out")
        failed.append((name, "%s after %.2f s" % (ended, secs), out.text if out is not None and out.text else ""))
    return failed


def reasons(output):
    """The lines of a test's output that say why it failed."""
    lines = output.splitlines()
    picked = []
    i = 0
    while i < len(lines):
        line = lines[i]
        if GTEST_FAILURE.search(line):
            picked.append(line)
            i += 1
            while i < len(lines) and not GTEST_STATUS.match(lines[i]):
                picked.append(lines[i])
                i += 1
            continue
        if SANITIZER.search(line):
            picked.append(line)
            frames = 0
            i += 1
            while i < len(lines) and frames < 8 and (FRAME.match(lines[i]) or not lines[i].strip()):
                if lines[i].strip():
                    picked.append(lines[i])
                    frames += 1
                i += 1
            continue
        i += 1
    if not lines:
        return ["(no output)"]
    if not picked:
        # Not GoogleTest (a Python driver, a script): its last lines are its verdict and the
        # logs it prints on failure.
        picked = [l for l in lines if l.strip()][-TAIL:]
    if len(picked) > MAX_LINES:
        picked = picked[:MAX_LINES] + ["... (%d more lines)" % (len(picked) - MAX_LINES)]
    return [l if len(l) <= MAX_WIDTH else l[:MAX_WIDTH] + " ..." for l in picked]


def main(folders):
    failed = 0
    for folder in folders:
        tests = failed_tests(folder)
        if not tests:
            continue
        for name, how, output in tests:
            failed += 1
            print("\n== FAILED %s: %s (%s)" % (folder, name, how))
            for line in reasons(output):
                print("   " + line)
        print("   (every output of %s is in %s)" % (folder, os.path.join(folder, "ctest.log")))
    return failed


if __name__ == "__main__":
    sys.exit(1 if main(sys.argv[1:]) else 0)
