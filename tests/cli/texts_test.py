#!/usr/bin/env python3
"""The texts users read say the same things wherever they stand.

The one-line summary is set once (KESTRELLE_SUMMARY in CMakeLists.txt) and
reaches both programs' --help and the package's summary through the build;
the desktop entry's Comment and both man pages' NAME lines are plain files,
so this checks that they carry it too. Each command's options, as its
--help lists them, must be those the man page's synopsis gives it, and the
commands kestrelle-cli --help lists those of the synopsis.

  texts_test.py SUMMARY KESTRELLE-CLI KESTRELLE-OR-EMPTY SOURCE-DIR BUILD-DIR
"""
import os
import re
import subprocess
import sys

summary, cli, window, source, build = sys.argv[1:6]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def same_summary(text):
    # A sentence may begin with a capital where the summary does not.
    return text[:1].lower() + text[1:] == summary


def output(*command):
    return subprocess.run(command, capture_output=True, text=True,
                          env=dict(os.environ, QT_QPA_PLATFORM="offscreen")).stdout


def man_text(page):
    rendered = subprocess.run(["man", "-l", os.path.join(source, "docs", page)],
                              capture_output=True, text=True,
                              env=dict(os.environ, MANWIDTH="2000", MAN_KEEP_FORMATTING="")).stdout
    return re.sub("\u2010|\u2011", "-", rendered)


def section(text, name):
    match = re.search(rf"^{name}\n(.*?)(?=^\S)", text, re.S | re.M)
    return match.group(1) if match else ""


def help_options(text):
    """The options of a --help's option list, each as the set of its spellings."""
    options = []
    for line in text.splitlines():
        match = re.match(r"^  (?:(-\w), )?(--[a-z][a-z-]*)", line)
        if match and match.group(2) != "--help":
            options.append({spelling for spelling in match.groups() if spelling})
    return options


def synopsis_options(text):
    return set(re.findall(r"(?<![\w-])--?[a-zA-Z][a-z-]*", text)) - {"-"}


# The summary.
cli_help = output(cli, "--help")
check(f"kestrelle-cli: {summary}." in cli_help, "kestrelle-cli --help lacks the summary")
if window:
    check(f"kestrelle: {summary}." in output(window, "--help"), "kestrelle --help lacks the summary")
with open(os.path.join(source, "res", "kestrelle.desktop")) as desktop:
    comments = [line[len("Comment="):].strip() for line in desktop if line.startswith("Comment=")]
check(len(comments) == 1 and same_summary(comments[0]), f"the desktop Comment is {comments}")
with open(os.path.join(build, "CPackConfig.cmake")) as cpack:
    match = re.search(r'set\(CPACK_PACKAGE_DESCRIPTION_SUMMARY "(.*)"\)', cpack.read())
check(match is not None and match.group(1) == summary, "the package summary differs")
pages = {"kestrelle.1": "kestrelle", "kestrelle-cli.1": "kestrelle-cli"}
texts = {page: man_text(page) for page in pages}
for page, program in pages.items():
    name = " ".join(section(texts[page], "NAME").split())
    check(name == f"{program} - {summary}", f"{page} NAME is '{name}'")

# The commands and their options.
synopsis = [" ".join(line.split()) for line in section(texts["kestrelle-cli.1"], "SYNOPSIS").splitlines()]
listed = set(re.findall(r"^  (\w+) ", cli_help, re.M))
in_synopsis = {line.split()[1] for line in synopsis
               if len(line.split()) > 1 and re.fullmatch(r"[a-z]+", line.split()[1])}
check(listed == in_synopsis, f"kestrelle-cli --help lists {sorted(listed)}, the man page {sorted(in_synopsis)}")
for command in sorted(listed):
    lines = [line for line in synopsis if line.startswith(f"kestrelle-cli {command} ")]
    documented = synopsis_options(" ".join(lines).replace(f"kestrelle-cli {command}", ""))
    options = help_options(output(cli, command, "--help"))
    missing = [sorted(spellings) for spellings in options if not spellings & documented]
    spelled = set().union(*options) if options else set()
    check(not missing, f"{command}: the man page's synopsis lacks {missing}")
    check(documented <= spelled,
          f"{command}: --help lacks {sorted(documented - spelled)} of the man page's synopsis")

for failure in failures:
    print("texts_test:", failure)
sys.exit(1 if failures else 0)
