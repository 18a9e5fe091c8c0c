#!/usr/bin/python3
"""Time to the first window of the floor (an empty Qt Quick window), this client and whichever of
Debian's native chat clients are installed, all measured the same way in one run: each program is
started on a private Xvfb display with an empty home folder, and the time until a window of its
process is mapped is taken (polled every 10 ms), then its anonymous memory 3 s later. Installs
nothing. Usage: bench/peers.py [--build build] [--runs 7]
"""
import argparse, os, shutil, signal, statistics, subprocess, sys, tempfile, time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PEERS = [("Quaternion", "quaternion"), ("NeoChat", "neochat"), ("Nheko", "nheko"),
         ("Telegram Desktop", "telegram-desktop")]


def anonymous_kib(pid):
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            if line.startswith("Anonymous:"):
                return int(line.split()[1])
    return 0


def window_shown(env, pid):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], env=env,
                           capture_output=True, text=True)
    return found.returncode == 0 and found.stdout.strip() != ""


def run_once(cmd, display):
    home = tempfile.mkdtemp()
    os.chmod(home, 0o700)
    env = dict(os.environ, DISPLAY=display, HOME=home, XDG_RUNTIME_DIR=home,
               XDG_CONFIG_HOME=f"{home}/config", XDG_DATA_HOME=f"{home}/data", XDG_CACHE_HOME=f"{home}/cache",
               DBUS_SESSION_BUS_ADDRESS=f"unix:path={home}/no-bus")
    env.pop("QT_QPA_PLATFORM", None)
    began = time.monotonic()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    try:
        while not window_shown(env, proc.pid):
            if proc.poll() is not None or time.monotonic() - began > 30:
                return None, None
            time.sleep(0.01)
        elapsed = (time.monotonic() - began) * 1000
        time.sleep(3)
        return elapsed, anonymous_kib(proc.pid)
    finally:
        os.killpg(proc.pid, signal.SIGTERM)
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()
    programs = [("floor", [os.path.join(args.build, "bench", "vemra_floor")]),
                ("VEMRA", [os.path.join(args.build, "vemra"), "--service", "http://127.0.0.1:9"])]
    programs += [(name, [path]) for name, binary in PEERS if (path := shutil.which(binary))]
    missing = [name for name, binary in PEERS if not shutil.which(binary)]

    xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    rows = []
    try:
        display = ":" + xvfb.stdout.readline().decode().strip()
        for name, cmd in programs:
            times, memory = [], []
            for _ in range(args.runs):
                elapsed, anonymous = run_once(cmd, display)
                if elapsed is not None:
                    times.append(elapsed)
                    memory.append(anonymous)
            rows.append((name, times, memory))
    finally:
        xvfb.terminate()
        xvfb.wait()

    floor = statistics.median(rows[0][1]) if rows[0][1] else None
    print(f"{'program':18} {'first window':>14} {'spread':>13} {'ratio':>7} {'anonymous':>11}")
    for name, times, memory in rows:
        if not times:
            print(f"{name:18} {'no window':>14}")
            continue
        median = statistics.median(times)
        ratio = f"{median / floor:.2f}x" if floor else "-"
        print(f"{name:18} {median:11.0f} ms {min(times):6.0f}–{max(times):<6.0f} {ratio:>7} "
              f"{statistics.median(memory) / 1024:7.1f} MiB")
    if missing:
        print("not installed: " + ", ".join(missing))
    return 0


if __name__ == "__main__":
    sys.exit(main())
