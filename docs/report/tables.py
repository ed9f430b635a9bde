"""The generators of the measured tables, one per table, and what they share.

A generator is a function of a Context that returns the text of its block: a sentence or two on
what was measured and how often, then the table. It registers itself with

    @table("bench", "NAME")        # ./run bench report NAME
    @table("stress", "NAME")       # ./run stress report NAME

and the document holds the block `<!-- made by: ./run bench report NAME -->` ...
`<!-- end made by -->` where its table goes. The Context runs what the generators measure with,
once per report however many generators ask (context.bench, context.peers, context.ctest), and
says what the machine is (context.machine_line, written above every table by report.py).

To add a table: write a generator here, put its empty block in the document (report.py check
then asks for it to be made), and run `./run bench report NAME`.
"""

import datetime
import os
import re
import shlex
import shutil
import statistics
import subprocess

GENERATORS = {}


def table(kind, name):
    def register(function):
        GENERATORS[(kind, name)] = function
        return function
    return register


# ---- Running what is measured ----------------------------------------------------------------

def runs_wanted(default):
    """How many runs a generator takes the median of: its default, or VQ_REPORT_RUNS."""
    text = os.environ.get("VQ_REPORT_RUNS", "")
    return int(text) if text.isdigit() and int(text) > 0 else default


class Context:
    """The commands ./run hands over: VQ_REPORT_BENCH (vorquill-bench under Wine),
    VQ_REPORT_PEERS (the native peers build) and VQ_REPORT_CTEST (ctest on the Wine build)."""

    def __init__(self, root):
        self.root = root
        self._outputs = {}

    def _command(self, variable):
        text = os.environ.get(variable, "")
        if not text:
            raise SystemExit(f"{variable} is not set: run the report through ./run")
        return shlex.split(text)

    def _run(self, key, command, runs, env=None):
        done = self._outputs.setdefault(key, [])
        while len(done) < runs:
            print(f"   run {len(done) + 1} of {runs}: {' '.join(command)}", flush=True)
            result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                    text=True, errors="replace",
                                    env=dict(os.environ, **(env or {})))
            if result.returncode != 0:
                raise SystemExit(f"{' '.join(command)} failed ({result.returncode}):\n"
                                 f"{result.stdout[-3000:]}")
            done.append(result.stdout)
        return done[:runs]

    def bench(self, section, runs=1):
        """The output of `vorquill-bench SECTION`, `runs` times."""
        return self._run(("bench", section), self._command("VQ_REPORT_BENCH") + [section], runs)

    def peers(self, runs=1):
        """The output of the native `vorquill-peers`, `runs` times."""
        return self._run(("peers",), self._command("VQ_REPORT_PEERS"), runs)

    def grab(self, camera, frames, runs=1):
        """vorquill-grab's output, `runs` times, grabbing `frames` frames from the simulated
        board on a camera file of the text `camera`, logging off, in a folder of its own
        beside the build (VQ_REPORT_GRAB: the build folder)."""
        build = os.environ.get("VQ_REPORT_GRAB", "")
        if not build:
            raise SystemExit("VQ_REPORT_GRAB is not set: run the report through ./run")
        folder = os.path.join(build, "report-grab")
        os.makedirs(folder, exist_ok=True)
        for source in ("bin/vorquill-grab.exe", "bin/Vorquill.dll", "sim/multicam.dll"):
            shutil.copy(os.path.join(build, source), folder)
        name = "Report_" + re.sub(r"\W", "", camera.split("\n")[0]) + ".cam"
        with open(os.path.join(folder, name), "w", encoding="ascii") as f:
            f.write(camera)
        with open(os.path.join(folder, "VORQUILL.ini"), "w", encoding="ascii") as f:
            f.write(f"[Settings]\r\nCamera File={name}\r\nLogging=0.000000\r\n")
        command = ["wine", os.path.join(folder, "vorquill-grab.exe"), "--frames", str(frames),
                   "--quiet"]
        key = ("grab", camera, frames)
        done = self._outputs.setdefault(key, [])
        while len(done) < runs:
            print(f"   run {len(done) + 1} of {runs}: {' '.join(command)} ({name})", flush=True)
            result = subprocess.run(command, cwd=folder, stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT, text=True, errors="replace")
            if result.returncode != 0:
                raise SystemExit(f"{' '.join(command)} failed ({result.returncode}):\n"
                                 f"{result.stdout[-3000:]}")
            done.append(result.stdout)
        return done[:runs]

    def ctest(self, regex, env=None):
        """The verbose output of ctest on the tests matching `regex`, once."""
        key = ("ctest", regex, tuple(sorted((env or {}).items())))
        return self._run(key, self._command("VQ_REPORT_CTEST") + ["-V", "-R", regex], 1, env)[0]

    def machine_line(self):
        """'DATE at commit C; the machine' for the line above each table."""
        date = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
        return f"{date} at commit {commit(self.root)}; {machine(self)}."


def git(root, *args):
    result = subprocess.run(["git", "-C", root] + list(args), stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
    return result.stdout.strip() if result.returncode == 0 else ""


def changes_outside_docs(status):
    """The paths of `git status --porcelain` output outside docs/ (the documents a report
    rewrites, and its scripts, are no part of what is measured)."""
    paths = [line[3:] for line in status.split("\n") if len(line) > 3]
    return [path for path in paths if not path.startswith("docs/")]


def commit(root):
    head = git(root, "rev-parse", "--short", "HEAD") or "unknown"
    status = subprocess.run(["git", "-C", root, "status", "--porcelain", "--untracked-files=no"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    return head + (" with uncommitted changes" if changes_outside_docs(status) else "")


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read().strip()
    except OSError:
        return ""


def size_text(size):
    """'48K' or '32768K' as sysfs gives it, in KiB or MiB."""
    match = re.match(r"^(\d+)K$", size)
    if not match:
        return size
    kib = int(match.group(1))
    return f"{kib // 1024} MiB" if kib % 1024 == 0 and kib >= 1024 else f"{kib} KiB"


def caches():
    """'L1d 48 KiB, L2 1 MiB per core, L3 32 MiB shared by 16' from the first processor's caches."""
    base = "/sys/devices/system/cpu/cpu0/cache"
    parts = []
    try:
        names = sorted(n for n in os.listdir(base) if n.startswith("index"))
    except OSError:
        return "caches unknown"
    for name in names:
        level = read(f"{base}/{name}/level")
        kind = read(f"{base}/{name}/type")
        if kind == "Instruction":
            continue
        shared = read(f"{base}/{name}/shared_cpu_list")
        sharing = 0
        for span in filter(None, shared.split(",")):
            low, _, high = span.partition("-")
            sharing += int(high or low) - int(low) + 1
        label = f"L{level}" + ("d" if kind == "Data" else "")
        where = "per core" if sharing <= 2 else f"shared by {sharing} processors"
        parts.append(f"{label} {size_text(read(f'{base}/{name}/size'))} {where}")
    return ", ".join(parts) or "caches unknown"


def processor_name():
    for line in read("/proc/cpuinfo").split("\n"):
        if line.startswith("model name"):
            return line.split(":", 1)[1].strip()
    return "an unnamed processor"


def machine(context):
    """Processors, caches, memory bandwidth (vorquill-bench machine) and the system."""
    allowed = len(os.sched_getaffinity(0))
    total = os.cpu_count() or allowed
    bench = context.bench("machine")[0]
    bandwidth = re.search(r"^memcpy-bandwidth-gbps ([\d.]+)", bench, re.MULTILINE)
    memory = re.findall(r"^memory-bandwidth threads (\d+) copy-gbps ([\d.]+) read-gbps ([\d.]+)",
                        bench, re.MULTILINE)
    memory_text = "; ".join(f"a copy from memory on {t} thread{'s' if t != '1' else ''} {c} GB/s "
                            f"(reads alone {r} GB/s)" for t, c, r in memory)
    level = re.search(r"^kernel-level (\S+)", bench, re.MULTILINE)
    system = read("/etc/debian_version")
    wine = subprocess.run(["wine", "--version"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          text=True).stdout.strip()
    return (f"{allowed} of {total} logical processors of {processor_name()}"
            f" ({level.group(1) if level else 'unknown'} kernels); {caches()}; "
            f"memcpy beyond the cache {bandwidth.group(1) + ' GB/s' if bandwidth else 'not measured'}"
            f" (vorquill-bench machine, under Wine)" + (f"; {memory_text}" if memory_text else "") +
            f"; Debian {system or 'unknown'}, {wine or 'no Wine'}")


# ---- Reading what was measured --------------------------------------------------------------

FIGURE = re.compile(r"^(\S+) (\d+)x(\d+) (\d) (vector|page) ratio ([\d.]+)(?: threads (\d+))?$")
SUSPECT = re.compile(r"^suspect (\S+) (\d+)x(\d+) (\d) (vector|page) ratio")
SHARE = re.compile(r"^share (\S+) (\d+)x(\d+) (\d) (vector|page) ([\d.]+) of the \d+-thread "
                   r"copy from memory \(([\d.]+) of ([\d.]+) GB/s\)")


def suspects(outputs):
    """The keys of the figures some run printed as suspect: faster than the memory carries."""
    found = set()
    for output in outputs:
        for line in output.split("\n"):
            match = SUSPECT.match(line.strip())
            if match:
                name, w, h, bpp, layout = match.groups()
                found.add((name, int(w), int(h), int(bpp), layout))
    return found


def shares(outputs):
    """{key: [(share of the memory's copy, GB/s)]} from the benches' `share ...` lines."""
    found = {}
    for output in outputs:
        for line in output.split("\n"):
            match = SHARE.match(line.strip())
            if match:
                name, w, h, bpp, layout, share, gbps, _ = match.groups()
                found.setdefault((name, int(w), int(h), int(bpp), layout), []).append(
                    (float(share), float(gbps)))
    return found


def figure_cell(ratios, suspect, key):
    """The median ratio, or `suspect` where no run gave a figure the memory allows."""
    text = ratio_text(ratios.get(key, []))
    if key in suspect:
        text = (text + " (a run suspect)") if text else "suspect"
    return text


def figures(outputs):
    """{(name, width, height, bpp, layout): [ratio of each run]} and the threads of each, from
    the lines `NAME WxH BPP LAYOUT ratio R [threads T]` of every run."""
    ratios, threads = {}, {}
    for output in outputs:
        for line in output.split("\n"):
            match = FIGURE.match(line.strip())
            if not match:
                continue
            name, w, h, bpp, layout, ratio, t = match.groups()
            key = (name, int(w), int(h), int(bpp), layout)
            ratios.setdefault(key, []).append(float(ratio))
            threads[key] = int(t) if t else 1
    return ratios, threads


def median(values):
    return statistics.median(values) if values else None


def ratio_text(values):
    value = median(values)
    return "" if value is None else f"{value:.2f}"


def bpp_text(bpp):
    return {1: "1", 2: "2"}.get(bpp, f"{bpp} → 3")


def runs_text(runs):
    return "one run" if runs == 1 else f"the median of {runs} runs"


def markdown(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    return "\n".join(lines)


# ---- The tables ---------------------------------------------------------------------------

COLD_WARM = ("each figure cold first: the source each call the next of a pool of frames at least "
             "three times the last-level cache, written by another thread, as a frame just "
             "filled by the board is; warm: the same source every call, partly in the cache")


@table("bench", "kernels")
def kernels(context):
    runs = runs_wanted(2)
    outputs = context.bench("kernels", runs)
    ratios, threads = figures(outputs)
    suspect = suspects(outputs)
    frames = sorted({(w, h, bpp) for (_, w, h, bpp, _) in ratios}, key=lambda f: (f[0] * f[1], f[2]))
    columns = [("cold-auto", "vector"), ("cold-single", "vector"), ("auto", "vector"),
               ("single", "vector"), ("cold-auto", "page"), ("auto", "page"),
               ("cold-avx2", "vector"), ("avx2", "vector")]
    rows = []
    for w, h, bpp in frames:
        row = [f"{w}×{h}", bpp_text(bpp)]
        for name, layout in columns:
            key = (name, w, h, bpp, layout)
            cell = figure_cell(ratios, suspect, key)
            if name.endswith("auto") and cell and threads.get(key, 1) > 1:
                cell += f" ({threads[key]} threads)"
            row.append(cell)
        rows.append(row)
    header = ["frame", "bytes per pixel"] + [
        f"{'cold' if n.startswith('cold-') else 'warm'} {n.replace('cold-', '')}, {l}"
        for n, l in columns]
    return (f"`vorquill-bench kernels`, {runs_text(runs)}; ratios to `memcpy` of the same "
            f"output bytes made the same way, {COLD_WARM} (a level the CPU lacks is left "
            "empty).\n\n" + markdown(header, rows))


@table("bench", "sweep")
def sweep(context):
    runs = runs_wanted(3)
    outputs = context.bench("sweep", runs)
    ratios, threads = figures(outputs)
    suspect = suspects(outputs)
    thresholds = dict(re.findall(r"^ (\d) byte\(s\) per pixel: streaming stores once source and "
                                 r"output exceed ([\d.]+) MB", outputs[0], re.MULTILINE))
    # The stores the frame read chose at each size, as the sweep's own line for it says.
    chosen, bpp_now = {}, None
    for line in outputs[0].split("\n"):
        section = re.match(r"^ (\d) byte\(s\) per pixel:", line)
        if section:
            bpp_now = int(section.group(1))
        size = re.match(r"^\s+([\d.]+) MB out\s+(cached|streaming)\s", line)
        if size and bpp_now is not None:
            chosen[(bpp_now, size.group(1))] = size.group(2)
    names = ["cold-auto", "cold-single", "cold-cached", "cold-streaming", "auto", "single",
             "cached", "streaming"]
    rows = []
    for (name, w, h, bpp, layout) in sorted(ratios, key=lambda k: (k[3], k[1] * k[2])):
        if name != "auto":
            continue
        out_mb = w * h * (bpp if bpp <= 2 else 3) / 1e6
        row = [bpp_text(bpp), f"{out_mb:.2f}", chosen.get((bpp, f"{out_mb:.2f}"), "?")]
        for n in names:
            key = (n, w, h, bpp, layout)
            cell = figure_cell(ratios, suspect, key)
            if n.endswith("auto") and cell and threads.get(key, 1) > 1:
                cell += f" ({threads[key]})"
            row.append(cell)
        rows.append(row)
    limits = ", ".join(f"{bpp_text(int(b))}: {mb} MB" for b, mb in sorted(thresholds.items()))
    header = ["bytes per pixel", "MB out", "stores"] + [
        f"{'cold' if n.startswith('cold-') else 'warm'} {n.replace('cold-', '')}" for n in names]
    return (f"`vorquill-bench sweep`, {runs_text(runs)}; ratios to `memcpy` of the same output "
            f"bytes into a `std::vector`, {COLD_WARM}. `auto` is the copy `ReadFrame` makes, on "
            "the stores named (threads in brackets when split), `single` the same on one thread, "
            "then one thread forced to each kind of store. Streaming stores from a source and "
            f"output together of more than: {limits}.\n\n" + markdown(header, rows))


@table("bench", "threads")
def threads_table(context):
    runs = runs_wanted(2)
    outputs = context.bench("threads", runs)
    ratios, _ = figures(outputs)
    frames = []
    for (name, w, h, bpp, _) in ratios:
        if name.startswith("workers-") and (w, h, bpp) not in frames:
            frames.append((w, h, bpp))
    workers = sorted({int(n.split("-")[1]) for (n, *_rest) in ratios if n.startswith("workers-")})
    rows = []
    for w, h, bpp in frames:
        for kind, prefix in (("cold", "cold-"), ("warm", "")):
            single = median(ratios.get((prefix + "single", w, h, bpp, "vector"), []))
            row = [f"{w}×{h}", bpp_text(bpp), f"{w * h * (bpp if bpp <= 2 else 3) / 1e6:.1f}", kind]
            for n in workers:
                split = median(ratios.get((f"{prefix}workers-{n}", w, h, bpp, "vector"), []))
                row.append("" if split is None else
                           f"{split:.2f}" + (f" ({split / single:.2f})" if single else ""))
            rows.append(row)
    header = ["frame", "bytes per pixel", "MB out", "source"] + [
        f"{n} worker{'s' if n != 1 else ''}" for n in workers]
    return (f"`vorquill-bench threads`, {runs_text(runs)}; the split copy's ratio to `memcpy` "
            "(on one thread) and, in brackets, to the single-thread copy of the same run, "
            f"{COLD_WARM}.\n\n" + markdown(header, rows))


@table("bench", "peers")
def peers(context):
    runs = runs_wanted(3)
    outputs = context.peers(runs)
    ratios, threads = figures(outputs)
    suspect = suspects(outputs)
    opencv = re.search(r"OpenCV's cvtColor \(its default, (\d+) threads\)", outputs[0])
    frames = []
    for (name, w, h, bpp, layout) in ratios:
        if name == "single" and (layout, bpp, w, h) not in frames:
            frames.append((layout, bpp, w, h))
    rows = []
    for layout, bpp, w, h in frames:
        for kind, prefix in (("cold", "cold-"), ("warm", "")):
            key = lambda n: (prefix + n, w, h, bpp, layout)  # noqa: E731
            auto = figure_cell(ratios, suspect, key("auto"))
            rows.append([f"{w}×{h}", bpp_text(bpp), layout, kind,
                         figure_cell(ratios, suspect, key("single")),
                         f"{auto} ({threads.get(key('auto'), 1)})" if auto else "",
                         figure_cell(ratios, suspect, key("libyuv")),
                         figure_cell(ratios, suspect, key("opencv"))])
    cv_threads = opencv.group(1) if opencv else "its default"
    return (f"`vorquill-peers`, built natively by `./run bench --peers`, {runs_text(runs)}; "
            f"ratios to the native `memcpy` made the same way, {COLD_WARM}.\n\n" +
            markdown(["frame", "bytes per pixel", "destination", "source", "Vorquill, 1 thread",
                      "Vorquill, as ReadFrame (threads)", "libyuv", f"OpenCV, {cv_threads} threads"],
                     rows))


# The frames of the end-to-end table: vorquill-grab on a camera of each size.
READFRAME_CAMERAS = [
    (2048, 1088, 3, 60, 200),  # width, height, bytes per pixel, frame rate, frames a run
    (4096, 3000, 3, 30, 60),
]


def spread_text(values, unit=" GB/s"):
    if not values:
        return ""
    mid = median(values)
    if len(values) == 1:
        return f"{mid:.2f}{unit}"
    return f"{mid:.2f}{unit} ({min(values):.2f} to {max(values):.2f})"


@table("bench", "readframe")
def readframe(context):
    runs = runs_wanted(3)
    outputs = context.bench("driver", runs)
    found = shares(outputs)
    rows = []
    for w, h, bpp, rate, frames in READFRAME_CAMERAS:
        camera = (f"; {w} x {h} colour frames for the performance document\nWidth={w}\n"
                  f"Height={h}\nBytesPerPixel={bpp}\nFrameRate={rate}\n")
        grabbed = []
        for output in context.grab(camera, frames, runs):
            match = re.search(r"^\s*ReadFrame\s+([\d.]+) GB/s", output, re.MULTILINE)
            if match:
                grabbed.append(float(match.group(1)))
        gbps = lambda name: [g for _, g in found.get((name, w, h, bpp, "vector"), [])]  # noqa: E731
        cold, warm = gbps("cold-readframe"), gbps("readframe")
        rows.append([f"{w}×{h}", bpp_text(bpp), spread_text(grabbed), spread_text(cold),
                     spread_text(warm), spread_text(gbps("cold-memcpy")),
                     f"{median(grabbed) / median(cold):.2f}" if grabbed and cold else ""])
    return (f"{runs_text(runs)}, lowest to highest in brackets; logging off. vorquill-grab: the "
            "`ReadFrame` figure of its summary (bytes over the time in `ReadFrame`, each frame "
            "just written by the simulated board's thread), grabbing with `Snapshot` on a camera "
            "of that size. `vorquill-bench driver`: `ReadFrame` through the exports, cold (the "
            "caches flushed before each call) and warm (the same frame again and again), and "
            "`memcpy` of the same bytes cold.\n\n" +
            markdown(["frame", "bytes per pixel", "vorquill-grab", "bench, cold", "bench, warm",
                      "memcpy, cold", "grab over bench cold"], rows))


@table("bench", "logging")
def logging(context):
    runs = runs_wanted(3)
    times = {}  # (frame name, logging) -> [us per call]
    order = []
    for output in context.bench("driver", runs):
        frame = None
        in_logging = False
        for line in output.split("\n"):
            if line.startswith("ReadFrame with the driver's log on and off"):
                in_logging = True
                continue
            if not in_logging:
                continue
            header = re.match(r"^  (.+): (\d+)x(\d+), (\d) byte\(s\) per pixel", line)
            if header:
                frame = (header.group(1), int(header.group(2)), int(header.group(3)),
                         int(header.group(4)))
                if frame not in order:
                    order.append(frame)
                continue
            call = re.match(r"^\s+ReadFrame, logging (on|off)\s+([\d.]+) us per call", line)
            if call and frame:
                times.setdefault((frame, call.group(1)), []).append(float(call.group(2)))

    def cell(values):
        if not values:
            return "did not open"
        low, mid, high = min(values), median(values), max(values)
        unit = (lambda us: f"{us / 1000:.2f} ms") if mid >= 1000 else (lambda us: f"{us:.1f} us")
        return unit(mid) if len(values) == 1 else f"{unit(mid)} ({unit(low)} to {unit(high)})"

    rows = [[f"{name}: {w}×{h}, {bpp} byte{'s' if bpp > 1 else ''} per pixel",
             cell(times.get(((name, w, h, bpp), "off"), [])),
             cell(times.get(((name, w, h, bpp), "on"), []))] for (name, w, h, bpp) in order]
    return (f"`vorquill-bench driver`, {runs_text(runs)}" +
            (", lowest to highest in brackets" if runs > 1 else "") +
            "; time per `ReadFrame` through the exports against the simulated board.\n\n" +
            markdown(["frame", "logging off", "logging on"], rows))


FAIRNESS_CALLS = [
    ("CloseLoggingOn", "`CloseDriver` returns", "on"),
    ("CloseLoggingOff", "`CloseDriver` returns", "off"),
    ("FrameInfoLoggingOn", "`GetFrameInfo` returns", "on"),
    ("FrameInfoLoggingOff", "`GetFrameInfo` returns", "off"),
    ("DialogLoggingOn", "the dialog is shown after `ShowConfigForm`", "on"),
    ("DialogLoggingOff", "the dialog is shown after `ShowConfigForm`", "off"),
    ("DialogIdle", "the dialog is shown, the driver idle", "on"),
]


@table("stress", "fairness")
def fairness(context):
    output = context.ctest("ReliabilityFairness", {"VQ_STRESS_CYCLES": "10000"})
    found = {m.group(1): m.groups()[1:] for m in re.finditer(
        r"fairness (\w+): median ([\d.]+) ms, worst ([\d.]+) ms over (\d+) tries, at most (\d+) "
        r"loop calls", output)}
    if not found:
        raise SystemExit("ReliabilityFairness printed no figures:\n" + output[-3000:])
    rows, tries = [], set()
    for name, call, logging_state in FAIRNESS_CALLS:
        if name not in found:
            continue
        med, worst, count, loop_calls = found[name]
        tries.add(count)
        rows.append([call, logging_state, f"{med} ms", f"{worst} ms",
                     "—" if name.startswith("Dialog") else loop_calls])
    rows += [[name, "", f"{v[0]} ms", f"{v[1]} ms", v[3]] for name, v in found.items()
             if name not in {c[0] for c in FAIRNESS_CALLS}]
    return (f"`ReliabilityFairness` with `VQ_STRESS_CYCLES=10000`: {' and '.join(sorted(tries))} "
            "tries of each call.\n\n" +
            markdown(["second thread's call", "logging", "median", "worst",
                      "loop calls during the wait, at most"], rows))
