#!/usr/bin/env python3
"""qbxdump --vcd read back by a JTAG decoder nobody here wrote.

Each program's VCD is decoded by sigrok's JTAG protocol decoder:

  sigrok-cli -I vcd -i F.vcd -P jtag:tck=tck:tms=tms:tdi=tdi:tdo=tdo -A jtag=...

and every IR/DR shift it reports must be, in order, a scan of qbxdump's own
trace (--trace --json): the header, the data and the trailer together, the
first bit shifted being bit 0 of the value; TDI as sent, TDO as the program
expects it under its mask (0 where nothing is compared, the header and trailer
included). Header and trailer lengths come from the buffer records of the
listing (--json). A state move that passes through Shift-DR or Shift-IR (a
STATE path through DRSHIFT) shifts too, with TDI and TDO low, and is expected
where the trace moves the TAP that way. Shifts of no bits are left out on both sides: the decoder
reports one at every pass through Update-IR or Update-DR, state moves included.

  --qbx FILE       a QBX program (the demo)
  --corpus DIR     every SVF file of DIR under 60 KB, converted by qbxconv
                   with --config; skipped (status 77) when DIR is not there

Exit status 0 when every shift agrees, 1 otherwise, 77 when skipped (no
sigrok-cli, no corpus, or the programs not built).
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77
CORPUS_LIMIT = 60 * 1024
SHIFT_LINE = re.compile(r"^jtag-1: (IR|DR) (TDI|TDO): ([01]*) \(0x[0-9a-f]+\), (\d+) bits$")


def bits(hex_text, n):
    """The n-bit value of `hex_text` as sigrok prints it: last bit shifted first."""
    if n == 0:
        return ""
    return format(int(hex_text, 16), "b").zfill(n)[-n:]


def json_lines(qbxdump, args, qbx):
    result = subprocess.run([qbxdump] + args + [qbx], stdout=subprocess.PIPE, check=True)
    return json.loads(result.stdout)


# TAP state after one clock: NEXT[state] = (state with TMS 0, state with TMS 1).
NEXT = {
    "TLR": ("RTI", "TLR"), "RTI": ("RTI", "SDS"), "SDS": ("CDR", "SIS"),
    "CDR": ("SDR", "E1D"), "SDR": ("SDR", "E1D"), "E1D": ("PDR", "UDR"),
    "PDR": ("PDR", "E2D"), "E2D": ("SDR", "UDR"), "UDR": ("RTI", "SDS"),
    "SIS": ("CIR", "TLR"), "CIR": ("SIR", "E1I"), "SIR": ("SIR", "E1I"),
    "E1I": ("PIR", "UIR"), "PIR": ("PIR", "E2I"), "E2I": ("SIR", "UIR"),
    "UIR": ("RTI", "SDS"),
}
SHIFT_STATES = {"SDR": "DR", "SIR": "IR"}


def path_shifts(start, tms, record):
    """The shifts a state move makes on its way: every clock taken in Shift-DR
    or Shift-IR shifts one bit, with TDI and TDO low as the dump drives them
    outside a scan (a STATE path through DRSHIFT, say)."""
    shifts = []
    state, count = start, 0
    for bit in tms:
        if state in SHIFT_STATES:
            count += 1
        following = NEXT[state][bit == "1"]
        if count and following not in SHIFT_STATES:
            shifts.append((SHIFT_STATES[state], "0" * count, "0" * count, record))
            count = 0
        state = following
    return shifts, state


def expected_shifts(qbxdump, qbx):
    """(register, TDI bits, TDO bits) of every scan of the trace, and of every
    state move through a Shift state, in order."""
    listing = json_lines(qbxdump, ["--json"], qbx)["records"]
    buffers = [(r["record"], r["kind"], r["data"]) for r in listing if r["type"] == "buffer"]
    shifts = []
    state = "TLR"  # where the dump, and the decoder, start
    for event in json_lines(qbxdump, ["--trace", "--json"], qbx)["trace"]:
        if event["op"] == "STATE":
            shifts += path_shifts(state, event["tms"], event["record"])[0]
        elif event["op"] == "RUN":
            # The run's clocks stay in the state its entry path reaches.
            entry, run_state = path_shifts(state, event["entry"], event["record"])
            shifts += entry + path_shifts(run_state, event["post"], event["record"])[0]
        if "state" in event:
            state = event["state"]
        if event["op"] not in ("SIR", "SDR", "SXR"):
            continue
        reg = {"SIR": "IR", "SDR": "DR", "SXR": None}[event["op"]]
        parts = []  # header, data, trailer: (TDI bits, TDO bits)
        for name in ("hdr", "trl"):
            if event[name] is None:
                parts.append(("", ""))
                continue
            # The buffer the controller shifts: the last one of its kind loaded
            # before the start-register write that started the scan.
            kind = ("ir-" if reg != "DR" else "dr-") + ("header" if name == "hdr" else "trailer")
            data = [d for (n, k, d) in buffers if k == kind and n < event["record"]][-1]
            assert data["hex"] == event[name], (event, data)
            parts.append((bits(data["hex"], data["bits"]), "0" * data["bits"]))
        n = event["len"]
        tdi = bits(event["tdi"], n)
        if event["tdo"] is None:
            tdo = "0" * n
        else:
            tdo = bits(format(int(event["tdo"], 16) & int(event["mask"], 16), "X"), n)
        (htdi, htdo), (ttdi, ttdo) = parts
        if n + len(htdi) + len(ttdi) > 0:  # a scan of no bits shifts nothing to decode
            shifts.append((reg, ttdi + tdi + htdi, ttdo + tdo + htdo, event["record"]))
    return shifts


def decoded_shifts(sigrok, vcd):
    """(register, TDI bits, TDO bits) of every shift the decoder reports."""
    result = subprocess.run(
        [sigrok, "-I", "vcd", "-i", vcd, "-P", "jtag:tck=tck:tms=tms:tdi=tdi:tdo=tdo",
         "-A", "jtag=bitstring-tdi:bitstring-tdo"],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"sigrok-cli exits {result.returncode}: {result.stderr}")
    tdi = []
    tdo = []
    for line in result.stdout.splitlines():
        match = SHIFT_LINE.match(line)
        if not match:
            raise RuntimeError(f"sigrok-cli printed an unexpected line: {line!r}")
        reg, pin, value, count = match.groups()
        assert len(value) == int(count), line
        (tdi if pin == "TDI" else tdo).append((reg, value))
    assert len(tdi) == len(tdo) and all(a[0] == b[0] for a, b in zip(tdi, tdo))
    # The decoder reports a shift of no bits at every pass through Update-IR
    # or Update-DR, also on a state move that never reaches Shift.
    return [(a[0], a[1], b[1]) for a, b in zip(tdi, tdo) if a[1]]


def check(qbxdump, sigrok, qbx, work, name):
    """A list of what disagrees; empty when the decoder finds every scan."""
    vcd = os.path.join(work, "program.vcd")
    with open(vcd, "wb") as out:
        status = subprocess.run([qbxdump, "--vcd", qbx], stdout=out).returncode
    if status != 0:
        return [f"{name}: qbxdump --vcd exits {status}"]
    expected = expected_shifts(qbxdump, qbx)
    decoded = decoded_shifts(sigrok, vcd)
    problems = []
    for i, (want, got) in enumerate(zip(expected, decoded)):
        reg, tdi, tdo, record = want
        if (reg is not None and reg != got[0]) or tdi != got[1] or tdo != got[2]:
            problems.append(f"{name}: shift {i} (record {record}): trace {reg} TDI {tdi} TDO {tdo}, "
                            f"decoded {got[0]} TDI {got[1]} TDO {got[2]}")
            break
    if len(expected) != len(decoded):
        problems.append(f"{name}: the trace has {len(expected)} scans, the decoder found "
                        f"{len(decoded)} shifts")
    if not problems:
        print(f"{name}: {len(expected)} scans decoded as the trace has them", flush=True)
    return problems


def corpus_programs(qbxconv, config, corpus, work):
    """(name, QBX) of every small corpus file that converts."""
    for entry in sorted(os.listdir(corpus)):
        svf = os.path.join(corpus, entry)
        if not entry.lower().endswith(".svf") or os.path.getsize(svf) >= CORPUS_LIMIT:
            continue
        qbx = os.path.join(work, "corpus.qbx")
        result = subprocess.run([qbxconv, config, svf, qbx], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        if result.returncode != 0:
            print(f"{entry}: qbxconv does not convert it (status {result.returncode}); not checked")
            continue
        yield entry, qbx


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qbxdump", required=True)
    parser.add_argument("--qbxconv")
    parser.add_argument("--config")
    parser.add_argument("--qbx")
    parser.add_argument("--corpus")
    args = parser.parse_args()

    sigrok = shutil.which("sigrok-cli")
    if sigrok is None:
        print("skipped: sigrok-cli is not installed (Debian packages sigrok-cli and libsigrokdecode4)")
        return SKIPPED
    tools = [args.qbxdump] + ([args.qbxconv] if args.corpus else [])
    for tool in tools:
        if not os.access(tool, os.X_OK):
            print(f"skipped: {tool} is not built")
            return SKIPPED
    if args.corpus and not os.path.isdir(args.corpus):
        print(f"skipped: no SVF corpus folder at {args.corpus}")
        return SKIPPED

    problems = []
    checked = 0
    with tempfile.TemporaryDirectory(prefix="qbx_vcd_sigrok_") as work:
        if args.qbx:
            problems += check(args.qbxdump, sigrok, args.qbx, work, os.path.basename(args.qbx))
            checked += 1
        if args.corpus:
            for name, qbx in corpus_programs(args.qbxconv, args.config, args.corpus, work):
                problems += check(args.qbxdump, sigrok, qbx, work, name)
                checked += 1
    for problem in problems:
        print("FAIL " + problem)
    if checked == 0:
        print("FAIL no program was checked")
        return 1
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
