#!/usr/bin/env python3
"""qbxdump --svf and --diff against qbxconv and OpenOCD.

Round trip: SVF -> qbxconv -> QBX -> qbxdump --svf -> SVF' -> qbxconv -> QBX',
then `qbxdump --diff QBX QBX'` must say the two do the same. SVF' is converted
with the -I and -F options its opening comment names, which are those of the
first conversion.

  --corpus DIR     every SVF file of DIR that converts (status 0); skipped
                   (status 77) when DIR is not there
  --generated N    N generated SVF programs (a fixed seed, so every run makes
                   the same ones), each converted with a few option sets
  --openocd        with --corpus: instead of converting SVF' again, play it in
                   OpenOCD's SVF player on the dummy adapter (skipped when
                   openocd is missing)
  --user-commands  programs with user commands that SVF' must leave as
                   comments lose nothing else
  --options        the same SVF converted with -L, -EB, MaximumVectors 1 and
                   8 compares equal with --diff; a program with one TDI bit
                   changed compares different and names the record

Exit status 0 when everything holds, 1 otherwise, 77 when skipped.
"""
import argparse
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile

SKIPPED = 77
STABLE = ["RESET", "IDLE", "DRPAUSE", "IRPAUSE"]
ALL_STATES = ["RESET", "IDLE", "DRSELECT", "DRCAPTURE", "DRSHIFT", "DREXIT1", "DRPAUSE", "DREXIT2",
              "DRUPDATE", "IRSELECT", "IRCAPTURE", "IRSHIFT", "IREXIT1", "IRPAUSE", "IREXIT2",
              "IRUPDATE"]
OPTION_LINE = re.compile(r"^! initial state \S+, final state \S+: convert with (-I\S+) (-F\S+)", re.M)


def run(args, **kwargs):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)


class RoundTrip:
    def __init__(self, qbxdump, qbxconv, config, work):
        self.qbxdump = qbxdump
        self.qbxconv = qbxconv
        self.config = config
        self.work = work
        self.failures = []

    def fail(self, name, what):
        self.failures.append(f"{name}: {what}")
        print(f"FAIL {name}: {what}", flush=True)

    def convert(self, svf, qbx, options, config=None):
        result = run([self.qbxconv, config or self.config, svf, qbx] + options)
        return result.returncode

    def svf_of(self, name, qbx, svf):
        """qbxdump --svf QBX > SVF; the -I/-F options its comment names, or None."""
        with open(svf, "wb") as out:
            result = subprocess.run([self.qbxdump, "--svf", qbx], stdout=out, stderr=subprocess.PIPE)
        if result.returncode != 0:
            self.fail(name, f"qbxdump --svf exits {result.returncode}: {result.stderr.decode()}")
            return None
        with open(svf, encoding="utf-8", errors="replace") as f:
            match = OPTION_LINE.search(f.read(4096))
        if not match:
            self.fail(name, "SVF' does not name the options to convert it with")
            return None
        return [match.group(1), match.group(2)]

    def diff(self, a, b):
        return run([self.qbxdump, "--diff", a, b])

    def round_trip(self, name, svf, options, config=None, compare=True):
        """True when converted; records a failure when the round trip breaks.
        Without `compare` only SVF' is written (to b.svf in the work folder)."""
        qbx = os.path.join(self.work, "a.qbx")
        if self.convert(svf, qbx, options, config) != 0:
            return False
        svf2 = os.path.join(self.work, "b.svf")
        again = self.svf_of(name, qbx, svf2)
        if again is None or not compare:
            return True
        qbx2 = os.path.join(self.work, "b.qbx")
        status = self.convert(svf2, qbx2, again + [o for o in options if o.startswith("-E") or o == "-L"],
                              config)
        if status != 0:
            self.fail(name, f"qbxconv rejects SVF' (status {status})")
            self.keep(name, svf, svf2)
            return True
        result = self.diff(qbx, qbx2)
        if result.returncode != 0:
            self.fail(name, "QBX and QBX' differ:\n" + result.stdout.decode() + result.stderr.decode())
            self.keep(name, svf, svf2)
        return True

    def keep(self, name, svf, svf2):
        """Leaves the failing pair beside the work folder's parent for a look."""
        keep = os.environ.get("QBX_KEEP_FAILURES")
        if keep:
            os.makedirs(keep, exist_ok=True)
            shutil.copy(svf, os.path.join(keep, name + ".svf"))
            shutil.copy(svf2, os.path.join(keep, name + ".again.svf"))


# ---- generated programs -------------------------------------------------------

def hex_digits(rng, bits):
    value = rng.getrandbits(bits)
    return format(value, "X").zfill((bits + 3) // 4)


def generated_program(rng):
    """A random SVF program in the subset qbxconv reads."""
    lines = []
    if rng.random() < 0.5:
        lines.append("TRST OFF;")
    lines.append("STATE RESET;")
    last_length = {"SIR": 0, "SDR": 0}
    for _ in range(rng.randint(5, 40)):
        pick = rng.random()
        if pick < 0.35:
            reg = rng.choice(["SIR", "SDR", "SIRP", "SDRP"] if rng.random() < 0.15 else ["SIR", "SDR"])
            n = rng.choice([1, 3, 8, 31, 32, 33, 64, 100, rng.randint(1, 300), 4000])
            parts = [f"{reg} {n}"]
            # A scan may leave TDI out only at the length of the register's last scan.
            if rng.random() < 0.9 or last_length[reg[:3]] != n:
                parts.append(f"TDI ({hex_digits(rng, n)})")
            if rng.random() < 0.5:
                parts.append(f"TDO ({hex_digits(rng, n)})")
                if rng.random() < 0.6:
                    parts.append(f"MASK ({hex_digits(rng, n)})")
            if rng.random() < 0.1:
                parts.append(f"SMASK ({hex_digits(rng, n)})")
            last_length[reg[:3]] = n
            lines.append(" ".join(parts) + ";")
        elif pick < 0.45:
            # Now and then an end state SVF players refuse but qbxconv takes.
            states = STABLE if rng.random() < 0.9 else ALL_STATES
            lines.append(f"{rng.choice(['ENDIR', 'ENDDR'])} {rng.choice(states)};")
        elif pick < 0.55:
            states = STABLE if rng.random() < 0.9 else ALL_STATES
            run_state = rng.choice(states + [""])
            end = f" ENDSTATE {rng.choice(states)}" if rng.random() < 0.6 else ""
            if rng.random() < 0.7:
                lines.append(f"RUNTEST {run_state} {rng.randint(0, 100000)} TCK{end};")
            else:
                lines.append(f"RUNTEST {run_state} 1.0E-3 SEC{end};")
        elif pick < 0.67:
            pick = rng.random()
            if pick < 0.4:
                lines.append(f"STATE {rng.choice(STABLE)};")
            elif pick < 0.55:
                # Stable states far apart: qbxconv takes its own path to each.
                lines.append("STATE " + " ".join(rng.choice(STABLE) for _ in range(2)) + ";")
            elif pick < 0.6:
                lines.append("STATE;")
            else:
                # A walk of single steps, as SVF files write explicit paths.
                walk = ["IREXIT2", "IRUPDATE", "DRSELECT", "DRCAPTURE", "DREXIT1", "DRPAUSE"]
                lines.append("STATE IRPAUSE;")
                lines.append("STATE " + " ".join(walk) + ";")
        elif pick < 0.8:
            kind = rng.choice(["HIR", "TIR", "HDR", "TDR"])
            if rng.random() < 0.3:
                lines.append(f"{kind} 0;")
            else:
                n = rng.randint(1, 40)
                lines.append(f"{kind} {n} TDI ({hex_digits(rng, n)});")
        elif pick < 0.88:
            lines.append(f"TRST {rng.choice(['ON', 'OFF', 'Z', 'ABSENT'])};")
        elif pick < 0.92:
            lines.append("FREQUENCY 1E6 HZ;")
        elif pick < 0.96:
            lines.append("XUSER prog a;b \"x y\"")
        else:
            lines.append("STATE IDLE;")
    return "\n".join(lines) + "\n"


def check_generated(trip, count):
    rng = random.Random(15)
    option_sets = [[], ["-L"], ["-EB"], ["-IRTI", "-FRTI"], ["-ITLR", "-FUNK"], ["-FPDR"]]
    converted = 0
    for i in range(count):
        svf = os.path.join(trip.work, f"gen{i}.svf")
        with open(svf, "w") as f:
            f.write(generated_program(rng))
        options = option_sets[i % len(option_sets)]
        if trip.round_trip(f"generated {i} {' '.join(options)}".strip(), svf, options):
            converted += 1
    print(f"{converted} of {count} generated programs converted and came back the same")
    if converted < count // 2:
        trip.fail("generated", "fewer than half of the generated programs convert")


# ---- the corpus and OpenOCD ---------------------------------------------------

OPENOCD_SETUP = [
    # No servers: a second OpenOCD (another test, a benchmark) would hold the ports.
    "-c", "gdb_port disabled",
    "-c", "telnet_port disabled",
    "-c", "tcl_port disabled",
    "-c", "adapter driver dummy",
    "-c", "adapter speed 1000",
    "-c", "transport select jtag",
    # The dummy adapter shifts nothing back, so the chain is declared with no
    # IR capture bits or IDCODE to check.
    "-c", "jtag newtap chip tap -irlen 8 -irmask 0 -ircapture 0 -expected-id 0",
    "-c", "init",
]


def openocd_errors(openocd, svf):
    """What OpenOCD's SVF player finds wrong with `svf`: [] when it plays it.

    The file plays on the dummy adapter, so every state move and path goes
    through OpenOCD's JTAG layer, which refuses what a TAP cannot do (a path
    that does not end in a stable state, a step that is no transition). The
    dummy shifts back what it likes, so TDO checks fail: those mismatches are
    the dummy's, not the file's, and `ignore_error` lets the player go on
    past them. Whatever else it reports (a command it cannot read, a state it
    refuses), and a count of errors other than TDO checks, is a fault.
    """
    result = run([openocd] + OPENOCD_SETUP + ["-c", f"svf {svf} quiet ignore_error", "-c", "shutdown"])
    text = result.stderr.decode(errors="replace") + result.stdout.decode(errors="replace")
    start = text.find("svf processing file")
    if start < 0:
        return [f"OpenOCD did not start the file (status {result.returncode})"]
    text = text[start:]
    problems = []
    tdo_checks = 0
    for line in text.splitlines():
        if not line.startswith("Error"):
            continue
        if "tdo check error" in line:
            tdo_checks += 1
        elif re.match(r"Error:\s+(READ|WANT|MASK) = ", line):
            pass
        elif line.startswith("Error: SVF: can not move to"):
            # Printed for state moves in nil mode, for the corpus files themselves
            # too, and not counted as errors.
            pass
        else:
            problems.append(line)
    summary = re.search(r"svf file programmed \S+ for (\d+) commands with (\d+) errors", text)
    if not summary:
        problems.append("OpenOCD did not finish the file")
    elif int(summary.group(2)) != tdo_checks:
        problems.append(f"{summary.group(2)} errors counted, {tdo_checks} of them TDO checks")
    return problems


def check_corpus(trip, corpus, openocd):
    names = sorted(n for n in os.listdir(corpus) if n.endswith(".svf"))
    converted = 0
    for name in names:
        path = os.path.join(corpus, name)
        if not trip.round_trip(name, path, [], compare=openocd is None):
            print(f"{name}: does not convert, left out", flush=True)
            continue
        converted += 1
        if openocd:
            problems = openocd_errors(openocd, os.path.join(trip.work, "b.svf"))
            if problems:
                trip.fail(name, "OpenOCD: " + "; ".join(problems[:5]))
    if openocd:
        print(f"{converted} of {len(names)} corpus files converted; SVF' of each plays in OpenOCD")
    else:
        print(f"{converted} of {len(names)} corpus files converted and came back the same")


# ---- user commands SVF cannot carry -------------------------------------------

# Each program holds a user command whose words an XUSER line would not give
# back (a word that opens a double quote and does not close it: qbxconv cut
# it at 40 characters, or it was written so), then scans, then a user command
# with a quoted text, whose quotes the first one must not run into.
USER_COMMAND_PROGRAMS = {
    "cut quote": 'STATE RESET;\nXUSER prog "' + "a" * 48 + '"\nSIR 8 TDI (01);\n'
                 'SDR 16 TDI (1234) TDO (5678);\nXUSER run "x y"\nSDR 8 TDI (AB);\n',
    "unclosed quote": 'STATE RESET;\nSIR 8 TDI (02);\nXUSER "tail\nSDR 8 TDI (CD);\n'
                      'RUNTEST 100 TCK;\n',
}


def listing_lines(trip, qbx, what):
    result = run([trip.qbxdump] + what + [qbx])
    return result.stdout.decode(errors="replace").splitlines()


def check_user_commands(trip):
    """SVF' leaves such a command as a comment and loses nothing after it: QBX
    and QBX' trace the same, and every other user command comes back."""
    for name, text in USER_COMMAND_PROGRAMS.items():
        svf = os.path.join(trip.work, "user.svf")
        with open(svf, "w") as f:
            f.write(text)
        qbx = os.path.join(trip.work, "user.qbx")
        if trip.convert(svf, qbx, []) != 0:
            trip.fail(name, "does not convert")
            continue
        svf2 = os.path.join(trip.work, "user.again.svf")
        options = trip.svf_of(name, qbx, svf2)
        if options is None:
            continue
        qbx2 = os.path.join(trip.work, "user.again.qbx")
        if trip.convert(svf2, qbx2, options) != 0:
            trip.fail(name, "qbxconv rejects SVF'")
            continue
        if listing_lines(trip, qbx, ["--trace"]) != listing_lines(trip, qbx2, ["--trace"]):
            trip.fail(name, "QBX and QBX' trace differently: SVF' lost commands")
            trip.keep(name.replace(" ", "_"), svf, svf2)
        execs = [l.split(" EXEC ", 1)[1].split(" ", 1)[1] for l in listing_lines(trip, qbx, [])
                 if " EXEC " in l]
        execs2 = [l.split(" EXEC ", 1)[1].split(" ", 1)[1] for l in listing_lines(trip, qbx2, [])
                  if " EXEC " in l]
        if execs2 != [e for e in execs if 'x y' in e]:
            trip.fail(name, f"user commands {execs} came back as {execs2}")
        with open(svf2) as f:
            if not any(l.startswith("! record ") and "user command XUSER" in l for l in f):
                trip.fail(name, "SVF' does not say which user command it leaves out")
    if not trip.failures:
        print(f"{len(USER_COMMAND_PROGRAMS)} programs with user commands SVF cannot carry came "
              "back whole")


# ---- --diff across conversion options -------------------------------------------

def flip_first_tdi_bit(qbx):
    """Flips bit 0 of the first TDI word of the first vector record that sends
    TDI; returns that record's number."""
    data = bytearray(open(qbx, "rb").read())
    order = "<" if data[:4] == b"2XBQ" else ">"
    at, number = 96, 0
    while at < len(data):
        rtype, length = struct.unpack_from(order + "II", data, at)
        if rtype == 0xFFFF0003 and struct.unpack_from(order + "I", data, at + 20)[0] > 0:
            word = struct.unpack_from(order + "I", data, at + 32)[0] ^ 1
            struct.pack_into(order + "I", data, at + 32, word)
            open(qbx, "wb").write(data)
            return number
        at += length
        number += 1
    raise RuntimeError("no vector record with TDI")


def check_options(trip, svf):
    base = os.path.join(trip.work, "base.qbx")
    if trip.convert(svf, base, []) != 0:
        trip.fail("options", f"{svf} does not convert")
        return
    with open(trip.config) as f:
        settings = [line for line in f if not line.lstrip().startswith("MaximumVectors")]
    variants = [("-L", ["-L"], None), ("-EB", ["-EB"], None)]
    for vectors in (1, 8):
        config = os.path.join(trip.work, f"vectors{vectors}.cfg")
        with open(config, "w") as f:
            f.writelines(settings + [f"MaximumVectors = {vectors}\n"])
        variants.append((f"MaximumVectors = {vectors}", [], config))
    for label, options, config in variants:
        other = os.path.join(trip.work, "variant.qbx")
        if trip.convert(svf, other, options, config) != 0:
            trip.fail("options", f"{label}: does not convert")
            continue
        if open(other, "rb").read() == open(base, "rb").read():
            trip.fail("options", f"{label}: the same bytes, so the comparison shows nothing")
        result = trip.diff(base, other)
        if result.returncode != 0:
            trip.fail("options", f"{label}: --diff says different:\n{result.stdout.decode()}")
    changed = os.path.join(trip.work, "changed.qbx")
    shutil.copy(base, changed)
    record = flip_first_tdi_bit(changed)
    result = trip.diff(base, changed)
    out = result.stdout.decode()
    if result.returncode != 1 or f"(vector record {record} at byte" not in out:
        trip.fail("options", f"one TDI bit changed in record {record}: status {result.returncode}\n{out}")
    print("--diff: -L, -EB, MaximumVectors 1 and 8 compare equal; a changed TDI bit is found")


def tool_arguments():
    """A parser of the options every round trip takes: the two tools, the
    configuration, the corpus folder and --openocd."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--qbxdump", required=True)
    parser.add_argument("--qbxconv", required=True)
    parser.add_argument("--config", required=True)
    parser.add_argument("--corpus")
    parser.add_argument("--openocd", action="store_true")
    return parser


def main():
    parser = tool_arguments()
    parser.add_argument("--generated", type=int, default=0)
    parser.add_argument("--options", metavar="SVF")
    parser.add_argument("--user-commands", action="store_true")
    args = parser.parse_args()

    why = missing(args.qbxdump, args.qbxconv, [args.corpus], args.openocd)
    if why:
        print(f"skipped: {why}")
        return SKIPPED
    openocd = shutil.which("openocd") if args.openocd else None

    with tempfile.TemporaryDirectory(prefix="qbx_svf_round_trip_") as work:
        trip = RoundTrip(args.qbxdump, args.qbxconv, args.config, work)
        if args.generated:
            check_generated(trip, args.generated)
        if args.corpus:
            check_corpus(trip, args.corpus, openocd)
        if args.options:
            check_options(trip, args.options)
        if args.user_commands:
            check_user_commands(trip)
    return outcome(trip.failures)


def missing(qbxdump, qbxconv, folders, openocd):
    """Why a run must be skipped: a tool not built, an input folder not there,
    OpenOCD asked for and not installed; None when nothing is missing."""
    for tool in (qbxdump, qbxconv):
        if not os.access(tool, os.X_OK):
            return f"{tool} is not built"
    for folder in folders:
        if folder and not os.path.isdir(folder):
            return f"no folder at {folder}"
    if openocd and shutil.which("openocd") is None:
        return "openocd is not installed (Debian package openocd)"
    return None


def outcome(failures):
    """The exit status of a run, after a count of its failures."""
    if failures:
        print(f"{len(failures)} failures")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
