#!/usr/bin/python3
"""Does vorquill-grab keep pace with the camera? `./run bench grab` runs it against the simulated
board's cameras under Wine and prints, for each case, its frames per second as a ratio to the
camera's own rate.

Each run grabs at least 600 frames and at least 6 seconds' worth (a 2000 fps camera's 600 frames
would be over in 0.3 s, with no whole second to count), and its figure is the one vorquill-grab's
summary prints as "frames per second", taken from its --stats lines: the median of the
per-second figures after the first two seconds. A case's figure is the median of 3 runs (VQ_GRAB_RUNS), on 4 processors
(`taskset -c 0-3`) and on all the processors this script may run on (start it under `taskset`
to keep some for other work). Before each run that records, the earlier run's files are removed
and the system's writes are flushed (`sync`), so every run starts with the disk's cache as
empty as the first: a run does not wait on the write-back of the gigabytes of the runs before. A "terminal" case runs the program on a pseudo-terminal
(`script`), so the status line is drawn, beside the same case with --quiet.

usage: grab_pace.py BUILD_DIR [--markdown]
"""

import os
import re
import shlex
import shutil
import statistics
import subprocess
import sys

WRITTEN = re.compile(r"frames written\s+(\d+) of (\d+)")
GRABBING = re.compile(r"grabbing\s+(.*)")

# name, camera file, its rate, logging, extra options, on a terminal
CASES = [
    ("default camera", "A202k_P48SC.cam", 48, 1, [], False),
    ("default camera, logging off", "A202k_P48SC.cam", 48, 0, [], False),
    ("default camera, PNG pictures", "A202k_P48SC.cam", 48, 1, ["--record", "png/f%05d.png"], False),
    ("default camera, one TIFF stack", "A202k_P48SC.cam", 48, 1, ["--record", "stack.tif"], False),
    ("2048 x 1088 camera", "Large_Rgb24_2048x1088.cam", 60, 1, [], False),
    ("2000 fps camera, logging off", "Fast_2000fps.cam", 2000, 0, [], False),
    ("2000 fps camera, logging on", "Fast_2000fps.cam", 2000, 1, [], False),
    ("default camera, on a terminal", "A202k_P48SC.cam", 48, 1, [], True),
    ("2000 fps camera, logging off, on a terminal", "Fast_2000fps.cam", 2000, 0, [], True),
]
# The large colour camera into one stack, without --no-drop: every frame should be written.
STACK_CASE = ("4096 x 3000 camera, 60 frames into one TIFF stack", "Large_Rgb24_4096x3000.cam", 30, 1,
              ["--record", "big.tif"], False)


def lay_out(build, folder):
    os.makedirs(folder, exist_ok=True)
    for path in [os.path.join(build, "bin", "Vorquill.dll"), os.path.join(build, "bin", "vorquill-grab.exe"),
                 os.path.join(build, "sim", "multicam.dll")]:
        shutil.copy2(path, folder)
    for name in os.listdir(os.path.join(build, "sim")):
        if name.endswith(".cam"):
            shutil.copy2(os.path.join(build, "sim", name), folder)


def settings(folder, camera, logging):
    with open(os.path.join(folder, "VORQUILL.ini"), "w", newline="\r\n") as f:
        f.write(f"[Settings]\nCamera File={camera}\nLogging={logging}\n")


def steady_fps(stats_path):
    """The summary's "frames per second" from the per-second lines: the median of the whole
    seconds after the first two (the last line is a part of a second), or over the whole run
    when it had fewer than three whole seconds."""
    with open(stats_path) as f:
        rows = [line.split(",") for line in f.read().splitlines()[1:] if line]
    whole = [float(r[2]) for r in rows[:-1]]
    if len(whole) >= 3:
        return statistics.median(whole[2:])
    seconds = float(rows[-1][0]) if rows else 0
    return sum(int(r[1]) for r in rows) / seconds if seconds > 0 else 0


def run_once(folder, cpus, frames, options, terminal):
    stats_path = os.path.join(folder, "seconds.csv")
    if os.path.exists(stats_path):
        os.remove(stats_path)
    command = ["wine", "vorquill-grab.exe", "--frames", str(frames), "--stats", "seconds.csv"] + options
    if not terminal:
        command.append("--quiet")
    if any(o == "--record" for o in options):
        command.append("--overwrite")
        record = options[options.index("--record") + 1]
        if os.path.dirname(record):
            shutil.rmtree(os.path.join(folder, os.path.dirname(record)), ignore_errors=True)
        else:
            stem = os.path.splitext(record)[0]
            for name in os.listdir(folder):
                if name == record or (name.startswith(stem) and name.endswith((".tif", ".csv"))):
                    os.remove(os.path.join(folder, name))
        os.sync()
    if cpus:
        command = ["taskset", "-c", cpus] + command
    if terminal:
        command = ["script", "-qec", shlex.join(command), "/dev/null"]
    result = subprocess.run(command, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            stdin=subprocess.DEVNULL, text=True, errors="replace")
    if not os.path.exists(stats_path):
        raise SystemExit(f"no per-second lines from {' '.join(command)} "
                         f"(exit {result.returncode}):\n{result.stdout[-2000:]}")
    # A console under Wine draws each space as an erase and a step right.
    text = re.sub(r"\x1b\[K\x1b\[1C", " ", result.stdout)
    text = re.sub(r"\x1b\[[?0-9;]*[a-zA-Z]", "", text).replace("\r", "\n")
    written = WRITTEN.search(text)
    grabbing = GRABBING.search(text)
    return {"fps": steady_fps(stats_path), "exit": result.returncode,
            "written": (int(written.group(1)), int(written.group(2))) if written else None,
            "grabbing": grabbing.group(1).strip() if grabbing else ""}


def measure(build, runs):
    folder = os.path.join(build, "bench-grab")
    lay_out(build, folder)
    allowed = sorted(os.sched_getaffinity(0))
    all_cpus = len(allowed)
    four = ",".join(str(c) for c in allowed[:4])
    cpu_sets = [("4", four), (str(all_cpus), "")] if all_cpus > 4 else [(str(all_cpus), "")]
    rows = []
    for name, camera, rate, logging, options, terminal in CASES + [STACK_CASE]:
        settings(folder, camera, logging)
        frames = 60 if (name, camera) == STACK_CASE[:2] else max(600, rate * 6)
        for processors, cpus in cpu_sets:
            results = [run_once(folder, cpus, frames, options, terminal) for _ in range(runs)]
            ratios = sorted(r["fps"] / rate for r in results)
            rows.append({"case": name, "camera": camera, "rate": rate, "processors": processors,
                         "frames": frames, "ratios": ratios, "median": statistics.median(ratios),
                         "exits": [r["exit"] for r in results],
                         "written": [r["written"] for r in results],
                         "grabbing": [r["grabbing"] for r in results]})
            print(f"   {name}, {processors} processors: "
                  + ", ".join(f"{r:.3f}" for r in ratios), file=sys.stderr, flush=True)
    return rows


def markdown(rows):
    lines = ["| case | camera | processors | frames a run | frames per second / camera's rate | "
             "3 runs | pictures written |",
             "|---|---|---|---|---|---|---|"]
    for row in rows:
        written = ", ".join(f"{w[0]} of {w[1]}" for w in row["written"] if w) or "-"
        lines.append(f"| {row['case']} | `{row['camera']}` ({row['rate']} fps) | {row['processors']} | "
                     f"{row['frames']} | {row['median']:.3f} | "
                     f"{', '.join(f'{r:.3f}' for r in row['ratios'])} | {written} |")
    return "\n".join(lines) + "\n"


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    runs = int(os.environ.get("VQ_GRAB_RUNS", "3"))
    rows = measure(sys.argv[1], runs)
    print(markdown(rows), end="")
    one_at_a_time = {g for row in rows for g in row["grabbing"] if g.startswith("one frame")}
    for text in sorted(one_at_a_time):
        print(f"\nsome runs grabbed {text}")


if __name__ == "__main__":
    main()
