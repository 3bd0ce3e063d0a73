#!/usr/bin/env python3
"""A file that the program embeds, edited after a build, is in the program that the
next build makes.

Builds glimmerfen-launcher from a copy of the source tree, in a folder of its own, as a
unity build (as every build of the project), with a small data folder in the copy's
data/. Each embedded file is assembled into the program as it is (.incbin), the gzip
member of the game files compressed as it lies on disk, so each file's bytes appear
whole in the executable. The test checks that they do, then edits one embedded file at
a time (each translation table, each picture, a recipe, the gzip member), rebuilds, and
checks that the program carries the new bytes. The real source tree is never written.

    program_rebuild_test.py --source DIR --cmake CMAKE --ninja NINJA --jobs N --cc CC
                            --cxx CXX [--linker-flags FLAGS]
"""
import argparse
import gzip
import os
import shutil
import subprocess
import sys
import tempfile
import time

TARGET = "glimmerfen-launcher"
# Same length, other bytes: the index table, which states each file's offset and size
# and is written into the generated source, stays the same, so only the build's
# dependency on the member itself can rebuild what carries it.
BLOB_FIRST = b"first embedded game file 0123456789\n"
BLOB_EDITED = b"other embedded game file 9876543210\n"

failures = []


def expect(condition, message):
    """Records and prints a fault and lets the test go on."""
    if not condition:
        failures.append(message)
        print("FAIL:", message)
    return condition


def run(args, cwd=None):
    """Runs a step of the build; its output, or the end of the test when it fails."""
    started = time.monotonic()
    done = subprocess.run(args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    seconds = time.monotonic() - started
    if done.returncode != 0:
        print(done.stdout)
        sys.exit("FAIL: %s exited with %d" % (" ".join(args), done.returncode))
    return done.stdout, seconds


def edit_translation(text):
    edited = text.replace(b'= "', b'= "Edited ', 1)
    assert edited != text, "no quoted value in the table"
    return edited


def edit_picture(data):
    # Bytes after the last chunk of a PNG are ignored by its readers.
    return data + b"\0edited picture"


def edit_recipe(text):
    return text + b"# edited recipe line\n"


def edit_blob(_):
    return gzip.compress(BLOB_EDITED, mtime=0)


EDITS = [
    ("assets/i18n/en.toml", edit_translation),
    ("assets/i18n/pt-BR.toml", edit_translation),
    ("assets/images/background.png", edit_picture),
    ("assets/images/logo_gf.png", edit_picture),
    ("data/recipes/sound.tsv", edit_recipe),
    ("data/internal/internal_blob.gz", edit_blob),
]


def copy_tree(source, copy):
    """The source tree without its build folders, history and data folder."""
    def ignored(folder, names):
        if os.path.samefile(folder, source):
            return [n for n in names if n.startswith("build") or n in (".git", ".cache", "data")]
        return []
    shutil.copytree(source, copy, ignore=ignored, symlinks=True)


def write_data_folder(data):
    os.makedirs(os.path.join(data, "recipes"))
    os.makedirs(os.path.join(data, "internal"))
    with open(os.path.join(data, "recipes/sound.tsv"), "wb") as f:
        f.write(b"# the recipe of sound.mpq\n")
    with open(os.path.join(data, "internal/internal_blob_index.tsv"), "wb") as f:
        f.write(b"e/x\t0\t%d\n" % len(BLOB_FIRST))
    with open(os.path.join(data, "internal/internal_blob.gz"), "wb") as f:
        f.write(gzip.compress(BLOB_FIRST, mtime=0))


def main():
    parser = argparse.ArgumentParser()
    for name in ("source", "cmake", "ninja", "cc", "cxx"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--jobs", type=int, required=True)
    parser.add_argument("--linker-flags", default="")
    args = parser.parse_args()
    jobs = args.jobs

    with tempfile.TemporaryDirectory(prefix="gf-program-rebuild-") as temp:
        source = os.path.join(temp, "source")
        build = os.path.join(temp, "build")
        copy_tree(args.source, source)
        write_data_folder(os.path.join(source, "data"))
        program = os.path.join(build, "src/main", TARGET)

        # Unoptimised and without debug information: the fastest build of the program.
        _, configure_s = run([args.cmake, "-S", source, "-B", build, "-G", "Ninja",
                              "-DCMAKE_MAKE_PROGRAM=" + args.ninja,
                              "-DCMAKE_C_COMPILER=" + args.cc, "-DCMAKE_CXX_COMPILER=" + args.cxx,
                              "-DCMAKE_EXE_LINKER_FLAGS=" + args.linker_flags,
                              "-DCMAKE_BUILD_TYPE=Debug", "-DCMAKE_C_FLAGS_DEBUG=-O0", "-DCMAKE_CXX_FLAGS_DEBUG=-O0",
                              "-DCMAKE_UNITY_BUILD=ON", "-DGF_BUILD_TESTS=OFF", "-DGF_BUILD_BENCHMARKS=OFF"])
        build_command = [args.ninja, "-C", build, "-j%d" % jobs, TARGET]
        _, build_s = run(build_command)
        print("configured in %.1f s, built %s in %.1f s with %d jobs" % (configure_s, TARGET, build_s, jobs))

        def carries(path):
            with open(os.path.join(source, path), "rb") as f:
                wanted = f.read()
            with open(program, "rb") as f:
                return wanted in f.read()

        for path, _ in EDITS:
            expect(carries(path), "the first build of the program does not carry %s" % path)

        for path, edit in EDITS:
            full = os.path.join(source, path)
            with open(full, "rb") as f:
                before = f.read()
            with open(full, "wb") as f:
                f.write(edit(before))
            output, seconds = run(build_command)
            print("rebuilt after editing %s in %.1f s" % (path, seconds))
            if not expect(carries(path), "after editing %s the rebuilt program does not carry its new bytes" % path):
                print(output)

    if failures:
        sys.exit("%d of %d checks failed" % (len(failures), 2 * len(EDITS)))
    print("the program carried every embedded file, first and after each edit")


if __name__ == "__main__":
    main()
