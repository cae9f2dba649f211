#!/usr/bin/env python3
"""qbxdump --xsvf against qbxconv and OpenOCD.

Round trip: SVF -> qbxconv -> QBX -> qbxdump --xsvf -> XSVF -> qbxconv -V -> QBX'
(XSVF converted with the -I and -F options its opening comment names, and
verified against the XSVF clock by clock), and
`qbxdump --diff` must find QBX' equal to what the XSVF can say of QBX.

What XSVF cannot say, the round trip cannot bring back. The test writes the
program once more as SVF (`--svf`, whose round trip is exact), changes that
SVF to say only what the XSVF says, converts it, and compares QBX' with that
program. The changes, each counted per kind in the log:

- headers and trailers: XSVF has none, so they are folded into the scan's
  own bits (header bits shifted first) and are not compared;
- an IR scan's TDO and MASK: XSIR compares nothing;
- a DR compare whose MASK is all zero: XSVF's readers take a mask that
  compares nothing as no compare;
- a STATE path through a stable state: XSVF walks the TAP one XSTATE a
  clock, and qbxconv ends a walk at every stable state and after nine
  XSTATEs, so the same clocks come back as one state move per stretch;
- a scan that passes Pause on its way (SIRP/SDRP) or ends in a state XENDIR
  and XENDDR cannot name (other than Run-Test/Idle and Pause): the scan ends
  in Pause or Run-Test/Idle and a state move follows (for the second, more
  clocks than the program has);
- user commands and state moves of no clocks: no XSVF form.

Every other file must come back exactly, and the log says how many did so
without any change.

  --corpus DIR     every SVF file of DIR that converts (status 0); skipped
                   (status 77) when DIR is not there
  --cases DIR      the expected programs of the conformance cases that
                   convert, with each case's configuration
  --demo SVF       the demo SVF, converted with --config
  --openocd        with --corpus and --demo: the XSVF of each program, made
                   from its SVF with every TDO and MASK taken out, plays to
                   the end in OpenOCD's `xsvf plain` on the dummy adapter,
                   which reads back all ones (skipped when openocd is missing)

Exit status 0 when everything holds, 1 otherwise, 77 when skipped.
"""
import collections
import os
import re
import shutil
import subprocess
import sys
import tempfile

from svf_round_trip import OPENOCD_SETUP, SKIPPED, missing, outcome, run, tool_arguments

OPTION_LINE = re.compile(rb"initial state \S+, final state \S+: convert with (-I\S+) (-F\S+)")
STABLE = {"RESET", "IDLE", "DRPAUSE", "IRPAUSE"}
WALK_STEPS = 9
PATTERNS = ("HIR", "TIR", "HDR", "TDR")
SCAN = re.compile(r"(SIR|SDR)(P?) (\d+)(.*)")
DATA = re.compile(r"(TDI|TDO|MASK|SMASK) \(([0-9A-Fa-f ]*)\)")


class Unsupported(Exception):
    """SVF' holds a command whose XSVF reading the test does not model."""


def svf_commands(text):
    """The commands of SVF text as single-spaced strings, comments left out."""
    # XUSER ends at the line's end, without a semicolon.
    body = "\n".join("XUSER;" if line.startswith("XUSER") else line
                     for line in text.splitlines() if not line.lstrip().startswith("!"))
    for command in body.split(";"):
        command = re.sub(r"\s+", " ", command).strip()
        if command:
            yield command


def hex_of(value, bits):
    return format(value, "X").zfill((bits + 3) // 4)


class XsvfReading:
    """SVF' changed to say only what its XSVF says; `changes` counts each kind."""

    def __init__(self):
        self.patterns = {name: (0, 0) for name in PATTERNS}
        self.ends = {"SIR": "IDLE", "SDR": "IDLE"}
        self.changes = collections.Counter()

    def scan_and_moves(self, command):
        """A scan ends in Run-Test/Idle or its register's Pause; a scan that
        passes Pause (SIRP/SDRP) ends there, and one that ends elsewhere ends
        in Run-Test/Idle: a STATE move follows to the end state."""
        match = SCAN.match(command)
        register = match.group(1)
        end = self.ends[register]
        pause = "IRPAUSE" if register == "SIR" else "DRPAUSE"
        scan_end, after = end, None
        if match.group(2):
            self.changes["SIRP or SDRP written as a scan to Pause and a STATE move"] += 1
            scan_end, after = pause, end
        elif end not in ("IDLE", pause):
            self.changes["end state XSVF cannot name: the scan ends in IDLE, a STATE move follows"] += 1
            scan_end, after = "IDLE", end
        lines = [f"END{register[1:]} {scan_end}", self.scan(register + " " + " ".join(match.group(3, 4)))]
        return lines + ([f"STATE {after}"] if after else [])

    def scan(self, command):
        match = SCAN.match(command)
        ir = match.group(1) == "SIR"
        n = int(match.group(3))
        data = {name: int(value.replace(" ", "") or "0", 16) for name, value in DATA.findall(match.group(4))}
        h, header = self.patterns["HIR" if ir else "HDR"]
        t, trailer = self.patterns["TIR" if ir else "TDR"]
        if h or t:
            self.changes["header or trailer folded into the scan"] += 1
        total = h + n + t
        line = f"{match.group(1)} {total} TDI ({hex_of(trailer << (h + n) | data['TDI'] << h | header, total)})"
        if "TDO" not in data:
            return line
        if ir:
            self.changes["IR scan's TDO dropped"] += 1
            return line
        if data["MASK"] == 0:
            self.changes["DR compare with an all-zero MASK dropped"] += 1
            return line
        return (f"{line} TDO ({hex_of(data['TDO'] << h, total)})"
                f" MASK ({hex_of(data['MASK'] << h, total)})")

    def state(self, command):
        states = command.split()[1:]
        if not states:
            self.changes["state move of no clocks dropped"] += 1
            return []
        moves, walk = [], []
        for name in states:
            walk.append(name)
            # qbxconv ends an XSTATE walk at a stable state, and after nine
            # XSTATEs, the most one state macro surely holds.
            if name in STABLE or len(walk) == WALK_STEPS:
                moves.append("STATE " + " ".join(walk))
                walk = []
        if walk:
            moves.append("STATE " + " ".join(walk))
        if len(moves) > 1:
            self.changes["STATE path split at its stable states or after nine steps"] += 1
        return moves

    def text(self, svf_text):
        out = []
        for command in svf_commands(svf_text):
            word = command.split(" ", 1)[0]
            if word in PATTERNS:
                fields = command.split(" ", 2)
                bits = int(fields[1])
                tdi = DATA.findall(command)
                self.patterns[word] = (bits, int(tdi[0][1].replace(" ", ""), 16) if bits else 0)
            elif word in ("ENDIR", "ENDDR"):
                self.ends["S" + word[3:]] = command.split()[1]
            elif word in ("SIR", "SDR", "SIRP", "SDRP"):
                out.extend(self.scan_and_moves(command))
            elif word == "STATE":
                out.extend(self.state(command))
            elif word == "XUSER":
                self.changes["user command dropped"] += 1
            else:
                out.append(command)
        return "".join(c + ";\n" for c in out)


def without_tdo_and_mask(svf_text):
    """The SVF with every TDO and MASK value (and its comments) taken out."""
    text = re.sub(r"(!|//)[^\n]*", "", svf_text)
    return re.sub(r"\b(TDO|MASK)\s*\([^)]*\)", "", text, flags=re.I)


class XsvfTrip:
    def __init__(self, qbxdump, qbxconv, work):
        self.qbxdump = qbxdump
        self.qbxconv = qbxconv
        self.work = work
        self.failures = []
        self.changes = collections.Counter()
        self.exact = 0
        self.compared = 0

    def path(self, name):
        return os.path.join(self.work, name)

    def fail(self, name, what):
        what = what if len(what) < 600 else what[:600] + " ..."
        self.failures.append(f"{name}: {what}")
        print(f"FAIL {name}: {what}", flush=True)

    def convert(self, source, qbx, config, options):
        if os.path.exists(qbx):
            os.remove(qbx)
        return run([self.qbxconv, config, source, qbx] + options).returncode

    def dump(self, option, qbx, target):
        with open(target, "wb") as out:
            return subprocess.run([self.qbxdump, option, qbx], stdout=out, stderr=subprocess.PIPE).returncode

    def same(self, a, b):
        return run([self.qbxdump, "--diff", a, b])

    def round_trip(self, name, qbx, config):
        """QBX against the program its XSVF converts into."""
        xsvf, again = self.path("b.xsvf"), self.path("b.qbx")
        if self.dump("--xsvf", qbx, xsvf) != 0:
            return self.fail(name, "qbxdump --xsvf fails")
        with open(xsvf, "rb") as f:
            match = OPTION_LINE.search(f.read(4096))
        if not match:
            return self.fail(name, "the XSVF does not name the options to convert it with")
        options = [match.group(1).decode(), match.group(2).decode()]
        # -V: qbxconv also holds the program it writes against the XSVF.
        status = self.convert(xsvf, again, config, options + ["-V"])
        if status != 0:
            return self.fail(name, f"qbxconv -V rejects the XSVF (status {status})")
        self.compared += 1
        if self.same(qbx, again).returncode == 0:
            self.exact += 1
            return
        svf = self.path("a.svf")
        self.dump("--svf", qbx, svf)
        reading = XsvfReading()
        try:
            with open(svf, encoding="latin-1") as f:
                text = reading.text(f.read())
        except Unsupported as what:
            return self.fail(name, f"no model of the XSVF reading of {what}")
        reference = self.path("reference.svf")
        with open(reference, "w") as f:
            f.write(text)
        expected = self.path("reference.qbx")
        if self.convert(reference, expected, config, options) != 0:
            return self.fail(name, "the SVF of what the XSVF says does not convert")
        result = self.same(expected, again)
        if result.returncode != 0:
            return self.fail(name, "the XSVF's program differs from what XSVF can say:\n" + result.stdout.decode())
        self.changes.update(reading.changes)
        print(f"{name}: equal once " + ", ".join(f"{k} ({v})" for k, v in sorted(reading.changes.items())),
              flush=True)

    def plays(self, openocd, name, svf, config):
        """The XSVF of the SVF's program without TDO and MASK plays in OpenOCD."""
        with open(svf, encoding="latin-1") as f:
            text = without_tdo_and_mask(f.read())
        plain, qbx, xsvf = self.path("plain.svf"), self.path("plain.qbx"), self.path("plain.xsvf")
        with open(plain, "w", encoding="latin-1") as f:
            f.write(text)
        if self.convert(plain, qbx, config, []) != 0:
            return self.fail(name, "does not convert without TDO and MASK")
        self.dump("--xsvf", qbx, xsvf)
        result = run([openocd] + OPENOCD_SETUP + ["-c", f"xsvf plain {xsvf} quiet", "-c", "shutdown"])
        said = result.stdout.decode(errors="replace") + result.stderr.decode(errors="replace")
        if "XSVF file programmed successfully" not in said:
            errors = [line for line in said.splitlines() if "rror" in line or "abort" in line]
            return self.fail(name, "OpenOCD does not play it: " + "; ".join(errors[:5]))
        print(f"{name}: plays in OpenOCD", flush=True)


def case_inputs(cases):
    """(name, expected program, configuration) of the cases that convert."""
    found = []
    for case in sorted(os.listdir(cases)):
        folder = os.path.join(cases, case)
        try:
            with open(os.path.join(folder, "expected.status")) as f:
                if f.read().strip() != "0":
                    continue
        except OSError:
            continue
        qbx = os.path.join(folder, "expected.qbx")
        if os.path.isfile(qbx) and os.path.isfile(os.path.join(folder, "config.cfg")):
            found.append((case, qbx, os.path.join(folder, "config.cfg")))
    return found


def main():
    parser = tool_arguments()
    parser.add_argument("--cases")
    parser.add_argument("--demo")
    args = parser.parse_args()

    why = missing(args.qbxdump, args.qbxconv, [args.corpus, args.cases], args.openocd)
    if why:
        print(f"skipped: {why}")
        return SKIPPED
    openocd = shutil.which("openocd") if args.openocd else None

    svfs = [(args.demo, args.config)] if args.demo else []
    if args.corpus:
        svfs += [(os.path.join(args.corpus, n), args.config)
                 for n in sorted(os.listdir(args.corpus)) if n.endswith(".svf")]
    with tempfile.TemporaryDirectory(prefix="qbx_xsvf_round_trip_") as work:
        trip = XsvfTrip(args.qbxdump, args.qbxconv, work)
        played = 0
        for svf, config in svfs:
            name = os.path.basename(svf)
            if openocd:
                trip.plays(openocd, name, svf, config)
                played += 1
                continue
            qbx = trip.path("a.qbx")
            if trip.convert(svf, qbx, config, []) != 0:
                print(f"{name}: does not convert, left out", flush=True)
                continue
            trip.round_trip(name, qbx, config)
        for name, qbx, config in case_inputs(args.cases) if args.cases else []:
            trip.round_trip(name, qbx, config)
    if openocd:
        print(f"{played - len(trip.failures)} of {played} XSVF files play in OpenOCD")
    else:
        print(f"{trip.compared} programs came back through XSVF: {trip.exact} exactly, the others "
              "equal to what XSVF can say of them; changes: " +
              (", ".join(f"{k} ({v})" for k, v in sorted(trip.changes.items())) or "none"))
    return outcome(trip.failures)


if __name__ == "__main__":
    sys.exit(main())
