"""Fails when a test of the build folder has no time limit: CTest's default is ten million
seconds, so one hang would hold the whole run.

usage: every_test_has_a_time_limit.py CTEST BUILD_FOLDER"""
import json
import subprocess
import sys

ctest, folder = sys.argv[1:3]
listing = subprocess.run([ctest, "--test-dir", folder, "--show-only=json-v1"],
                         capture_output=True, text=True, check=True)
tests = json.loads(listing.stdout)["tests"]
# A test program that was not built stands as "NAME_NOT_BUILT", which fails on its own.
unlimited = [t["name"] for t in tests if not t["name"].endswith("_NOT_BUILT")
             and not any(p["name"] == "TIMEOUT" and p["value"] > 0 for p in t.get("properties", []))]
if unlimited:
    sys.exit("%d of %d tests have no time limit (TIMEOUT): %s" % (len(unlimited), len(tests), ", ".join(unlimited)))
print("all %d tests have a time limit" % len(tests))
