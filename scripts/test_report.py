#!/usr/bin/env python3
"""Prints, for each failed test of the given build folders, its name, how it ended and the
lines of its output that say why. Reads what scripts/test.sh has CTest leave in a folder:
ctest.log (how each test ended) and junit.xml (each test's output).

usage: test_report.py FOLDER..."""
import os
import re
import sys
import xml.etree.ElementTree as ET

MAX_LINES = 60      # of one test's reasons
MAX_WIDTH = 240     # of one printed line
TAIL = 30           # lines kept from an output in which nothing stands out

# CTest's line for a test that ended: "12/40 Test #7: NAME ....   Passed    0.10 sec", the
# status after the dots being "***Failed", "***Timeout", "***Exception: SegFault",
# "Subprocess aborted***Exception:", "Not Run", ... A parameterised test's name is followed
# by "(# GetParam() = ...)", which may hold dots and spaces of its own.
STATUS = re.compile(r"^\s*\d+/\d+ Test\s+#\d+: (?P<name>\S+)(?P<rest>.*?)\s+(?P<secs>[\d.]+) sec$")
PADDING = re.compile(r" \.+ *| {2,}")


# A GoogleTest assertion: "file:line: Failure" up to the next "[ ... ]" line.
GTEST_FAILURE = re.compile(r"(: Failure$|^unknown file: Failure|^C\+\+ exception)")
GTEST_STATUS = re.compile(r"^\[ +[A-Z]+ +\]")
# A sanitizer's report: its first line, the first frames under it and its summary.
SANITIZER = re.compile(r"(==\d+==ERROR:|WARNING: ThreadSanitizer|runtime error:|^SUMMARY: )")
FRAME = re.compile(r"^\s+#\d+ ")


def ctest_statuses(folder):
    """name -> how it ended, for every test that did not pass."""
    statuses = {}
    log = os.path.join(folder, "ctest.log")
    if not os.path.exists(log):
        return statuses
    with open(log, errors="replace") as f:
        for line in f:
            m = STATUS.match(line.rstrip("\n"))
            if not m:
                continue
            how = PADDING.split(m["rest"])[-1].strip()
            if how != "Passed":
                statuses[m["name"]] = "%s after %s s" % (how.strip("* "), m["secs"])
    return statuses


def outputs(folder):
    """name -> output, from the JUnit file CTest wrote."""
    path = os.path.join(folder, "junit.xml")
    found = {}
    try:
        root = ET.parse(path).getroot()
    except (OSError, ET.ParseError):
        return found
    for case in root.iter("testcase"):
        out = case.find("system-out")
        found[case.get("name")] = out.text if out is not None and out.text else ""
    return found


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
        statuses = ctest_statuses(folder)
        if not statuses:
            continue
        texts = outputs(folder)
        for name, how in statuses.items():
            failed += 1
            print("\n== FAILED %s: %s (%s)" % (folder, name, how))
            for line in reasons(texts.get(name, "")):
                print("   " + line)
        print("   (every output of %s is in %s)" % (folder, os.path.join(folder, "ctest.log")))
    return failed


if __name__ == "__main__":
    sys.exit(1 if main(sys.argv[1:]) else 0)
