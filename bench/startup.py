#!/usr/bin/python3
"""Start-up time, idle memory and idle CPU of the client against the floor (an empty Qt Quick window).

Runs each program several times on a private Xvfb display and measures the time from launch to the
frame a person waits for, then, once per program, the memory (anonymous, which stays the same from
run to run, and the proportional set size, which moves with whatever else shares the toolkit) and the
CPU time used during 10 s of idling. Two client cases:

  sign-in    no stored session, against the local service: the first frame that shows the sign-in
             form;
  signed-in  a stored session against the local service and 1000 cached messages in the open
             channel: the first frame that shows the channel's messages down to the newest (needs
             build/bench/vemra_bench_seed, built with -DVEMRA_BUILD_BENCH=ON).

Prints one line per program, the ratios to the floor and the goals; exits with 1 when a goal is
missed. Usage: bench/startup.py [--build build] [--runs 7]
"""
import argparse, json, os, select, shutil, signal, socket, statistics, subprocess, sys, tempfile, time
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def memory_kib(pid):
    """(anonymous, PSS) of a process, in KiB."""
    found = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in ("Anonymous", "Pss"):
                found[key] = int(rest.split()[0])
    return found.get("Anonymous", 0), found.get("Pss", 0)


def cpu_ms(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1000 / os.sysconf("SC_CLK_TCK")


def start(cmd, env, marker):
    began = time.monotonic()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    buffer = b""
    deadline = began + 30
    while marker not in buffer:
        left = deadline - time.monotonic()
        if left <= 0 or proc.poll() is not None:
            proc.kill()
            raise RuntimeError(f"{cmd[0]}: no '{marker.decode()}' (stderr: {buffer.decode(errors='replace')[-500:]})")
        ready, _, _ = select.select([proc.stderr], [], [], left)
        if ready:
            buffer += os.read(proc.stderr.fileno(), 65536)
    elapsed = (time.monotonic() - began) * 1000
    # Keep reading stderr so the program never blocks on a full pipe while it idles.
    drain = subprocess.Popen(["cat"], stdin=proc.stderr, stdout=subprocess.DEVNULL)
    return proc, elapsed, drain


def stop(proc, drain):
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(5)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    drain.wait()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def call(base, method, path, body=None, token=None):
    request = urllib.request.Request(base + path, method=method,
                                     data=None if body is None else json.dumps(body).encode(),
                                     headers={"Content-Type": "application/json"})
    if token:
        request.add_header("Authorization", f"Bearer {token}")
    with urllib.request.urlopen(request, timeout=10) as answer:
        return json.loads(answer.read())


class Service:
    """The local service with its test hooks, on a free loopback port, with a signed-up user."""

    def __init__(self, sandbox):
        self.port = free_port()
        self.base = f"http://127.0.0.1:{self.port}"
        self.proc = subprocess.Popen(
            ["/usr/bin/python3", "-m", "devservice", "--port", str(self.port), "--db", f"{sandbox}/service.db",
             "--test-hooks"], cwd=ROOT, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        line = b""
        while b"devservice listening" not in line:
            line = self.proc.stdout.readline()
            if not line:
                raise RuntimeError("the local service did not start")
        self.drain = subprocess.Popen(["cat"], stdin=self.proc.stdout, stdout=subprocess.DEVNULL)

    def sign_up(self):
        captcha = call(self.base, "GET", "/api/captcha")
        code = call(self.base, "GET", f"/__test__/captcha/{captcha['id']}")["code"]
        answer = call(self.base, "POST", "/api/register",
                      {"nickname": "Замерщик", "email": "bench@example.org", "password": "bench-password",
                       "captcha_id": captcha["id"], "captcha": code})
        token = answer["token"]
        call(self.base, "POST", "/api/servers", {"name": "Замеры"}, token)
        servers = call(self.base, "GET", "/api/servers", token=token)
        return token, answer["user"], servers

    def stop(self):
        self.proc.terminate()
        self.proc.wait()
        self.drain.wait()


def maps_media(pid):
    """Whether the process has GStreamer mapped."""
    with open(f"/proc/{pid}/maps") as maps:
        return any("libgst" in line for line in maps)


class Result:
    def __init__(self, times, anonymous, pss, idle_cpu, media_mapped):
        self.start = statistics.median(times)
        self.spread = (min(times), max(times))
        self.anonymous = anonymous
        self.pss = pss
        self.idle_cpu = idle_cpu
        self.media_mapped = media_mapped


def measure(name, cmd, env, marker, runs, idle, prepare=lambda: None):
    times = []
    for _ in range(runs):
        prepare()
        proc, ms, drain = start(cmd, env, marker)
        times.append(ms)
        stop(proc, drain)
    prepare()
    proc, _, drain = start(cmd, env, marker)
    time.sleep(1.0)  # let the start-up's own work end before idling is measured
    cpu_before = cpu_ms(proc.pid)
    time.sleep(idle)
    idle_cpu = cpu_ms(proc.pid) - cpu_before
    anonymous, pss = memory_kib(proc.pid)
    media_mapped = maps_media(proc.pid)
    stop(proc, drain)
    result = Result(times, anonymous, pss, idle_cpu, media_mapped)
    print(f"{name:10} {marker.decode():20} {result.start:7.1f} ms (median of {runs}, {result.spread[0]:.0f}–"
          f"{result.spread[1]:.0f})   idle anonymous {anonymous / 1024:5.1f} MiB, PSS {pss / 1024:5.1f} MiB   "
          f"idle CPU {idle_cpu:4.0f} ms in {idle:.0f} s   GStreamer {'mapped' if media_mapped else 'not mapped'}")
    return result


class Goals:
    """Compares with the floor, prints each ratio against its goal and remembers what was missed."""

    def __init__(self, floor):
        self.floor = floor
        self.missed = []

    def check(self, name, result, start_goal):
        start = result.start / self.floor.start
        memory = result.anonymous / self.floor.anonymous
        print(f"{name:10} ratio  start {start:.2f}x (goal <= {start_goal:.2f})   "
              f"idle anonymous memory {memory:.2f}x (goal <= 1.15)   idle CPU {result.idle_cpu:.0f} ms (goal 0)")
        if start > start_goal:
            self.missed.append(f"{name} start")
        if memory > 1.15:
            self.missed.append(f"{name} memory")
        if result.idle_cpu > 0:
            self.missed.append(f"{name} idle CPU")
        if result.media_mapped and name != "floor":
            # The media stack is a module loaded at the first voice use, never before.
            self.missed.append(f"{name} media stack loaded before any voice use")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--idle", type=float, default=10.0)
    args = parser.parse_args()

    sandbox = tempfile.mkdtemp()
    os.chmod(sandbox, 0o700)
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    service = None
    try:
        display = xvfb.stdout.readline().decode().strip()
        env = dict(os.environ, DISPLAY=f":{display}", HOME=sandbox, XDG_RUNTIME_DIR=sandbox,
                   XDG_CONFIG_HOME=f"{sandbox}/config", XDG_DATA_HOME=f"{sandbox}/data",
                   QT_LOGGING_RULES="vemra.host.startup.info=true",
                   DBUS_SESSION_BUS_ADDRESS=f"unix:path={sandbox}/no-bus")
        env.pop("QT_QPA_PLATFORM", None)
        floor = measure("floor", [os.path.join(args.build, "bench", "vemra_floor")], env, b"first frame",
                        args.runs, args.idle)
        goals = Goals(floor)
        vemra = os.path.join(args.build, "vemra")
        # Against a running service in both cases: with none, the sign-in form keeps asking it for a
        # challenge, and that is not idling.
        service = Service(sandbox)
        sign_in_data = f"{sandbox}/vemra-data"
        sign_in = measure("sign-in", [vemra, "--data-dir", sign_in_data, "--service", service.base],
                          env, b"sign-in form frame", args.runs, args.idle,
                          lambda: shutil.rmtree(sign_in_data, ignore_errors=True))
        goals.check("sign-in", sign_in, 1.30)

        seed = os.path.join(args.build, "bench", "vemra_bench_seed")
        if not os.path.exists(seed):
            print("signed-in  skipped: build with -DVEMRA_BUILD_BENCH=ON for vemra_bench_seed")
            return 1
        token, user, servers = service.sign_up()
        seeded = f"{sandbox}/seeded"
        subprocess.run([seed, seeded, token, json.dumps(user), json.dumps(servers)], check=True, env=env)
        data = f"{sandbox}/signed-in-data"

        def fresh_copy():
            shutil.rmtree(data, ignore_errors=True)
            shutil.copytree(seeded, data)

        signed_in = measure("signed-in", [vemra, "--data-dir", data, "--service", service.base], env,
                            b"messages frame", args.runs, args.idle, fresh_copy)
        goals.check("signed-in", signed_in, 1.60)
    finally:
        if service is not None:
            service.stop()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(sandbox, ignore_errors=True)
    if goals.missed:
        print("missed: " + ", ".join(goals.missed))
        return 1
    print("all goals met")
    return 0


if __name__ == "__main__":
    sys.exit(main())
