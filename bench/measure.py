#!/usr/bin/env python3
"""Runs one command several times and prints "cpu_seconds wall_seconds peak_kb".

  measure.py RUNS OUTFILE CMD...

Standard output goes to OUTFILE, standard error is discarded. cpu_seconds is
the smallest user + system time of the runs and wall_seconds the smallest
elapsed time; peak_kb is the largest resident set seen (from /usr/bin/time,
since a child's own count would include the Python process it was forked
from). CPU time is the figure to compare on a shared machine: waiting for a
busy core does not count in it.
"""
import os
import subprocess
import sys
import tempfile
import time


def main():
    runs = int(sys.argv[1])
    out = sys.argv[2]
    cmd = sys.argv[3:]
    best_cpu = best_wall = None
    peak = 0
    fd, peak_file = tempfile.mkstemp(suffix=".peak")
    os.close(fd)
    for _ in range(runs):
        with open(out, "wb") as sink, open(os.devnull, "wb") as err:
            start = time.monotonic()
            child = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", peak_file] + cmd,
                                     stdout=sink, stderr=err)
            # The usage of a reaped child includes that of its own reaped children.
            _, _, usage = os.wait4(child.pid, 0)
            wall = time.monotonic() - start
        child.returncode = 0  # reaped above
        with open(peak_file) as f:
            lines = f.read().split()
        if lines:
            peak = max(peak, int(lines[-1]))
        cpu = usage.ru_utime + usage.ru_stime
        best_cpu = cpu if best_cpu is None else min(best_cpu, cpu)
        best_wall = wall if best_wall is None else min(best_wall, wall)
    os.unlink(peak_file)
    print("%.6f %.6f %d" % (best_cpu, best_wall, peak))
    return 0


if __name__ == "__main__":
    sys.exit(main())
