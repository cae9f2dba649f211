#!/usr/bin/env python3
"""The documents of each program name the options the program has.

qbxdump: `qbxdump --help`, the manual page's OPTIONS and the bash completion
offer the same options. qbxconv: every option of its usage text is in the
manual page, and the page adds none but the ways of asking for the usage
text (-h, -H, -?, --help) and -V, which the fixed usage text does not list;
the page's -EL, -EB and -EN are the usage text's -E<order>.

To show that it would notice, the test also adds an option to each document
in turn and expects the comparison to fail.

  options_test.py QBXCONV QBXDUMP MAN_FOLDER COMPLETION
"""
import re
import shlex
import subprocess
import sys

# "--" ends the options and a lone "-" is a name; neither is an option.
NOT_OPTIONS = {"-", "--"}
# qbxconv's usage text is fixed: it does not list how to ask for it, nor -V,
# which came after it.
QBXCONV_HELP = {"-h", "-H", "-?", "--help", "-V"}

HELP_LINE = re.compile(r"^\s+(-[\w?-]*[\w?])(?:, (-[\w?-]*[\w?]))?(?=\s|$)")
USAGE_LINE = re.compile(r"^\t(-[\w?]+)")


def help_options(text):
    """Options a --help text lists, one or two at the start of an indented line."""
    found = set()
    for line in text.splitlines():
        match = HELP_LINE.match(line)
        if match:
            found.update(g for g in match.groups() if g)
    return found


def usage_options(text):
    """Options qbxconv's usage text lists: "\\t-E<order>   \\t..." gives -E."""
    return {re.sub(r"<.*", "", m.group(1)) for m in map(USAGE_LINE.match, text.splitlines()) if m}


def man_options(text):
    """Options of a manual page: the bold words of each .TP tag in OPTIONS."""
    found = set()
    lines = text.splitlines()
    in_options = False
    for i, line in enumerate(lines):
        if line.startswith(".SH"):
            in_options = line.split(None, 1)[1:] == ["OPTIONS"]
        if not in_options or line != ".TP" or i + 1 == len(lines):
            continue
        macro, _, rest = lines[i + 1].partition(" ")
        args = shlex.split(rest.replace("\\", "\\\\"), posix=True)
        if macro == ".B":
            bold = args
        elif macro in (".BI", ".BR"):
            bold = args[0::2]
        elif macro in (".IB", ".RB"):
            bold = args[1::2]
        else:
            bold = []
        for arg in bold:
            for word in arg.replace("\\-", "-").split():
                if word.startswith("-") and word not in NOT_OPTIONS:
                    found.add(word)
    return found


def completion_options(script, function, program):
    """What the completion offers for a lone "-"."""
    result = subprocess.run(
        ["bash", "-c", 'source "$1"; COMP_WORDS=("$3" -); COMP_CWORD=1; COMPREPLY=(); "$2"; '
         'printf "%s\\n" "${COMPREPLY[@]}"', "-", script, function, program],
        stdout=subprocess.PIPE, check=True, text=True)
    return set(result.stdout.split())


def run_text(args):
    return subprocess.run(args, stdout=subprocess.PIPE, check=True, text=True).stdout


def qbxdump_mismatch(help_text, man_text, offered):
    """What the three qbxdump documents disagree on, or ""."""
    documents = {"--help": help_options(help_text), "qbxdump(1)": man_options(man_text),
                 "completion": offered}
    every = set().union(*documents.values())
    lines = [f"{name} lacks {' '.join(sorted(every - have))}"
             for name, have in documents.items() if every - have]
    return "; ".join(lines)


def qbxconv_mismatch(usage_text, man_text):
    usage = usage_options(usage_text)
    # The usage text's "-E<order>" stands for the whole words -EL, -EB and
    # -EN, which the manual page lists.
    man = {"-E" if re.fullmatch(r"-E[LBN]", o) else o for o in man_options(man_text)}
    lines = []
    if usage - man:
        lines.append(f"qbxconv(1) lacks {' '.join(sorted(usage - man))}")
    if man - usage - QBXCONV_HELP:
        lines.append(f"the usage text lacks {' '.join(sorted(man - usage - QBXCONV_HELP))}")
    if not usage:
        lines.append("no option found in the usage text")
    return "; ".join(lines)


def main():
    qbxconv, qbxdump, man_folder, completion = sys.argv[1:5]
    dump_help = run_text([qbxdump, "--help"])
    dump_man = open(f"{man_folder}/qbxdump.1").read()
    offered = completion_options(completion, "_qbxdump", "qbxdump")
    conv_usage = run_text([qbxconv, "-h"])
    conv_man = open(f"{man_folder}/qbxconv.1").read()

    failures = []
    problem = qbxdump_mismatch(dump_help, dump_man, offered)
    if problem:
        failures.append("qbxdump: " + problem)
    problem = qbxconv_mismatch(conv_usage, conv_man)
    if problem:
        failures.append("qbxconv: " + problem)

    # An option added to one document only must show.
    extra_tag = ".TP\n.B \\-\\-extra\nAn option in the manual page only.\n"
    with_extra = lambda man: man.replace(".SH OPTIONS\n", ".SH OPTIONS\n" + extra_tag, 1)
    probes = {
        "qbxdump --help": qbxdump_mismatch(dump_help + "  --extra        more\n", dump_man, offered),
        "qbxdump(1)": qbxdump_mismatch(dump_help, with_extra(dump_man), offered),
        "qbxdump completion": qbxdump_mismatch(dump_help, dump_man, offered | {"--extra"}),
        "qbxconv usage": qbxconv_mismatch(conv_usage + "\t-X          \tmore\n", conv_man),
        "qbxconv(1)": qbxconv_mismatch(conv_usage, with_extra(conv_man)),
    }
    for where, problem in probes.items():
        if "--extra" not in problem and "-X" not in problem:
            failures.append(f"an option added to {where} only goes unnoticed")

    for failure in failures:
        print("FAIL " + failure)
    if not failures:
        print(f"qbxdump: {' '.join(sorted(offered))}")
        print(f"qbxconv: {' '.join(sorted(usage_options(conv_usage)))} (and the usage options "
              "of the manual page)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
