#!/usr/bin/env python3
"""Checks that every #include between the project's folders goes down the layers.

    scripts/check_layers.py [--graph] [ROOT]

Each folder of sources has a rank; a file may include headers of its own folder
and of folders of lower rank only, so no folder includes one above it and no
two folders include each other. qbxdump reads the QBX format on its own, as an
independent check of the writer, and takes only TAP facts from the converter;
the workbench takes only TAP state codes and the words of the console reports.
With --graph the folder-to-folder include counts are printed too. Exit status 0
when every include is allowed, 1 otherwise.
"""
import collections
import os
import re
import sys

# Lowest first. Folders of one rank do not include each other.
RANKS = {
    "testsupport": -1,
    "converter/console": 0,
    "converter/tap": 0,
    "converter/bitvector": 1,
    "converter/config": 1,
    "converter/generator": 2,
    "converter/device": 3,
    "converter/svf": 4,
    "converter/xsvf": 4,
    "converter/driver": 5,
    "qbxdump": 6,
    "workbench/scripting": 6,
    "workbench/controls": 7,
    "workbench/shell": 8,
    "fuzz": 9,
    "bench": 9,
}
# A folder not listed counts as above every listed one but fuzz.
UNRANKED = 8
# Folders that may include only these, whatever their rank.
ONLY = {"qbxdump": {"converter/tap"}}
# The workbench is a program of its own: of the converter it takes only the
# TAP state codes (of the -I and -F options it writes) and the words of the
# console reports it reads in the converter's output.
CONVERTER_FOR_WORKBENCH = {"converter/tap", "converter/console"}
SOURCE = re.compile(r"\.(cpp|h|ll|yy)$")
INCLUDE = re.compile(r'\s*#\s*include\s+"([^"]+)"')


def folder_edges(root):
    edges = collections.Counter()
    for top in ("testsupport", "converter", "qbxdump", "workbench", "fuzz", "bench"):
        for folder, _, files in os.walk(os.path.join(root, top)):
            source = os.path.relpath(folder, root)
            for name in files:
                if not SOURCE.search(name):
                    continue
                with open(os.path.join(folder, name), errors="replace") as f:
                    for line in f:
                        m = INCLUDE.match(line)
                        if m and os.path.dirname(m.group(1)) not in ("", source):
                            edges[(source, os.path.dirname(m.group(1)))] += 1
    return edges


def main():
    args = [a for a in sys.argv[1:] if a != "--graph"]
    root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    edges = folder_edges(root)
    bad = []
    for (source, target), count in sorted(edges.items()):
        if "--graph" in sys.argv:
            print(f"{source} -> {target} ({count})")
        if source not in RANKS:
            continue  # a folder the layers do not cover yet
        if source in ONLY:
            allowed = target in ONLY[source]
        elif source.startswith("workbench/") and target.startswith("converter/"):
            allowed = target in CONVERTER_FOR_WORKBENCH
        else:
            allowed = RANKS.get(target, UNRANKED) < RANKS[source]
        if not allowed:
            bad.append(f"{source} includes {target} ({count} lines)")
    for line in bad:
        print("not allowed: " + line)
    print(f"{len(edges)} folder pairs, {len(bad)} not allowed")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
