#!/usr/bin/python3
"""Makes the measured tables of the documents again, and checks that every table has a maker.

A measured table sits in a block that names the command that made it:

    <!-- made by: ./run bench report sweep -->
    Made by `./run bench report sweep` on DATE at commit ... on MACHINE.

    | table |
    <!-- end made by -->

`./run bench report [NAME...]` and `./run stress report [NAME...]` call

    report.py make bench|stress [NAME...]

which runs the generators named (all of that kind when none is), through the commands `./run`
hands over in the environment, and rewrites every block of README.md and docs/*.md that names
`./run KIND report NAME` with the line naming commit, date and machine, then the generator's
text. The generators, one per table, are in tables.py.

    report.py check [ROOT]

fails (exit code 1, one line per fault) on a table of README.md or docs/*.md outside such a
block and not marked `<!-- not measured -->` on the line before it, on a block that names no
`./run` command or a report no generator makes, on a report block without its line naming
commit, date and machine, and on a block left open. The test suite runs it.
"""

import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # nothing left in the source tree

import tables  # noqa: E402  (the generators register themselves)

ROOT = os.path.dirname(os.path.dirname(HERE))
BEGIN = re.compile(r"^<!-- made by: (.*?) -->\s*$")
END = "<!-- end made by -->"
NOT_MEASURED = "<!-- not measured -->"
REPORT = re.compile(r"^\./run (bench|stress) report ([a-z0-9-]+)$")
MADE_LINE = re.compile(r"^Made by `\./run (bench|stress) report [a-z0-9-]+` on .* at commit ")


def documents(root):
    """README.md and every docs/*.md, in a fixed order."""
    paths = [os.path.join(root, "README.md")]
    docs = os.path.join(root, "docs")
    if os.path.isdir(docs):
        paths += sorted(os.path.join(docs, name) for name in os.listdir(docs) if name.endswith(".md"))
    return [p for p in paths if os.path.isfile(p)]


def run_commands(root):
    """The commands of the `./run` script: the words of its `case` branches."""
    try:
        with open(os.path.join(root, "run"), encoding="utf-8") as f:
            return set(re.findall(r"^  ([a-z]+)\)$", f.read(), re.MULTILINE))
    except OSError:
        return set()


def is_table_start(lines, i):
    """A Markdown table starts at line i: a row, then its separator row."""
    return (lines[i].lstrip().startswith("|") and i + 1 < len(lines)
            and re.match(r"^\s*\|(\s*:?-+:?\s*\|)+\s*$", lines[i + 1]) is not None
            and (i == 0 or not lines[i - 1].lstrip().startswith("|")))


def fenced(lines):
    """For each line, whether it lies in a fenced code block (an example, not the document's)."""
    inside, result = False, []
    for line in lines:
        fence = line.lstrip().startswith("```")
        result.append(inside or fence)
        if fence:
            inside = not inside
    return result


def check_text(name, text, commands):
    """The faults of one document, as 'name:line: what' strings."""
    faults = []
    lines = text.split("\n")
    in_code = fenced(lines)
    block = None  # (line number, command, saw the made-by line)
    for i, line in enumerate(lines):
        if in_code[i]:
            continue
        begin = BEGIN.match(line)
        if begin:
            if block is not None:
                faults.append(f"{name}:{i + 1}: a made-by block opens inside the one of line {block[0]}")
            command = begin.group(1).strip()
            report = REPORT.match(command)
            if report:
                if (report.group(1), report.group(2)) not in tables.GENERATORS:
                    faults.append(f"{name}:{i + 1}: no generator makes `{command}` (docs/report/tables.py)")
            elif not command.startswith("./run ") or command.split()[1] not in commands:
                faults.append(f"{name}:{i + 1}: `{command}` is not a ./run command")
            block = [i + 1, command, report is None]
            continue
        if line.strip() == END:
            if block is None:
                faults.append(f"{name}:{i + 1}: an end of a made-by block that was not opened")
            elif not block[2]:
                faults.append(f"{name}:{block[0]}: the block of `{block[1]}` has no line naming "
                              "commit, date and machine: run the report")
            block = None
            continue
        if block is not None and MADE_LINE.match(line):
            block[2] = True
        if is_table_start(lines, i) and block is None:
            before = i - 1
            while before >= 0 and lines[before].strip() == "":
                before -= 1
            if before < 0 or lines[before].strip() != NOT_MEASURED:
                faults.append(f"{name}:{i + 1}: a table outside a made-by block and not marked "
                              f"{NOT_MEASURED}: {line.strip()[:60]}")
    if block is not None:
        faults.append(f"{name}:{block[0]}: the block of `{block[1]}` is never closed")
    return faults


def check(root):
    commands = run_commands(root)
    faults = []
    for path in documents(root):
        with open(path, encoding="utf-8") as f:
            faults += check_text(os.path.relpath(path, root), f.read(), commands)
    for fault in faults:
        print(fault)
    if not faults:
        print(f"every table of {len(documents(root))} documents has its maker")
    return 1 if faults else 0


def rewrite_blocks(text, made):
    """`text` with every block whose command is a key of `made` holding made[command] instead;
    returns the new text and the commands whose blocks were found."""
    out, found, lines, i = [], set(), text.split("\n"), 0
    in_code = fenced(lines)
    while i < len(lines):
        begin = None if in_code[i] else BEGIN.match(lines[i])
        command = begin.group(1).strip() if begin else None
        if command in made:
            end = i + 1
            while end < len(lines) and lines[end].strip() != END:
                end += 1
            if end == len(lines):
                raise SystemExit(f"the block of `{command}` is never closed")
            out += [lines[i]] + made[command].rstrip("\n").split("\n") + [END]
            found.add(command)
            i = end + 1
            continue
        out.append(lines[i])
        i += 1
    return "\n".join(out), found


def make(kind, names):
    known = sorted(name for (k, name) in tables.GENERATORS if k == kind)
    wanted = names or known
    unknown = [name for name in wanted if name not in known]
    if unknown:
        print(f"no {kind} report named {', '.join(unknown)}; there are: {', '.join(known)}",
              file=sys.stderr)
        return 2
    context = tables.Context(ROOT)
    machine = context.machine_line()
    made = {}
    for name in wanted:
        command = f"./run {kind} report {name}"
        print(f"== {command}", flush=True)
        body = tables.GENERATORS[(kind, name)](context)
        made[command] = f"Made by `{command}` on {machine}\n\n{body.strip()}"
    found = set()
    for path in documents(ROOT):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        new, here = rewrite_blocks(text, made)
        found |= here
        if new != text:
            with open(path, "w", encoding="utf-8") as f:
                f.write(new)
            print(f"rewrote {os.path.relpath(path, ROOT)}: {', '.join(sorted(here))}")
    for command in sorted(set(made) - found):
        print(f"no document holds a block of `{command}`; its table:\n{made[command]}\n")
    return 0


def main(argv):
    if len(argv) >= 2 and argv[1] == "check":
        return check(argv[2] if len(argv) > 2 else ROOT)
    if len(argv) >= 3 and argv[1] == "make" and argv[2] in ("bench", "stress"):
        return make(argv[2], argv[3:])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
