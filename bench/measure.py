#!/usr/bin/env python3
"""Runs commands several times, in turns, and prints for each
"cpu_seconds wall_seconds peak_kb" on a line of its own.

  measure.py RUNS [--fresh PATH] OUTFILE CMD... [--- [--fresh PATH] OUTFILE CMD...]...

Each round runs every command once, in the order given, so that all of them
see the same spells of a busy machine (a shared virtual machine can slow down
by tens of percent for seconds at a time): ratios between them are then
steadier than when each is timed in a block of its own. Standard output goes
to the command's OUTFILE, standard error is discarded. cpu_seconds is the
smallest user + system time of the runs and wall_seconds the smallest elapsed
time; --fresh removes PATH before each run of its command, so that a command
writing a file of its own starts from none, as every command's OUTFILE does
(it is opened afresh by this script, and the cost of truncating the last run's
output falls on this script, not on the command); peak_kb is the largest
resident set seen (from /usr/bin/time, since a
child's own count would include the Python process it was forked from). CPU
time is the figure to compare on a shared machine: waiting for a busy core
does not count in it.
"""
import os
import subprocess
import sys
import tempfile
import time


def run_once(fresh, out, cmd, peak_file):
    for path in fresh:
        if os.path.exists(path):
            os.unlink(path)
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
    peak = int(lines[-1]) if lines else 0
    return usage.ru_utime + usage.ru_stime, wall, peak


def main():
    runs = int(sys.argv[1])
    jobs = split_jobs(sys.argv[2:])
    best = [[None, None, 0] for _ in jobs]
    fd, peak_file = tempfile.mkstemp(suffix=".peak")
    os.close(fd)
    try:
        for _ in range(runs):
            for (fresh, out, cmd), b in zip(jobs, best):
                cpu, wall, peak = run_once(fresh, out, cmd, peak_file)
                b[0] = cpu if b[0] is None else min(b[0], cpu)
                b[1] = wall if b[1] is None else min(b[1], wall)
                b[2] = max(b[2], peak)
    finally:
        os.unlink(peak_file)
    for cpu, wall, peak in best:
        print("%.6f %.6f %d" % (cpu, wall, peak))
    return 0


def split_jobs(args):
    """[--fresh PATH]... OUTFILE CMD... groups, separated by "---"."""
    jobs, current = [], []
    for a in args + ["---"]:
        if a == "---":
            fresh = []
            while len(current) >= 2 and current[0] == "--fresh":
                fresh.append(current[1])
                current = current[2:]
            if len(current) < 2:
                sys.exit("usage: measure.py RUNS [--fresh PATH] OUTFILE CMD... [--- ...]...")
            jobs.append((fresh, current[0], current[1:]))
            current = []
        else:
            current.append(a)
    return jobs


if __name__ == "__main__":
    sys.exit(main())
