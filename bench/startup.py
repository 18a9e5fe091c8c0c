#!/usr/bin/python3
"""Start-up time and idle memory of the client against the floor (an empty Qt Quick window).

Runs each program several times on a private Xvfb display, measures the time from launch to the
first painted frame, and, once per program, the proportional set size after 10 s of idling.
Prints one line per program and the ratios. Usage: bench/startup.py [--build build] [--runs 5]
"""
import argparse, os, select, shutil, signal, statistics, subprocess, sys, tempfile, time


def pss_kib(pid):
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            if line.startswith("Pss:"):
                return int(line.split()[1])
    return 0


def start(cmd, env, marker):
    began = time.monotonic()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    buffer = b""
    deadline = began + 30
    while marker not in buffer:
        left = deadline - time.monotonic()
        if left <= 0 or proc.poll() is not None:
            proc.kill()
            raise RuntimeError(f"{cmd[0]}: no first frame (stderr: {buffer.decode(errors='replace')[-500:]})")
        ready, _, _ = select.select([proc.stderr], [], [], left)
        if ready:
            buffer += os.read(proc.stderr.fileno(), 65536)
    return proc, (time.monotonic() - began) * 1000


def stop(proc):
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(5)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle", type=float, default=10.0)
    args = parser.parse_args()

    sandbox = tempfile.mkdtemp()
    os.chmod(sandbox, 0o700)
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        display = xvfb.stdout.readline().decode().strip()
        env = dict(os.environ, DISPLAY=f":{display}", HOME=sandbox, XDG_RUNTIME_DIR=sandbox,
                   XDG_CONFIG_HOME=f"{sandbox}/config", XDG_DATA_HOME=f"{sandbox}/data",
                   QT_LOGGING_RULES="vemra.host.startup.info=true")
        env.pop("QT_QPA_PLATFORM", None)
        programs = {
            "floor": [os.path.join(args.build, "bench", "vemra_floor")],
            "vemra": [os.path.join(args.build, "vemra"), "--data-dir", f"{sandbox}/vemra-data",
                      "--service", "http://127.0.0.1:9"],
        }
        results = {}
        for name, cmd in programs.items():
            times = []
            for _ in range(args.runs):
                proc, ms = start(cmd, env, b"first frame")
                times.append(ms)
                stop(proc)
            proc, _ = start(cmd, env, b"first frame")
            time.sleep(args.idle)
            memory = pss_kib(proc.pid)
            stop(proc)
            results[name] = (statistics.median(times), memory)
            print(f"{name:6} first frame {statistics.median(times):7.1f} ms (median of {args.runs})   "
                  f"idle PSS {memory / 1024:6.1f} MiB")
        start_ratio = results["vemra"][0] / results["floor"][0]
        memory_ratio = results["vemra"][1] / results["floor"][1]
        print(f"ratio  start {start_ratio:.2f}x (goal <= 1.30)   idle memory {memory_ratio:.2f}x (goal <= 1.15)")
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(sandbox, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
