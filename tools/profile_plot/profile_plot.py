#!/usr/bin/python3
"""Draws a Qarnix frame-timing profile (a ProfileData_*.csv written by WriteProfile) as a PNG.

Top panel: per frame, when the application's frame completed on the CPU and on the GPU, when
the runtime sampled and completed its composition, and the vertical blank, each in ms after
the application frame's start (GPU times count from the profile's GPU origin, which the
profile takes from the same first frames as the CPU origin). Bottom panel: the time from one frame start to the next, with
the frames the application missed (App Miss) and the compositor missed (Warp Miss) marked.
"""

import argparse
import csv
import math
import sys

HEADER = [
    "Frame Index", "Game Start (ms)", "Game Complete CPU (ms)", "Game Complete GPU (ms)",
    "Queue Ahead (ms)", "Runtime Sample (ms)", "Runtime Complete (ms)", "VSync (ms)",
    "App Miss", "Warp Miss", "ASW Status",
]
# A time the frame never stamped shows up as a wrapped unsigned difference, billions of ms
# away; anything beyond a day is such a gap, not a time.
UNSTAMPED_MS = 24 * 3600 * 1000.0
SERIES = [
    ("Game Complete CPU (ms)", "game complete (CPU)"),
    ("Game Complete GPU (ms)", "game complete (GPU)"),
    ("Runtime Sample (ms)", "runtime sample"),
    ("Runtime Complete (ms)", "runtime complete"),
    ("VSync (ms)", "vsync"),
]


class ProfileError(Exception):
    pass


def read_profile(path):
    with open(path, newline="") as handle:
        rows = list(csv.reader(handle))
    if not rows or [field.strip() for field in rows[0]] != HEADER:
        raise ProfileError(f"{path}: not a profile (the header line differs)")
    frames = []
    for number, row in enumerate(rows[1:], start=2):
        if len(row) != len(HEADER):
            raise ProfileError(f"{path}:{number}: {len(row)} fields, expected {len(HEADER)}")
        try:
            frame = {name: (float(value) if name != "Queue Ahead (ms)" else None) for name, value in zip(HEADER, row)}
        except ValueError as error:
            raise ProfileError(f"{path}:{number}: {error}") from None
        frames.append(frame)
    return frames


def relative(frame, name):
    value = frame[name]
    if not math.isfinite(value) or abs(value) > UNSTAMPED_MS:
        return math.nan
    return value - frame["Game Start (ms)"]


def plot(frames, output, title):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    import matplotlib.ticker

    index = [int(frame["Frame Index"]) for frame in frames]
    figure, (top, bottom) = plt.subplots(2, 1, figsize=(10, 7), sharex=True,
                                         gridspec_kw={"height_ratios": [3, 1]})
    unrecorded = []
    for name, label in SERIES:
        # The profile writes 0 for a time nobody stamped: a series that is 0 throughout (the GPU
        # and runtime markers without a renderer attached) was not recorded.
        if all(frame[name] == 0.0 for frame in frames):
            unrecorded.append(label)
            continue
        top.plot(index, [relative(frame, name) for frame in frames], marker=".", label=label)
    top.set_ylabel("ms after game start")
    top.set_title(title)
    top.grid(True, alpha=0.3)
    top.legend(loc="upper left", fontsize="small")

    starts = [frame["Game Start (ms)"] for frame in frames]
    periods = [math.nan] + [b - a for a, b in zip(starts, starts[1:])]
    bottom.plot(index, periods, color="gray", label="frame start to next")
    for name, colour, label in (("App Miss", "red", "app miss"), ("Warp Miss", "purple", "warp miss")):
        missed = [(i, p) for i, p, frame in zip(index, periods, frames) if frame[name] > 0]
        if missed:
            bottom.scatter([i for i, _ in missed], [0 if math.isnan(p) else p for _, p in missed],
                           color=colour, marker="x", zorder=3, label=label)
    bottom.xaxis.set_major_locator(matplotlib.ticker.MaxNLocator(integer=True))
    bottom.set_xlabel("frame")
    bottom.set_ylabel("ms")
    bottom.grid(True, alpha=0.3)
    bottom.legend(loc="upper left", fontsize="small")
    figure.tight_layout()
    figure.savefig(output, format="png", dpi=100)
    plt.close(figure)
    return unrecorded


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="qarnix_profile_plot",
        description="Draw a Qarnix profile CSV (written by IVRPerformanceProfiling::WriteProfile) as a PNG "
                    "of the frame timings, with missed frames marked.")
    parser.add_argument("profile", help="the ProfileData_*.csv file")
    parser.add_argument("-o", "--output", help="PNG to write (default: the profile's name with .png)")
    parser.add_argument("--title", help="title above the plot (default: the profile's file name)")
    args = parser.parse_args(argv)
    output = args.output or (args.profile[:-4] if args.profile.endswith(".csv") else args.profile) + ".png"
    try:
        frames = read_profile(args.profile)
    except (OSError, ProfileError) as error:
        print(f"qarnix_profile_plot: {error}", file=sys.stderr)
        return 1
    if not frames:
        print(f"qarnix_profile_plot: {args.profile}: no frames to draw", file=sys.stderr)
        return 1
    unrecorded = plot(frames, output, args.title or args.profile.rsplit("/", 1)[-1])
    print(f"wrote {output} ({len(frames)} frames)")
    if unrecorded:
        print("not recorded, left out: " + ", ".join(unrecorded))
    return 0


if __name__ == "__main__":
    sys.exit(main())
