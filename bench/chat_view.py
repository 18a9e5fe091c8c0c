#!/usr/bin/python3
"""The chat view with 1000 cached messages on a private Xvfb display: the time to open the channel and
the frame times while scrolling the whole history (build/bench/vemra_bench_chat, built with
-DVEMRA_BUILD_BENCH=ON). Usage: bench/chat_view.py [--build build]
"""
import argparse, os, shutil, subprocess, sys, tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    args = parser.parse_args()
    sandbox = tempfile.mkdtemp()
    os.chmod(sandbox, 0o700)
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        display = xvfb.stdout.readline().decode().strip()
        env = dict(os.environ, DISPLAY=f":{display}", HOME=sandbox, XDG_RUNTIME_DIR=sandbox,
                   DBUS_SESSION_BUS_ADDRESS=f"unix:path={sandbox}/no-bus", QSG_RENDER_LOOP="basic")
        env.pop("QT_QPA_PLATFORM", None)
        return subprocess.run([os.path.join(args.build, "bench", "vemra_bench_chat")], env=env).returncode
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(sandbox, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
