#!/usr/bin/python3
"""A message to a desktop notification, and a cue to its first sound, on loopback
(build/bench/vemra_bench_notify, built with -DVEMRA_BUILD_BENCH=ON, run inside scripts/with-test-env:
a private session bus with a recording notification server, a private PulseAudio server).

Prints, per run, the program's medians (send → arrival in the store → notification shown; cue asked →
first loud sample read back from the sink's monitor), then the medians over the runs against the goals,
and exits with 1 when a goal is missed. Usage: bench/notify_latency.py [--build build] [--runs 3]
"""
import argparse, os, re, statistics, subprocess, sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GOALS_MS = {"arrival to notification shown": 50, "cue to first sample": 50}


def run_once(program):
    done = subprocess.run([os.path.join(ROOT, "scripts", "with-test-env"), program],
                          capture_output=True, text=True)
    found = {}
    for line in done.stdout.splitlines():
        m = re.match(r"(.+): median ([\d.]+) ms", line)
        if m:
            found[m.group(1)] = float(m.group(2))
            print("  " + line)
    if done.returncode != 0 or not all(name in found for name in GOALS_MS):
        raise RuntimeError(f"{program} failed ({done.returncode}): {done.stdout}{done.stderr}")
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    program = os.path.join(args.build, "bench", "vemra_bench_notify")
    runs = [run_once(program) for _ in range(args.runs)]
    missed = []
    for name, goal in GOALS_MS.items():
        values = [run[name] for run in runs]
        median = statistics.median(values)
        print(f"{name:30} {median:6.1f} ms (median of {len(values)} runs, {min(values):.1f}–{max(values):.1f})   "
              f"goal < {goal}")
        if median >= goal:
            missed.append(name)
    if missed:
        print("missed: " + ", ".join(missed))
        return 1
    print("all goals met")
    return 0


if __name__ == "__main__":
    sys.exit(main())
