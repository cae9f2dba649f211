#!/usr/bin/env python3
"""Round trip between SVF and the QBX trace.

For every SVF program, reads its scans with a small SVF reader of its own and
compares them with the scans that `qbxdump --trace` shows for the QBX file of
that program: the same scans in the same order, with the same TDI, expected
TDO and MASK bits. The QBX file is either written by qbxconv (--qbxconv) or
taken from a conformance case's expected.qbx (--expected).

Inputs: the conformance cases whose expected status is 0 (with their
config.cfg and args) and, with qbxconv, the SVF corpus with a default
configuration. Exit status 0 when everything agrees, 1 otherwise, 77 (skipped)
when qbxconv or the inputs are missing.

The SVF side follows the converter's persistence rules: per register, TDI and
MASK persist while the scan length stays the same; TDO applies to its own scan
only; a scan with TDO compares when a MASK is stored or unmasked compares are
emulated (the default), and then an absent MASK means compare every bit.
Headers and trailers are sent separately by the controller, so only each
scan's own bits are compared.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77
SCANS = {"SIR": "SIR", "SIRP": "SIR", "SDR": "SDR", "SDRP": "SDR"}


class SvfError(Exception):
    pass


def svf_tokens(text):
    """Yields ('word', text), ('vector', hex digits) and (';', None)."""
    i, n = 0, len(text)
    command_start = True
    while i < n:
        c = text[i]
        if c in " \t\r\n":
            i += 1
            continue
        if c == "!" or text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
            continue
        if c == "(":
            end = text.find(")", i)
            if end < 0:
                raise SvfError("unterminated parenthesis")
            yield ("vector", "".join(text[i + 1:end].split()))
            i = end + 1
            command_start = False
            continue
        if c == ";":
            yield (";", None)
            i += 1
            command_start = True
            continue
        j = i
        while j < n and text[j] not in " \t\r\n();!" and not text.startswith("//", j):
            j += 1
        if j == i:
            i += 1  # a stray ')'
            continue
        word = text[i:j]
        if command_start and word in ("XUSER", "xuser"):
            # XUSER takes the rest of its line, semicolons included.
            end = text.find("\n", j)
            i = n if end < 0 else end
            continue
        yield ("word", word)
        command_start = False
        i = j


def svf_commands(text):
    command = []
    for token in svf_tokens(text):
        if token[0] == ";":
            if command:
                yield command
            command = []
        else:
            command.append(token)


def config_emulates_unmasked_compare(config_text):
    for line in config_text.splitlines():
        line = line.split(";", 1)[0]
        if "=" not in line:
            continue
        key, value = (part.strip() for part in line.split("=", 1))
        if key == "EmulateUnmaskedCompare":
            return value.lower() != "false"
    return True


def hex_text(value, bits):
    digits = (bits + 3) // 4
    return format(value, "X").rjust(digits, "0")


def svf_scans(text, emulate_unmasked_compare):
    """The scans of an SVF program as (register, length, tdi, tdo, mask) text."""
    stored = {"SIR": {"tdi": None, "mask": None}, "SDR": {"tdi": None, "mask": None}}
    scans = []
    for command in svf_commands(text):
        kind, word = command[0]
        if kind != "word" or word.upper() not in SCANS:
            continue
        register = SCANS[word.upper()]
        length = int(command[1][1])
        limit = (1 << length) - 1
        given = {}
        rest = command[2:]
        for k in range(0, len(rest) - 1, 2):
            if rest[k][0] == "word" and rest[k + 1][0] == "vector":
                digits = rest[k + 1][1]
                given[rest[k][1].upper()] = (int(digits, 16) if digits else 0) & limit
        keep = stored[register]
        if "TDI" in given:
            keep["tdi"] = (given["TDI"], length)
        elif keep["tdi"] is None or keep["tdi"][1] != length:
            raise SvfError("scan without TDI at a new length")
        if "MASK" in given:
            keep["mask"] = (given["MASK"], length)
        elif keep["mask"] is not None and keep["mask"][1] != length:
            keep["mask"] = None  # a MASK of another length is dropped
        tdo = given.get("TDO")
        compare = tdo is not None and (keep["mask"] is not None or emulate_unmasked_compare)
        mask = keep["mask"][0] if keep["mask"] is not None else limit
        scans.append((register, length, hex_text(keep["tdi"][0], length),
                      hex_text(tdo, length) if compare else "-",
                      hex_text(mask, length) if compare else "-"))
    return scans


def trace_scans(trace_text):
    scans = []
    for line in trace_text.splitlines():
        fields = line.split()
        if not fields or fields[0] not in ("SIR", "SDR", "SXR"):
            continue
        values = dict(f.split("=", 1) for f in fields[1:] if "=" in f)
        scans.append((fields[0], int(values["len"]), values["tdi"], values["tdo"],
                      values["mask"]))
    return scans


def short(text):
    return text if len(text) <= 40 else text[:18] + "..." + text[-18:]


def compare_scans(want, got):
    """An empty string when the lists agree, else the first difference."""
    for i, (w, g) in enumerate(zip(want, got)):
        if w != g:
            names = ("register", "length", "tdi", "tdo", "mask")
            for name, a, b in zip(names, w, g):
                if a != b:
                    return (f"scan {i + 1}: {name} differs: SVF {short(str(a))}, "
                            f"QBX {short(str(b))}")
    if len(want) != len(got):
        return f"the SVF has {len(want)} scans, the QBX trace {len(got)}"
    return ""


def run_qbxdump(qbxdump, qbx):
    check = subprocess.run([qbxdump, qbx], capture_output=True)
    if check.returncode != 0:
        return None, "does not validate: " + check.stderr.decode(errors="replace").strip()
    trace = subprocess.run([qbxdump, "--trace", qbx], capture_output=True)
    if trace.returncode != 0:
        return None, "trace failed: " + trace.stderr.decode(errors="replace").strip()
    return trace.stdout.decode(), ""


def run_qbxconv(qbxconv, config_text, svf_path, args, scratch):
    """Converts in a scratch folder; returns (qbx path or None, problem)."""
    work = os.path.join(scratch, "work")
    tmp = os.path.join(scratch, "tmp")
    os.makedirs(work)
    os.makedirs(tmp)
    with open(os.path.join(work, "config.cfg"), "w") as f:
        f.write(config_text)
    shutil.copy(svf_path, os.path.join(work, "input.svf"))
    env = dict(os.environ, TMPDIR=tmp)
    run = subprocess.run([qbxconv, "config.cfg", "input.svf", "out.qbx", *args], cwd=work,
                         env=env, capture_output=True, timeout=600)
    if run.returncode != 0:
        return None, f"qbxconv exited with {run.returncode}"
    return os.path.join(work, "out.qbx"), ""


def check_one(name, svf_path, config_text, qbx, qbxdump):
    with open(svf_path, encoding="latin-1") as f:
        svf_text = f.read()
    try:
        want = svf_scans(svf_text, config_emulates_unmasked_compare(config_text))
    except (SvfError, ValueError, IndexError) as error:
        return f"{name}: cannot read the SVF: {error}"
    trace, problem = run_qbxdump(qbxdump, qbx)
    if problem:
        return f"{name}: {problem}"
    difference = compare_scans(want, trace_scans(trace))
    return f"{name}: {difference}" if difference else ""


USAGE_OPTIONS = {"-h", "-H", "-?", "--help"}


def inputs(cases_dir, corpus_dir):
    """(name, svf path, config text, args) for every input."""
    found = []
    if cases_dir and os.path.isdir(cases_dir):
        for case in sorted(os.listdir(cases_dir)):
            folder = os.path.join(cases_dir, case)
            try:
                with open(os.path.join(folder, "expected.status")) as f:
                    if f.read().strip() != "0":
                        continue
                with open(os.path.join(folder, "config.cfg")) as f:
                    config = f.read()
                with open(os.path.join(folder, "args")) as f:
                    args = f.read().split()
            except OSError:
                continue
            svf = os.path.join(folder, "input.svf")
            # A run that asks for the usage text prints it and writes no program.
            if os.path.isfile(svf) and not USAGE_OPTIONS.intersection(args):
                found.append((case, svf, config, args, os.path.join(folder, "expected.qbx")))
    if corpus_dir and os.path.isdir(corpus_dir):
        for svf in sorted(os.listdir(corpus_dir)):
            if svf.endswith(".svf"):
                found.append((svf, os.path.join(corpus_dir, svf), "DeviceType = QK502\n", [],
                              None))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--qbxdump", required=True)
    parser.add_argument("--qbxconv", help="convert with this qbxconv")
    parser.add_argument("--expected", action="store_true",
                        help="use the cases' expected.qbx instead of converting")
    parser.add_argument("--cases", help="conformance cases folder")
    parser.add_argument("--corpus", help="folder of SVF files")
    options = parser.parse_args()
    # The converter runs in a scratch folder, so relative program names would not resolve there.
    options.qbxdump = os.path.abspath(options.qbxdump)
    if options.qbxconv:
        options.qbxconv = os.path.abspath(options.qbxconv)

    if not options.expected and not (options.qbxconv and os.access(options.qbxconv, os.X_OK)):
        print("skipped: no qbxconv in the build")
        return SKIPPED
    found = inputs(options.cases, None if options.expected else options.corpus)
    if not found:
        where = [f for f in (options.cases, options.corpus) if f]
        print("skipped: no conformance cases or SVF corpus found at " + ", ".join(where))
        return SKIPPED

    failures = []
    checked = skipped = 0
    for name, svf, config, args, expected_qbx in found:
        if options.expected:
            problem = check_one(name, svf, config, expected_qbx, options.qbxdump)
            checked += 1
        else:
            with tempfile.TemporaryDirectory() as scratch:
                qbx, problem = run_qbxconv(options.qbxconv, config, svf, args, scratch)
                if qbx is None and expected_qbx is None:
                    # A corpus file the converter rejects writes no program to check.
                    print(f"{name}: not converted ({problem}), nothing to check")
                    skipped += 1
                    continue
                if qbx is None:
                    problem = f"{name}: {problem}"
                else:
                    problem = check_one(name, svf, config, qbx, options.qbxdump)
                checked += 1
        if problem:
            failures.append(problem)
            print("FAIL " + problem)
    print(f"{checked - len(failures)} agree, {len(failures)} differ, {skipped} not converted")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
