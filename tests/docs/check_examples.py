#!/usr/bin/env python3
"""Runs the examples of a document and compares what they print with what it shows.

An example is a fenced block right after the line `<!-- example -->`. In it, a line that starts
with `$ ` is a command (a line ending in a backslash goes on to the next), and the lines up to the
next command are its standard output, exactly. Each command runs with bash, in the order given,
in one scratch folder where `build/host` leads to the host build tree, so files a command writes
land there and later commands of the document can read them. A command that fails fails the
check, and so does any difference, shown as a diff.

The one normalisation, on both sides: the wall-clock figures of the `took` line of run's summary
(`took      3.709 s of wall-clock time, 3.26 simulated s per s`) become `N`, since they
depend on the machine.

usage: check_examples.py BUILD_TREE DOCUMENT.md
"""
import difflib
import os
import re
import subprocess
import sys
import tempfile

MARK = "<!-- example -->"
WALL_CLOCK = re.compile(r"^(took +)[0-9.]+ s of wall-clock time, [0-9.]+ simulated s per s$", re.M)


def normalised(text):
    return WALL_CLOCK.sub(r"\1N s of wall-clock time, N simulated s per s", text)


def examples(document):
    """(line number, command, expected output) for each command of each marked block."""
    lines = open(document, encoding="utf-8").read().split("\n")
    found = []
    k = 0
    while k < len(lines):
        if lines[k].strip() != MARK:
            k += 1
            continue
        if k + 1 >= len(lines) or not lines[k + 1].startswith("```"):
            sys.exit(f"{document}:{k + 1}: {MARK} must come right before a fenced block")
        k += 2
        command, start, expected = None, 0, []
        while k < len(lines) and not lines[k].startswith("```"):
            line = lines[k]
            if line.startswith("$ "):
                if command is not None:
                    found.append((start, command, "".join(e + "\n" for e in expected)))
                start, command, expected = k + 1, line[2:], []
                while command.endswith("\\") and k + 1 < len(lines):
                    k += 1
                    command = command[:-1] + " " + lines[k].strip()
            elif command is None:
                sys.exit(f"{document}:{k + 1}: an example starts with a command ($ ...)")
            else:
                expected.append(line)
            k += 1
        if command is not None:
            found.append((start, command, "".join(e + "\n" for e in expected)))
        k += 1
    return found


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    build, document = os.path.abspath(sys.argv[1]), sys.argv[2]
    cases = examples(document)
    if not cases:
        sys.exit(f"{document}: no {MARK} block")
    failures = 0
    with tempfile.TemporaryDirectory(prefix="doc-examples-") as scratch:
        os.makedirs(os.path.join(scratch, "build"))
        os.symlink(build, os.path.join(scratch, "build", "host"))
        for line, command, expected in cases:
            run = subprocess.run(["bash", "-o", "pipefail", "-c", command], cwd=scratch,
                                 stdin=subprocess.DEVNULL, capture_output=True, text=True)
            actual = normalised(run.stdout)
            if run.returncode != 0:
                failures += 1
                print(f"{document}:{line}: exit status {run.returncode}: $ {command}\n{run.stderr}")
            elif actual != normalised(expected):
                failures += 1
                diff = difflib.unified_diff(normalised(expected).splitlines(True),
                                            actual.splitlines(True), "documented", "printed")
                print(f"{document}:{line}: $ {command}\n{''.join(diff)}")
    print(f"{document}: {len(cases) - failures} of {len(cases)} examples as documented")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
