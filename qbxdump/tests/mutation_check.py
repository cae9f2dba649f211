#!/usr/bin/env python3
"""Proof that `qbxdump --check` works: it must notice every flipped bit that
changes what a program puts on the pins, and pass every one that does not.

  mutation_check.py --qbxdump Q --qbxconv C --sites S --config CFG --demo SVF [--every N]

Programs: the demo (converted with -IUNK -FUNK) and a generated SVF with
every kind of command (TRST changes, runs, headers, a pause, masks), the
latter also with -L and -EB. For each bit that `qbx_mutation_sites` lists
(macro codes, TDI, TDO and MASK data, run clock counts, TRST writes), one
copy of the program with that bit flipped is checked against the SVF, and
its waveform (`--vcd`, the pins clock by clock) is compared with the
original's. Every flip that changes the waveform must fail the check
(status 1); every flip that does not must pass it (status 0); a flip that
makes the program unreadable (status 2, the same from --vcd) counts apart.
With --every N only every Nth bit is flipped (the sanitizer build, where
each check takes ten times as long, and memory errors need no full sweep).
The counts are printed per kind; exit status 0 when nothing was missed and
nothing was flagged wrongly, 1 otherwise, 77 when a program is missing.
"""
import argparse
import collections
import json
import os
import subprocess
import sys
import tempfile

GENERATED = """! every kind of command
TRST OFF;
ENDIR IDLE;
ENDDR DRPAUSE;
HIR 4 TDI(A);
TIR 2 TDI(1);
SIR 8 TDI(AB) TDO(CD) MASK(F0);
SDR 40 TDI(123456789A) TDO(0FEDCBA987);
SDR 40 TDI(1111111111) TDO(0000000000) MASK(FF00FF00FF);
HIR 0;
TIR 0;
SIRP 8 TDI(02);
RUNTEST IDLE 20 TCK 1.0E-5 SEC;
RUNTEST DRPAUSE 3 TCK ENDSTATE IDLE;
TRST ON;
TRST OFF;
STATE DRPAUSE IRPAUSE;
SDR 12 TDI(ABC) TDO(123) MASK(0F0);
TRST ON;
RUNTEST RESET 4 TCK ENDSTATE IDLE;
TRST OFF;
SIR 8 TDI(55) TDO(01) MASK(03);
"""


def run(args):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def clocks_of(qbxdump, program):
    listing = run([qbxdump, "--json", "--max-lines", "1", program])
    return json.loads(listing.stdout)["header"]["clocks"]


def check_program(args, name, svf, options, work, tally):
    """Flips every listed bit of the conversion of `svf` and tallies the outcomes."""
    original = os.path.join(work, name + ".qbx")
    converted = run([args.qbxconv, args.config, svf, original] + options)
    if converted.returncode != 0:
        print(f"FAIL {name}: qbxconv exited with {converted.returncode}")
        return False
    state_options = [o for o in options if o[:2].upper() in ("-I", "-F")]
    check = [args.qbxdump, "--check", "--config", args.config] + state_options + [svf]
    with open(original, "rb") as f:
        good = f.read()
    # Every copy is written to the same name, so that the waveforms' comments,
    # which name the file, are the same.
    mutated = os.path.join(work, "mutated.qbx")
    with open(mutated, "wb") as f:
        f.write(good)
    if run(check + [mutated]).returncode != 0:
        print(f"FAIL {name}: the unchanged program does not pass the check")
        return False
    vcd = [args.qbxdump, "--vcd", "--max-clocks", str(clocks_of(args.qbxdump, mutated) + 1)]
    pins = run(vcd + [mutated]).stdout
    sites = run([args.sites, original]).stdout.decode().split("\n")
    ok = True
    for line in list(filter(None, sites))[::args.every]:
        kind, offset, bit = line.split()
        data = bytearray(good)
        data[int(offset)] ^= int(bit, 16)
        with open(mutated, "wb") as f:
            f.write(data)
        status = run(check + [mutated]).returncode
        wave = run(vcd + [mutated])
        if status == 2 and wave.returncode != 0:
            tally[kind]["unreadable"] += 1
            continue
        changed = wave.stdout != pins
        outcome = {(True, 1): "caught", (False, 0): "passed"}.get((changed, status))
        if outcome is None:
            outcome = "missed" if changed else "wrongly flagged"
            ok = False
            print(f"FAIL {name}: {kind} byte {offset} bit {bit}: the pins "
                  f"{'change' if changed else 'stay'}, the check exits with {status}")
        tally[kind][outcome] += 1
    return ok


def main():
    parser = argparse.ArgumentParser()
    for option in ("--qbxdump", "--qbxconv", "--sites", "--config", "--demo"):
        parser.add_argument(option, required=True)
    parser.add_argument("--every", type=int, default=1)
    args = parser.parse_args()
    for program in (args.qbxdump, args.qbxconv, args.sites):
        if not os.access(program, os.X_OK):
            print(f"skipped: {program} is not built")
            return 77
    tally = collections.defaultdict(collections.Counter)
    ok = True
    with tempfile.TemporaryDirectory() as work:
        generated = os.path.join(work, "generated.svf")
        with open(generated, "w") as f:
            f.write(GENERATED)
        programs = [("demo", args.demo, ["-IUNK", "-FUNK"]), ("generated", generated, []),
                    ("generated-L", generated, ["-L"]), ("generated-EB", generated, ["-EB", "-FRTI"])]
        for name, svf, options in programs:
            ok = check_program(args, name, svf, options, work, tally) and ok
    outcomes = ("caught", "passed", "unreadable", "missed", "wrongly flagged")
    print(f"{'kind':8}" + "".join(f"{o:>17}" for o in outcomes))
    for kind in ("macro", "tdi", "tdo", "mask", "clocks", "trst"):
        print(f"{kind:8}" + "".join(f"{tally[kind][o]:>17}" for o in outcomes))
    total = sum(tally.values(), collections.Counter())
    print(f"{'all':8}" + "".join(f"{total[o]:>17}" for o in outcomes))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
