#!/usr/bin/python3
"""The chat view with 1000 cached messages on a private Xvfb display: the time to open the channel
(to the first frame that shows its newest messages) and the 99th-percentile frame time while
scrolling the whole history (build/bench/vemra_bench_chat, built with -DVEMRA_BUILD_BENCH=ON).

Runs the program several times, prints the medians and spreads against the goals and exits with 1
when a goal is missed. Usage: bench/chat_view.py [--build build] [--runs 7]
"""
import argparse, os, re, shutil, statistics, subprocess, sys, tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OPEN_GOAL_MS = 100
FRAME_GOAL_MS = 16.7


def run_once(program):
    sandbox = tempfile.mkdtemp()
    os.chmod(sandbox, 0o700)
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        display = xvfb.stdout.readline().decode().strip()
        env = dict(os.environ, DISPLAY=f":{display}", HOME=sandbox, XDG_RUNTIME_DIR=sandbox,
                   DBUS_SESSION_BUS_ADDRESS=f"unix:path={sandbox}/no-bus", QSG_RENDER_LOOP="basic")
        env.pop("QT_QPA_PLATFORM", None)
        done = subprocess.run([program], env=env, capture_output=True, text=True)
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(sandbox, ignore_errors=True)
    opened = re.search(r"open channel with 1000 cached messages: ([\d.]+) ms", done.stdout)
    scrolled = re.search(r"p99 ([\d.]+) ms", done.stdout)
    if done.returncode != 0 or not opened or not scrolled:
        raise RuntimeError(f"{program} failed ({done.returncode}): {done.stdout}{done.stderr}")
    return float(opened.group(1)), float(scrolled.group(1))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()
    program = os.path.join(args.build, "bench", "vemra_bench_chat")
    opens, frames = [], []
    for _ in range(args.runs):
        opened, p99 = run_once(program)
        opens.append(opened)
        frames.append(p99)
    missed = []
    for name, values, goal in (("open a channel", opens, OPEN_GOAL_MS), ("scroll p99 frame", frames, FRAME_GOAL_MS)):
        median = statistics.median(values)
        print(f"{name:17} {median:6.1f} ms (median of {len(values)}, {min(values):.1f}–{max(values):.1f})   "
              f"goal <= {goal}")
        if median > goal:
            missed.append(name)
    if missed:
        print("missed: " + ", ".join(missed))
        return 1
    print("all goals met")
    return 0


if __name__ == "__main__":
    sys.exit(main())
