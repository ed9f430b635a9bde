#!/usr/bin/python3
"""Plots the per-second lines of `vorquill-grab --stats FILE.csv` as a PNG.

usage: docs/plot-stats.py STATS.csv OUT.png [TITLE]

Three panels over the run's seconds: frames per second, grab time (median, 99th percentile
and worst, in ms) and time-outs. Needs Debian's python3-matplotlib.
"""
import csv
import sys

import matplotlib

matplotlib.use("Agg")  # no display needed
import matplotlib.pyplot as plt  # noqa: E402


def read(path):
    with open(path, newline="") as f:
        rows = list(csv.DictReader(f))
    if not rows:
        sys.exit(f"{path}: no lines after the header")
    return {key: [float(row[key]) for row in rows] for key in rows[0]}


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__.strip().splitlines()[2])
    stats = read(sys.argv[1])
    title = sys.argv[3] if len(sys.argv) == 4 else sys.argv[1]
    t = stats["seconds"]
    fig, (rate, grab, lost) = plt.subplots(3, 1, figsize=(8, 6.5), sharex=True,
                                           gridspec_kw={"height_ratios": [3, 3, 1.4]})
    rate.plot(t, stats["fps"], color="tab:blue")
    rate.set_ylabel("frames per second")
    rate.set_ylim(bottom=0, top=max(stats["fps"]) * 1.15)
    rate.grid(alpha=0.3)
    rate.set_title(title)
    grab.plot(t, stats["grab_worst_ms"], color="tab:red", label="worst")
    grab.plot(t, stats["grab_p99_ms"], color="tab:orange", label="99th percentile")
    grab.plot(t, stats["grab_median_ms"], color="tab:green", label="median")
    grab.set_ylabel("grab time, ms")
    grab.set_ylim(bottom=0)
    grab.grid(alpha=0.3)
    # Beside the plot, never over its lines.
    grab.legend(loc="upper left", bbox_to_anchor=(1.01, 1.0), borderaxespad=0, fontsize="small")
    lost.bar(t, stats["time_outs"], width=0.8, color="tab:gray")
    lost.set_ylabel("time-outs")
    lost.set_xlabel("seconds since the start of the run")
    lost.set_ylim(bottom=0, top=max(1, max(stats["time_outs"])) * 1.2)
    lost.grid(alpha=0.3)
    fig.tight_layout()
    fig.savefig(sys.argv[2], dpi=100)


if __name__ == "__main__":
    main()
