#!/usr/bin/env python3
"""The listing and trace of the demo conversion.

The demo conversion is scripts/demo.sh's: SVF_Demo_Files/Interconnect.svf with
ConfigFiles/QKA502.cfg and the workbench demo script's options -IUNK -FUNK, kept
in QBX_Demo_Files/Interconnect.qbx.
`qbxdump FILE` and `qbxdump --trace FILE` must print exactly
qbxdump/testdata/interconnect.listing and interconnect.trace, for the kept
file and, when qbxconv is in the build, for a fresh conversion. Exit status 0
when everything agrees, 1 otherwise.
"""
import argparse
import os
import subprocess
import sys
import tempfile


def first_difference(want, got):
    w, g = want.splitlines(), got.splitlines()
    for i in range(max(len(w), len(g))):
        a = w[i] if i < len(w) else "<none>"
        b = g[i] if i < len(g) else "<none>"
        if a != b:
            return f"line {i + 1}:\n  expected {a}\n       got {b}"
    return ""


def check(qbxdump, qbx, testdata, label):
    """Problems found with the listing and trace of `qbx`, one string each."""
    problems = []
    for option, expected in (([], "interconnect.listing"), (["--trace"], "interconnect.trace")):
        dump = subprocess.run([qbxdump, *option, qbx], capture_output=True)
        with open(os.path.join(testdata, expected)) as f:
            want = f.read()
        got = dump.stdout.decode(errors="replace")
        if dump.returncode != 0:
            problems.append(f"{label}: qbxdump {' '.join(option)} exited with {dump.returncode}: "
                            + dump.stderr.decode(errors="replace"))
        elif got != want:
            problems.append(f"{label}: {expected} differs at " + first_difference(want, got))
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--qbxdump", required=True)
    parser.add_argument("--qbxconv", required=True)
    parser.add_argument("--source", required=True, help="the repository's root folder")
    options = parser.parse_args()
    qbxdump = os.path.abspath(options.qbxdump)
    qbxconv = os.path.abspath(options.qbxconv)
    source = os.path.abspath(options.source)
    testdata = os.path.join(source, "qbxdump", "testdata")

    problems = check(qbxdump, os.path.join(source, "QBX_Demo_Files", "Interconnect.qbx"),
                     testdata, "QBX_Demo_Files/Interconnect.qbx")
    if not os.access(qbxconv, os.X_OK):
        print("no qbxconv in the build: only the kept demo program is checked")
    else:
        with tempfile.TemporaryDirectory() as scratch:
            tmp = os.path.join(scratch, "tmp")
            os.mkdir(tmp)
            qbx = os.path.join(scratch, "Interconnect.qbx")
            run = subprocess.run(
                [qbxconv, os.path.join(source, "ConfigFiles", "QKA502.cfg"),
                 os.path.join(source, "SVF_Demo_Files", "Interconnect.svf"), qbx,
                 "-IUNK", "-FUNK"],
                cwd=scratch, env=dict(os.environ, TMPDIR=tmp), capture_output=True)
            if run.returncode != 0:
                problems.append(f"qbxconv exited with {run.returncode}: "
                                + run.stderr.decode(errors="replace"))
            else:
                problems += check(qbxdump, qbx, testdata, "fresh conversion")
    for problem in problems:
        print("FAIL " + problem)
    if not problems:
        print("the demo conversion lists and traces as expected")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
