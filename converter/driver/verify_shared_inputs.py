#!/usr/bin/env python3
"""qbxconv -V over the shared inputs: every conformance case that converts,
under its own options, and every file of the SVF corpus (with the demo's
configuration, plainly and with -L -EB -IUNK -FRTI) must end with
"Verified: N clocks match the SVF", and every file of the XSVF corpus the
same with "the XSVF", and write the same program as without -V. A case the converter at hand does not convert even without -V is
counted apart: that is the conformance test's business.

  verify_shared_inputs.py --qbxconv Q --config CFG [--cases DIR] [--corpus DIR]
                          [--xsvf-corpus DIR]

Exit status 0 when every conversion verifies, 1 otherwise, 77 when neither
folder of shared inputs (nor qbxconv) is there.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile


def convert(qbxconv, folder, config, svf, args):
    """(status, stdout, program bytes or None) of one run in `folder`."""
    out = os.path.join(folder, "out.qbx")
    if os.path.exists(out):
        os.unlink(out)
    run = subprocess.run([qbxconv, config, svf, "out.qbx"] + args, cwd=folder,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                         errors="replace")
    program = open(out, "rb").read() if os.path.exists(out) else None
    return run.returncode, run.stdout, run.stderr, program


def input_format(path):
    return "XSVF" if path.lower().endswith(".xsvf") else "SVF"


def verify_one(qbxconv, folder, config, svf, args, name, counts):
    status, _, _, plain = convert(qbxconv, folder, config, svf, args)
    if status != 0:
        counts["not converted"] += 1
        return True
    status, out, err, checked = convert(qbxconv, folder, config, svf, args + ["-V"])
    verified = any(line.startswith("Verified: ") and line.endswith(" clocks match the " + input_format(svf))
                   for line in out.splitlines())
    if status != 0 or not verified:
        print(f"FAIL {name} {' '.join(args)}: status {status}: {err.strip()}")
        counts["failed"] += 1
        return False
    if checked != plain:
        print(f"FAIL {name} {' '.join(args)}: -V wrote another program")
        counts["failed"] += 1
        return False
    counts["verified"] += 1
    return True


def conformance_cases(cases_dir):
    """(name, folder, args) of every case that converts to a program."""
    for name in sorted(os.listdir(cases_dir)):
        case = os.path.join(cases_dir, name)
        status_file = os.path.join(case, "expected.status")
        if not os.path.exists(status_file) or open(status_file).read().strip() != "0":
            continue
        # Cases that prepare the output name are about the output file.
        if os.path.exists(os.path.join(case, "setup")):
            continue
        if not os.path.exists(os.path.join(case, "expected.qbx")):
            continue
        args_file = os.path.join(case, "args")
        args = open(args_file).read().split() if os.path.exists(args_file) else []
        yield name, case, args


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qbxconv", required=True)
    parser.add_argument("--config", required=True)
    parser.add_argument("--cases")
    parser.add_argument("--corpus")
    parser.add_argument("--xsvf-corpus")
    args = parser.parse_args()
    args.qbxconv = os.path.abspath(args.qbxconv)
    have_cases = args.cases and os.path.isdir(args.cases)
    have_corpus = args.corpus and os.path.isdir(args.corpus)
    if not os.access(args.qbxconv, os.X_OK) or not (have_cases or have_corpus):
        print(f"skipped: no qbxconv, or neither {args.cases} nor {args.corpus}")
        return 77
    counts = {"verified": 0, "failed": 0, "not converted": 0}
    ok = True
    with tempfile.TemporaryDirectory() as work:
        if have_cases:
            for name, case, case_args in conformance_cases(args.cases):
                folder = os.path.join(work, name)
                os.mkdir(folder)
                for part in ("config.cfg", "input.svf"):
                    if os.path.exists(os.path.join(case, part)):
                        shutil.copy(os.path.join(case, part), folder)
                ok = verify_one(args.qbxconv, folder, "config.cfg", "input.svf", case_args,
                                "case " + name, counts) and ok
        if have_corpus:
            config = os.path.abspath(args.config)
            inputs = [(args.corpus, name) for name in sorted(os.listdir(args.corpus)) if name.endswith(".svf")]
            if args.xsvf_corpus and os.path.isdir(args.xsvf_corpus):
                inputs += [(args.xsvf_corpus, name) for name in sorted(os.listdir(args.xsvf_corpus))
                           if name.endswith(".xsvf")]
            for folder, name in inputs:
                svf = os.path.join(os.path.abspath(folder), name)
                for options in ([], ["-L", "-EB", "-IUNK", "-FRTI"]):
                    ok = verify_one(args.qbxconv, work, config, svf, options, name, counts) and ok
    print(", ".join(f"{n} {what}" for what, n in counts.items()))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
