#!/usr/bin/env python3
"""Checks that every #include between the project's folders goes down the layers.

    scripts/check_layers.py [--graph] [ROOT]

Each folder of sources has a rank; a file may include headers of its own folder
and of folders of lower rank only, so no folder includes one above it and no
two folders include each other. A folder's internal headers (INTERNAL) are
reached from its own files only, not even through its other headers. The
program reader (qbx) reads the QBX format on its own, as an independent check
of the writer, and takes only TAP facts from the converter; qbxdump builds on
it and on those facts alone.
The workbench takes only TAP state codes, the words of the console reports and
the configuration reader from the converter.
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
    "qbx": 1,
    "converter/generator": 2,
    "converter/device": 3,
    "converter/svf": 4,
    "converter/xsvf": 4,
    "converter/verify": 5,
    "converter/driver": 6,
    "qbxdump": 7,
    "workbench/scripting": 7,
    "workbench/controls": 8,
    "workbench/programview": 8,
    "workbench/shell": 9,
    "fuzz": 10,
    "bench": 10,
}
# A folder not listed counts as above every listed one but fuzz.
UNRANKED = 9
# Folders that may include only these, whatever their rank.
ONLY = {
    "qbx": {"converter/tap"},
    # The SVF side of a check comes from converter/verify, which reads the
    # SVF with the converter's own reader; --xsvf takes the instruction codes
    # of the converter's XSVF reader.
    "qbxdump": {"converter/tap", "qbx", "converter/verify", "converter/xsvf"},
}
# Headers that only their own folder may reach, directly or through another
# of its headers: the generator's scratch blocks, records, writer and QBX byte
# layout are its own business, whatever its public headers offer.
INTERNAL = {
    "converter/generator": {"execution_block.h", "binary_format.h", "qbx_records.h", "qbx_file_writer.h",
                            "byte_writer.h", "vector_slot_cache.h"},
}
# The workbench is a program of its own: of the converter it takes only the
# TAP state codes (of the -I and -F options it writes), the words of the
# console reports it reads in the converter's output, and the reader of the
# configuration file, whose clock gives a program's run time.
CONVERTER_FOR_WORKBENCH = {"converter/tap", "converter/console", "converter/config"}
SOURCE = re.compile(r"\.(cpp|h|ll|yy)$")
INCLUDE = re.compile(r'\s*#\s*include\s+"([^"]+)"')


def folder_edges(root):
    edges = collections.Counter()
    for top in ("testsupport", "converter", "qbx", "qbxdump", "workbench", "fuzz", "bench"):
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


def includes(root, path):
    with open(os.path.join(root, path), errors="replace") as f:
        return [m.group(1) for m in map(INCLUDE.match, f) if m]


def internal_reach(root):
    """Files of other folders that reach a folder's internal headers."""
    bad = []
    for top in ("testsupport", "converter", "qbxdump", "workbench", "fuzz", "bench"):
        for folder, _, files in os.walk(os.path.join(root, top)):
            source = os.path.relpath(folder, root)
            for name in filter(SOURCE.search, files):
                for header in includes(root, os.path.join(source, name)):
                    target = os.path.dirname(header)
                    if target == source or target not in INTERNAL:
                        continue
                    seen, todo = set(), [header]
                    while todo:
                        h = todo.pop()
                        if h in seen or not os.path.exists(os.path.join(root, h)):
                            continue
                        seen.add(h)
                        todo += [i for i in includes(root, h) if os.path.dirname(i) == target]
                    hits = sorted(h for h in seen if os.path.basename(h) in INTERNAL[target])
                    if hits:
                        bad.append(f"{source}/{name} reaches {', '.join(hits)} through {header}")
    return bad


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
    bad += internal_reach(root)
    for line in bad:
        print("not allowed: " + line)
    print(f"{len(edges)} folder pairs, {len(bad)} not allowed")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
