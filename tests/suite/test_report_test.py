"""scripts/test_report.py on a small CTest project of its own: each test that did not pass
is named with how it ended, followed by the lines of its output that say why; a test that
passed is not named.

usage: test_report_test.py CMAKE CTEST GENERATOR MAKE_PROGRAM TEST_REPORT
       test_report_test.py --play ROLE    (the fixture's tests run this)"""
import os
import re
import subprocess
import sys
import tempfile

# What each test of the fixture prints, and its exit code.
ROLES = {
    "passes": (["[ RUN      ] Fine.Test", "[       OK ] Fine.Test (0 ms)"], 0),
    "gtest": (["[ RUN      ] Reader.Sector", "/src/reader_test.cpp:12: Failure",
               "Expected equality of these values:", "  sector.size()", "    Which is: 4096", "  512",
               "[  FAILED  ] Reader.Sector (1 ms)", "[  FAILED  ] 1 test, listed below:"], 1),
    "sanitizer": (["[ RUN      ] Writer.Blocks", "=================================================================",
                   "==42==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000010",
                   "    #0 0x55d0 in pack /src/writer.cpp:30", "    #1 0x55d1 in main /src/main.cpp:9", "",
                   "SUMMARY: AddressSanitizer: heap-use-after-free /src/writer.cpp:30 in pack"], 1),
    "script": (["step %d" % n for n in range(1, 41)] + ["AssertionError: the window drew no frame"], 1),
    "hangs": (["waiting for the first frame"], None),
}

FIXTURE = """cmake_minimum_required(VERSION 3.25)
project(report_fixture NONE)
enable_testing()
set(PLAY "{python}" "{script}" --play)
add_test(NAME Fine.Test COMMAND ${{PLAY}} passes)
add_test(NAME Reader.Sector COMMAND ${{PLAY}} gtest)
add_test(NAME "Styles/Sector.Packs/0  # GetParam() = (z6, 4096)" COMMAND ${{PLAY}} gtest)
add_test(NAME Writer.Blocks COMMAND ${{PLAY}} sanitizer)
add_test(NAME window_e2e_decline COMMAND ${{PLAY}} script)
add_test(NAME window_shell_at_rest COMMAND ${{PLAY}} hangs)
add_test(NAME missing_NOT_BUILT COMMAND /no/such/test/program)
set_tests_properties(window_shell_at_rest PROPERTIES TIMEOUT 2)
"""

GTEST_REASONS = """   /src/reader_test.cpp:12: Failure
   Expected equality of these values:
     sector.size()
       Which is: 4096
     512"""

EXPECTED = """
== FAILED {build}: Reader.Sector (Failed after T s)
{gtest}

== FAILED {build}: Styles/Sector.Packs/0  # GetParam() = (z6, 4096) (Failed after T s)
{gtest}

== FAILED {build}: Writer.Blocks (Failed after T s)
   ==42==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000010
       #0 0x55d0 in pack /src/writer.cpp:30
       #1 0x55d1 in main /src/main.cpp:9
   SUMMARY: AddressSanitizer: heap-use-after-free /src/writer.cpp:30 in pack

== FAILED {build}: window_e2e_decline (Failed after T s)
{tail}
   AssertionError: the window drew no frame

== FAILED {build}: window_shell_at_rest (Timeout after T s)
   waiting for the first frame

== FAILED {build}: missing_NOT_BUILT (Not Run after T s)
   Unable to find executable: /no/such/test/program
   (every output of {build} is in {build}/ctest.log)
"""


def play(role):
    lines, code = ROLES[role]
    print("\n".join(lines), flush=True)
    if code is None:
        import time
        time.sleep(600)  # until CTest stops it at its time limit
    sys.exit(code)


def main():
    cmake, ctest, generator, make_program, report = sys.argv[1:6]
    with tempfile.TemporaryDirectory(prefix="gf-report-") as work:
        source, build = os.path.join(work, "fixture"), os.path.join(work, "build")
        os.mkdir(source)
        with open(os.path.join(source, "CMakeLists.txt"), "w") as f:
            f.write(FIXTURE.format(python=sys.executable, script=os.path.abspath(__file__)))
        subprocess.run([cmake, "-S", source, "-B", build, "-G", generator, "-DCMAKE_MAKE_PROGRAM=" + make_program],
                       check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(build, "ctest.log"), "w") as log:
            ran = subprocess.run([ctest, "--test-dir", build, "-j4", "--output-on-failure", "--output-junit",
                                  "junit.xml"], stdout=log, stderr=subprocess.STDOUT)
        if ran.returncode == 0:
            sys.exit("FAIL: the fixture's tests passed; the report has nothing to say")
        # The report asks the CTest on PATH for the time limits, as it does under scripts/test.sh.
        env = dict(os.environ, PATH=os.path.dirname(ctest) + os.pathsep + os.environ.get("PATH", ""))
        done = subprocess.run([sys.executable, report, build, os.path.join(work, "no-such-folder")],
                              capture_output=True, text=True, env=env)
    got = re.sub(r" after \d+\.\d\d s\)", " after T s)", done.stdout)
    tail = "\n".join("   step %d" % n for n in range(12, 41))
    expected = EXPECTED.format(build=build, gtest=GTEST_REASONS, tail=tail)
    if got != expected or done.returncode != 1:
        print("--- expected ---\n%s--- got (exit %d) ---\n%s%s" % (expected, done.returncode, done.stdout, done.stderr))
        sys.exit("FAIL: the report differs")
    print("the report names each of the 6 failures with its reasons")


if __name__ == "__main__":
    if sys.argv[1:2] == ["--play"]:
        play(sys.argv[2])
    else:
        main()
