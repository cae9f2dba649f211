#!/usr/bin/env python3
"""qbxdump --gtkw read by GTKWave itself.

The demo program's VCD (timed at its configuration's TCK) is opened in GTKWave
with the save file --gtkw writes, and a Tcl script asks GTKWave what it shows:

- the signals, in order: tck, tms, tdi, tdo, mask, trst, tap_state[3:0], scan;
- tap_state through the filter file: state names where the dump changes it
  (UNK before the reset fixes the state, then TLR, RTI, ... SIR);
- the window: it starts where the save file says and holds the first three
  scans (the dump's scan signal falls a third time inside it, and rises no
  fifth time), with the primary marker where the first scan begins.

  --qbxdump FILE   the program
  --source DIR     the project (the demo and its configuration)

Exit status 0 when GTKWave shows all that, 1 otherwise, 77 when skipped (no
gtkwave, no display, or qbxdump not built).
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77
SIGNALS = ["qk502.tck", "qk502.tms", "qk502.tdi", "qk502.tdo", "qk502.mask", "qk502.trst",
           "qk502.tap_state[3:0]", "qk502.scan"]
SCRIPT = r"""
puts "SIGNALS [gtkwave::getDisplayedSignals]"
puts "WINDOW [gtkwave::getWindowStartTime] [gtkwave::getWindowEndTime] [gtkwave::getMarker]"
puts "STATES [gtkwave::signalChangeList {qk502.tap_state[3:0]} -start_time 0 -max 12]"
gtkwave::/File/Quit
"""


def scan_edges(vcd):
    """Times of the scan signal's rises and falls, in the dump's units."""
    code = re.search(r"\$var wire 1 (\S+) scan \$end", vcd).group(1)
    now, rises, falls = 0, [], []
    for line in vcd.splitlines():
        if line.startswith("#"):
            now = int(line[1:])
        elif line == "1" + code:
            rises.append(now)
        elif line == "0" + code and now > 0:
            falls.append(now)
    return rises, falls


def ask_gtkwave(gtkwave, work, vcd, save):
    script = os.path.join(work, "ask.tcl")
    with open(script, "w") as f:
        f.write(SCRIPT)
    env = dict(os.environ, HOME=work, XDG_CONFIG_HOME=work, NO_AT_BRIDGE="1")
    result = subprocess.run([gtkwave, "--rcvar", "splash_disable on", "-S", script, vcd, save],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            timeout=120, env=env, cwd=work)
    answers = {}
    for line in result.stdout.splitlines():
        word, _, rest = line.partition(" ")
        if word in ("SIGNALS", "WINDOW", "STATES"):
            answers[word] = rest.split()
    return answers, result.stdout


def check(answers, vcd, save_text):
    problems = []
    if answers.get("SIGNALS") != SIGNALS:
        problems.append(f"GTKWave shows the signals {answers.get('SIGNALS')}, not {SIGNALS}")
    states = answers.get("STATES", [])[1::2]
    names = [s[2:] if s.startswith("0x") else s for s in states]
    if names[:4] != ["UNK", "TLR", "RTI", "SDS"] or "SIR" not in names:
        problems.append(f"tap_state is not named by the filter: {states}")
    start, end, marker = (int(v) for v in answers.get("WINDOW", ["-1", "-1", "-1"]))
    scale = int(re.search(r"\$timescale (\d+)", vcd).group(1))
    timestart = int(re.search(r"^\[timestart\] (\d+)$", save_text, re.M).group(1))
    rises, falls = scan_edges(vcd)
    if start != timestart:
        problems.append(f"the window starts at {start}, the save file says {timestart}")
    if marker != rises[0] * scale:
        problems.append(f"the marker stands at {marker}, the first scan begins at {rises[0] * scale}")
    if not start < rises[0] * scale < falls[2] * scale <= end < rises[4] * scale:
        problems.append(f"the window {start} to {end} does not hold just the first three scans "
                        f"(rises {rises[:5]}, falls {falls[:3]}, times x{scale})")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qbxdump", required=True)
    parser.add_argument("--source", required=True)
    args = parser.parse_args()
    gtkwave = shutil.which("gtkwave")
    if gtkwave is None:
        print("skipped: gtkwave is not installed (scripts/setup.sh installs it)")
        return SKIPPED
    if not os.environ.get("DISPLAY"):
        print("skipped: no display (run under xvfb-run)")
        return SKIPPED
    if not os.access(args.qbxdump, os.X_OK):
        print(f"skipped: {args.qbxdump} is not built")
        return SKIPPED
    with tempfile.TemporaryDirectory(prefix="qbx_gtkw_") as work:
        vcd_path = os.path.join(work, "demo.vcd")
        save = os.path.join(work, "demo.gtkw")
        with open(vcd_path, "w") as out:
            subprocess.run([args.qbxdump, "--vcd", "--config",
                            os.path.join(args.source, "ConfigFiles/QKA502.cfg"), "--gtkw", save,
                            os.path.join(args.source, "QBX_Demo_Files/Interconnect.qbx")],
                           stdout=out, check=True)
        with open(vcd_path) as f:
            vcd = f.read()
        with open(save) as f:
            save_text = f.read()
        answers, said = ask_gtkwave(gtkwave, work, vcd_path, save)
        problems = check(answers, vcd, save_text)
    for problem in problems:
        print("FAIL " + problem)
    if problems:
        print("GTKWave said:\n" + said)
        return 1
    print("GTKWave shows the signals in order, tap_state by name and the first three scans")
    return 0


if __name__ == "__main__":
    sys.exit(main())
