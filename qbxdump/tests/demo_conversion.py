#!/usr/bin/env python3
"""The listing and trace of the demo conversion.

Converts SVF_Demo_Files/Interconnect.svf with ConfigFiles/QKA502.cfg and the
demo script's options (-IUNK -FUNK), then compares `qbxdump FILE` and
`qbxdump --trace FILE` line by line with qbxdump/testdata/interconnect.listing
and interconnect.trace. Exit status 0 when both agree, 1 otherwise, 77
(skipped) when qbxconv is not in the build.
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


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--qbxdump", required=True)
    parser.add_argument("--qbxconv", required=True)
    parser.add_argument("--source", required=True, help="the repository's root folder")
    options = parser.parse_args()
    qbxdump = os.path.abspath(options.qbxdump)
    qbxconv = os.path.abspath(options.qbxconv)
    source = os.path.abspath(options.source)
    if not os.access(qbxconv, os.X_OK):
        print("skipped: no qbxconv in the build")
        return 77

    failed = False
    with tempfile.TemporaryDirectory() as scratch:
        tmp = os.path.join(scratch, "tmp")
        os.mkdir(tmp)
        qbx = os.path.join(scratch, "Interconnect.qbx")
        run = subprocess.run(
            [qbxconv, os.path.join(source, "ConfigFiles", "QKA502.cfg"),
             os.path.join(source, "SVF_Demo_Files", "Interconnect.svf"), qbx, "-IUNK", "-FUNK"],
            cwd=scratch, env=dict(os.environ, TMPDIR=tmp), capture_output=True)
        if run.returncode != 0:
            print(f"qbxconv exited with {run.returncode}:\n" + run.stderr.decode(errors="replace"))
            return 1
        for option, expected in (([], "interconnect.listing"), (["--trace"], "interconnect.trace")):
            dump = subprocess.run([qbxdump, *option, qbx], capture_output=True)
            with open(os.path.join(source, "qbxdump", "testdata", expected)) as f:
                want = f.read()
            got = dump.stdout.decode(errors="replace")
            if dump.returncode != 0:
                print(f"qbxdump {' '.join(option)} exited with {dump.returncode}: "
                      + dump.stderr.decode(errors="replace"))
                failed = True
            elif got != want:
                print(f"{expected} differs at " + first_difference(want, got))
                failed = True
    print("the demo conversion lists and traces as expected" if not failed else "FAILED")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
