#!/usr/bin/env python3
"""qbxconv on XSVF input, end to end, checked with qbxdump.

  --corpus DIR   the XSVF files of DIR (real files, some with the SVF they
                 were made from): each converts, and converts to the program
                 of the same operation written as SVF; skipped (status 77)
                 when DIR is not there
  --driver       what the command line does with XSVF: the name or the
                 content picks the reader, refused instructions and broken
                 files fail with status 255 and leave no output, an exception
                 names the instruction

Programs are compared with `qbxdump --diff`, which compares what they do on
the TAP. Where XSVF and SVF say different things, the SVF side is changed to
say what the XSVF says, and the test names each change and its reason.

Exit status 0 when everything holds, 1 otherwise, 77 when skipped.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

SKIPPED = 77

# The SVF readings of the corpus files that came without their SVF source,
# written by hand from the instructions (XREPEAT has no SVF form and is left
# out; XTDOMASK becomes the MASK of the next SDR with TDO; a mask of zeros
# compares nothing, so that scan has no TDO).
HAND_WRITTEN_SVF = {
    "mrjimenez_JTAG__all_idcode_simpler.xsvf": """
        STATE RESET;
        SDR 32 TDI (00000000);
    """,
    "mrjimenez_JTAG__XC9572XL_DeviceID.xsvf": """
        STATE RESET; STATE IDLE;
        SIR 8 TDI (FE);
        SDR 32 TDI (00000000) TDO (F9604093) MASK (0FFFFFFF);
        SIR 8 TDI (FF); SIR 8 TDI (FE);
        SDR 32 TDI (00000000) TDO (F9604093);
        SIR 8 TDI (FF); SIR 8 TDI (FE);
        SDR 32 TDI (00000000) TDO (F9604093);
        STATE RESET; STATE IDLE;
        SIR 8 TDI (FF);
        SDR 1 TDI (0);
    """,
}

# The warnings each corpus file gives, and nothing else on standard error.
WARNINGS = {
    "mrjimenez_JTAG__XC2C64A_idcode.xsvf": "byte 69 (instruction 18)",
    "mrjimenez_JTAG__XC9572XL_DeviceID.xsvf": "byte 0 (instruction 1)",
}


def xsvf_source_as_converted(svf_text):
    """The SVF twin of XC2C64A_idcode, changed where the two files differ.

    - TRST OFF: the XSVF was written without XTRST.
    - SIR ... TDO MASK: XSIR has no expected value, so the XSVF's IR scans
      compare nothing.
    - The XSVF resets the TAP (XSTATE RESET, XSTATE IDLE) before its last
      IR scan, where the SVF goes straight on.
    """
    text = svf_text.replace("TRST OFF;", "")
    text = re.sub(r"(SIR 8 TDI \(ff\)) TDO \(01\) MASK \(03\)", r"\1", text)
    last = text.rindex("SIR 8 TDI (ff) ;")
    return text[:last] + "STATE RESET;\nSTATE IDLE;\n" + text[last:]


class Check:
    def __init__(self, qbxconv, qbxdump, config, work):
        self.qbxconv = qbxconv
        self.qbxdump = qbxdump
        self.config = config
        self.work = work
        self.failures = 0

    def fail(self, name, what):
        self.failures += 1
        print(f"FAIL {name}: {what}", flush=True)

    def path(self, name):
        return os.path.join(self.work, name)

    def write(self, name, data):
        mode = "wb" if isinstance(data, bytes) else "w"
        with open(self.path(name), mode) as f:
            f.write(data)
        return self.path(name)

    def convert(self, source, qbx, *options):
        if os.path.exists(qbx):
            os.remove(qbx)
        return subprocess.run([self.qbxconv, self.config, source, qbx, *options],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def same_program(self, name, xsvf, svf):
        """Converts both and compares them with qbxdump --diff."""
        a, b = self.path("a.qbx"), self.path("b.qbx")
        for source, qbx in ((xsvf, a), (svf, b)):
            result = self.convert(source, qbx)
            if result.returncode != 0:
                self.fail(name, f"{os.path.basename(source)} does not convert:\n{result.stderr}")
                return
        diff = subprocess.run([self.qbxdump, "--diff", a, b], stdout=subprocess.PIPE, text=True)
        if diff.returncode != 0:
            self.fail(name, "the XSVF and the SVF convert to different programs:\n" + diff.stdout)
        else:
            print(f"ok   {name}", flush=True)

    # ---- corpus -------------------------------------------------------------

    def corpus(self, folder):
        for name in sorted(os.listdir(folder)):
            if not name.endswith(".xsvf"):
                continue
            xsvf = os.path.join(folder, name)
            self.converts_with_its_warnings(name, xsvf)
            twin = os.path.join(folder, name[:-len(".xsvf")] + ".svf")
            if os.path.exists(twin):
                with open(twin) as f:
                    svf = self.write("twin.svf", xsvf_source_as_converted(f.read()))
                self.same_program(name + " and its SVF", xsvf, svf)
            elif name in HAND_WRITTEN_SVF:
                svf = self.write("hand.svf", HAND_WRITTEN_SVF[name])
                self.same_program(name + " and its SVF reading", xsvf, svf)
            else:
                self.fail(name, "no SVF to compare with")

    def converts_with_its_warnings(self, name, xsvf):
        result = self.convert(xsvf, self.path("c.qbx"))
        expected = ""
        if name in WARNINGS:
            expected = ("WARNING in input file\n\tXREPEAT Ignored: the QK502 compares once at "
                        + WARNINGS[name] + "\n")
        if result.returncode != 0 or result.stderr != expected:
            self.fail(name, f"status {result.returncode}, standard error:\n{result.stderr}")

    # ---- command line -------------------------------------------------------

    def driver(self):
        self.content_picks_the_reader()
        self.runtest_is_a_time()
        self.refused_and_broken_files_fail()
        self.exception_names_the_instruction()

    def content_picks_the_reader(self):
        program = bytes.fromhex("1C01 1200 1201 0208A5 0800000010 01FFFF 0912345678 00")
        svf = "TRST OFF;\nSTATE RESET;\nSTATE IDLE;\nSIR 8 TDI (A5);\nSDR 16 TDI (1234) TDO (5678);\n"
        self.same_program("an .xsvf name", self.write("p.xsvf", program), self.write("p.svf", svf))
        self.same_program("XSVF content under another name", self.write("p.bin", program), self.path("p.svf"))

    def runtest_is_a_time(self):
        # XRUNTEST counts microseconds where SVF here counts clocks: at the
        # configuration's TCK of 5 MHz, 1000 us are 5000 clocks.
        program = bytes.fromhex("04000003E8 020801 00")
        svf = "SIR 8 TDI (01);\nRUNTEST IDLE 5000 TCK ENDSTATE IDLE;\n"
        self.same_program("XRUNTEST microseconds against SVF clocks",
                          self.write("t.xsvf", program), self.write("t.svf", svf))

    def refused_and_broken_files_fail(self):
        cases = [
            ("XLSDR", "020801 1900000005 00", "XLSDR Not Supported: the QK502 cannot repeat a scan",
             "byte 3 (instruction 2)"),
            ("truncated data", "0800000020 03AABB", "XSDR runs past the end of the file",
             "byte 5 (instruction 2)"),
            ("no XCOMPLETE", "020801", "File ends without XCOMPLETE", "byte 3 (instruction 2)"),
            ("unknown code", "020801 2A", "Unknown instruction code 0x2A", "byte 3 (instruction 2)"),
        ]
        for name, program, message, where in cases:
            qbx = self.path("f.qbx")
            result = self.convert(self.write("f.xsvf", bytes.fromhex(program)), qbx)
            report = f"ERROR Processing input file\n\t{message} at {where}\n"
            if (result.returncode != 255 or result.stderr != report
                    or not result.stdout.endswith("Processing Failed\n") or os.path.exists(qbx)):
                self.fail(name, f"status {result.returncode}, standard error:\n{result.stderr}")
            else:
                print(f"ok   {name}", flush=True)

    def exception_names_the_instruction(self):
        # A run in Pause-DR that ends in Exit2-IR needs a path of 8 clocks,
        # one more than the controller's macro holds after a run.
        source = self.write("e.xsvf", bytes.fromhex("020801 17060E00000000 00"))
        result = self.convert(source, self.path("e.qbx"))
        report = ("TapDevice exception: Excess post-shift bits in QK502::TapMacro\n"
                  f"\tprocessing byte 3 (instruction 2) in {source}\n")
        if result.returncode != 255 or result.stderr != report:
            self.fail("exception", f"status {result.returncode}, standard error:\n{result.stderr}")
        else:
            print("ok   exception", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qbxconv", required=True)
    parser.add_argument("--qbxdump", required=True)
    parser.add_argument("--config", required=True)
    parser.add_argument("--corpus")
    parser.add_argument("--driver", action="store_true")
    args = parser.parse_args()
    if args.corpus and not os.path.isdir(args.corpus):
        print(f"skipped: no XSVF corpus at {args.corpus}")
        return SKIPPED
    with tempfile.TemporaryDirectory() as work:
        check = Check(args.qbxconv, args.qbxdump, args.config, work)
        if args.corpus:
            check.corpus(args.corpus)
        if args.driver:
            check.driver()
    return 1 if check.failures else 0


if __name__ == "__main__":
    sys.exit(main())
