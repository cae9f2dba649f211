#!/usr/bin/env python3
"""Writes the benchmark SVF inputs, deterministically, into a folder.

  gen_inputs.py OUTDIR [--max-bits N]
  gen_inputs.py --short COUNT FILE     only the short-command file, COUNT commands
  gen_inputs.py --tiny COUNT FILE      only a tiny-scan file, COUNT scans (14000000: 250 MB)

Files (each written only when missing, so reruns are cheap):
  sdr_1e6.svf .. sdr_1e9.svf   one SDR of 10^k bits, TDI wrapped at 64 digits per line
  scans_20k.svf                20,000 scans of 32 to 4096 bits with TDI, TDO and MASK
  tiny_1e6.svf                 10^6 tiny scans
  short_1e6.svf                10^6 short commands: SIR 8 or SDR of 8 to 40 bits, each with
                               TDI, TDO and MASK (interconnect tests, programming loops)
  fpga_100mb.svf               about 100 MB of FPGA-style programming: SDRs of 10^6 to 10^7 bits
Every file starts with the same small preamble (a state reset and an IR scan),
so both tools under test see an ordinary programming-style file.
"""
import os
import random
import sys

PREAMBLE = "! generated benchmark input\nTRST OFF;\nENDIR IDLE;\nENDDR IDLE;\nSTATE RESET;\nSIR 8 TDI (02);\n"
WRAP = 64


def hex_digits(rng, count, bits=None):
    """count hex digits from rng, as one string; only the low `bits` bits may be
    set, so no digit carries bits beyond the scan length."""
    if bits is None:
        bits = 4 * count
    return format(rng.getrandbits(bits), "0%dX" % count) if count else ""


def write_one_sdr(path, bits, seed):
    rng = random.Random(seed)
    digits = (bits + 3) // 4
    with open(path, "w", newline="\n") as f:
        f.write(PREAMBLE)
        f.write("SDR %d TDI (\n" % bits)
        # First digit carries only the bits that fit the length.
        left = digits
        block = 1 << 16  # digits generated per call
        pending = ""
        while left > 0:
            n = min(block, left)
            pending += hex_digits(rng, n)
            left -= n
            while len(pending) >= WRAP:
                f.write(pending[:WRAP])
                f.write("\n")
                pending = pending[WRAP:]
        if pending:
            f.write(pending + "\n")
        f.write(");\nRUNTEST 100 TCK;\nSTATE RESET;\n")


def write_fpga(path, target_bytes, seed):
    """Configuration-style file: instruction, long data scan, wait; repeated."""
    rng = random.Random(seed)
    written = 0
    with open(path, "w", newline="\n") as f:
        f.write(PREAMBLE)
        while written < target_bytes:
            bits = rng.randint(10**6, 10**7) // 4 * 4
            f.write("SIR 8 TDI (%02X);\nSDR %d TDI (\n" % (rng.getrandbits(8), bits))
            left = bits // 4
            while left > 0:
                n = min(1 << 16, left)
                digits = hex_digits(rng, n)
                for i in range(0, n, WRAP):
                    f.write(digits[i:i + WRAP])
                    f.write("\n")
                left -= n
            f.write(");\nRUNTEST IDLE 1000 TCK 1.0E-3 SEC;\n")
            written = f.tell()
        f.write("STATE RESET;\n")


def write_scans(path, count, min_bits, max_bits, seed, with_expect=True):
    rng = random.Random(seed)
    with open(path, "w", newline="\n") as f:
        f.write(PREAMBLE)
        for i in range(count):
            bits = rng.randint(min_bits, max_bits)
            d = (bits + 3) // 4
            if i % 16 == 0:
                f.write("SIR 8 TDI (%02X);\n" % rng.getrandbits(8))
            tdi = hex_digits(rng, d, bits)
            if with_expect:
                tdo = hex_digits(rng, d, bits)
                mask = hex_digits(rng, d, bits)
                f.write("SDR %d TDI (%s)\n\tTDO (%s)\n\tMASK (%s);\n" % (bits, tdi, tdo, mask))
            else:
                f.write("SDR %d TDI (%s);\n" % (bits, tdi))
        f.write("RUNTEST 100 TCK;\nSTATE RESET;\n")


def write_short(path, count, seed):
    """Many short commands, as interconnect tests and programming loops are:
    about one in four an instruction scan, the rest data scans of 8 to 40 bits,
    every one with expected TDO and a MASK. The expected TDO is the TDI, which
    is what OpenOCD's dummy adapter reads back: OpenOCD then compares without
    failing, instead of spending its time logging mismatches."""
    rng = random.Random(seed)
    with open(path, "w", newline="\n") as f:
        f.write(PREAMBLE)
        for _ in range(count):
            if rng.random() < 0.25:
                tdi = "%02X" % rng.getrandbits(8)
                f.write("SIR 8 TDI (%s) TDO (%s) MASK (%02X);\n" % (tdi, tdi, rng.getrandbits(8)))
            else:
                bits = rng.randint(8, 40)
                d = (bits + 3) // 4
                tdi = hex_digits(rng, d, bits)
                f.write("SDR %d TDI (%s) TDO (%s) MASK (%s);\n"
                        % (bits, tdi, tdi, hex_digits(rng, d, bits)))
        f.write("RUNTEST 100 TCK;\nSTATE RESET;\n")


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    if sys.argv[1] == "--short":
        write_short(sys.argv[3], int(sys.argv[2]), 1000001)
        return 0
    if sys.argv[1] == "--tiny":
        write_scans(sys.argv[3], int(sys.argv[2]), 1, 16, 1000000, with_expect=False)
        return 0
    out = sys.argv[1]
    max_bits = 10**9
    if "--max-bits" in sys.argv:
        max_bits = int(sys.argv[sys.argv.index("--max-bits") + 1])
    os.makedirs(out, exist_ok=True)
    jobs = []
    for k in range(6, 10):
        if 10**k <= max_bits:
            jobs.append(("sdr_1e%d.svf" % k, lambda p, k=k: write_one_sdr(p, 10**k, k)))
    jobs.append(("scans_20k.svf", lambda p: write_scans(p, 20000, 32, 4096, 20000)))
    jobs.append(("fpga_100mb.svf", lambda p: write_fpga(p, 100 * 10**6, 100)))
    jobs.append(("tiny_1e6.svf", lambda p: write_scans(p, 10**6, 1, 16, 1000000, with_expect=False)))
    jobs.append(("short_1e6.svf", lambda p: write_short(p, 10**6, 1000001)))
    for name, make in jobs:
        path = os.path.join(out, name)
        if os.path.exists(path):
            continue
        tmp = path + ".part"
        make(tmp)
        os.replace(tmp, path)
        print("wrote", path, os.path.getsize(path), "bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
