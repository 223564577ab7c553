#!/usr/bin/env python3
"""Whole-process timing of a command-line alarm against curl posting the same form.

Starts the HTTPS double of the alarm service (tests/support), prepares a station in a temporary
folder (a first start, then the keys of an authenticated level-3 station pointed at the double),
then times, interleaved, RUNS starts of

    tessaline "F2 Brand" "Feuer im Keller" "Hauptstr12" "G1" "LF10" "51.5" "7.4"

(start -> POST acknowledged -> exit, no display) and RUNS runs of curl posting the same body to
the same endpoint with the same CA, plus "tessaline help" (start-up and exit without network) to
show what the start alone costs. Prints medians, minimum, 10th and 90th percentiles, the ratio and
each program's peak resident memory.

Each run is timed from its start to a blocking os.wait4 on its process id, which also gives the
peak resident memory: a polling wait (subprocess's wait with a time-out sleeps 0.5 ms, 1 ms, 2 ms
... between looks) would round every run up to its next look.

With --lists-tool (the bench_lists program) it also times, as a station feels it, a command-line
pager-text alarm with 1,000 and with 10,000 entries in each of the keyword, RIC, group, vehicle
and address lists, against the same alarm with empty lists.

usage: bench_cmdline.py [--app PATH] [--runs N] [--lists-tool PATH]
"""

import argparse
import json
import os
import signal
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SUPPORT = os.path.join(ROOT, "tests", "support")

ARGS = ["F2 Brand", "Feuer im Keller", "Hauptstr12", "G1", "LF10", "51.5", "7.4"]
BODY = (b"type=F2+Brand&text=Feuer+im+Keller&address=Hauptstra%C3%9Fe+12&ric=G1&vehicle=LF10"
        b"&lat=51.5&long=7.4&delay=0")
# The first start stores this placeholder as the access key; the double takes any key.
KEY_IN_URL = "hier+Accesskey+eingeben"


def find_app():
    for build in ("release", "debug"):
        p = os.path.join(ROOT, "build", build, "app", "tessaline")
        if os.access(p, os.X_OK):
            return p
    sys.exit("tessaline not found; pass --app")


def quiet_env():
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "TESSALINE_TIME_SCALE"):
        env.pop(name, None)
    return env


class Double:
    def __init__(self, work):
        certs = os.path.join(work, "certs")
        subprocess.run(["sh", os.path.join(SUPPORT, "make_test_certs.sh"), certs], check=True)
        self.ca = os.path.join(certs, "ca.crt")
        self.log = open(os.path.join(work, "double.log"), "w")
        self.proc = subprocess.Popen(
            [sys.executable, os.path.join(SUPPORT, "alarm_service_double.py"),
             "--cert", os.path.join(certs, "server.crt"), "--key", os.path.join(certs, "server.key")],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.log, text=True)
        ready = json.loads(self.proc.stdout.readline())
        self.port = ready["port"]

    def command(self, obj):
        self.proc.stdin.write(json.dumps(obj) + "\n")
        self.proc.stdin.flush()
        return json.loads(self.proc.stdout.readline())

    def stop(self):
        try:
            self.command({"cmd": "quit"})
        except (OSError, ValueError):
            pass
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
        self.log.close()


def escape_value(v):
    return v.replace("\\", "\\\\").replace(":", "\\:").replace("=", "\\=")


def prepare_station(app, station, double):
    os.makedirs(station)
    subprocess.run([app], cwd=station, env=quiet_env(), check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    keys = {"serviceDomain": "localhost:%d" % double.port, "serviceCaFile": double.ca,
            "authed": "true", "level": "3"}
    # A later line wins; the program's store rewrites the file in its own form at the next put.
    with open(os.path.join(station, "settings.txt"), "a", encoding="latin-1") as f:
        for k, v in keys.items():
            f.write("net.velmor.%s=%s\n" % (k, escape_value(v)))


def timed(cmd, cwd, env, limit=60):
    """Wall time in seconds and peak resident memory in KB of one whole run of `cmd`."""
    def overdue(_sig, _frame):
        os.kill(p.pid, signal.SIGKILL)
    previous = signal.signal(signal.SIGALRM, overdue)
    t0 = time.perf_counter()
    p = subprocess.Popen(cmd, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # A hung run is ended by the alarm signal, so the wait itself may block.
    signal.alarm(limit)
    try:
        _, status, usage = os.wait4(p.pid, 0)
    finally:
        signal.alarm(0)
        signal.signal(signal.SIGALRM, previous)
    elapsed = time.perf_counter() - t0
    p.returncode = os.waitstatus_to_exitcode(status)
    if p.returncode != 0:
        sys.exit("%s ended with %d" % (cmd[0], p.returncode))
    return elapsed, usage.ru_maxrss


PAGER_TEXT = "12345 B3: Hauptstr.12 Brand Wohnhaus DLK angefordert"
LIST_SIZES = (0, 1000, 10000)


def list_station(app, work, double, tool, size):
    """A station taking pager texts on the command line, with `size` entries in each list."""
    station = os.path.join(work, "lists-%d" % size)
    prepare_station(app, station, double)
    subprocess.run([tool, str(size)], cwd=station, check=True, stdout=subprocess.DEVNULL)
    keys = {"Kommandozeilenmodus": "2", "suchModus": "1", "useAdress": "true", "dmeMode": "0"}
    with open(os.path.join(station, "settings.txt"), "a", encoding="latin-1") as f:
        for k, v in keys.items():
            f.write("net.velmor.%s=%s\n" % (k, escape_value(v)))
    return station


def list_figures(app, work, double, tool, runs, env):
    stations = {n: list_station(app, work, double, tool, n) for n in LIST_SIZES}
    for n in LIST_SIZES:
        timed([app, PAGER_TEXT], stations[n], env)
    double.command({"cmd": "clear"})
    res = {n: [] for n in LIST_SIZES}
    for _ in range(runs):
        for n in LIST_SIZES:
            res[n].append(timed([app, PAGER_TEXT], stations[n], env))
    sent = len(double.command({"cmd": "requests"})["requests"])
    if sent != runs * len(LIST_SIZES):
        sys.exit("the double received %d pager alarms, not %d" % (sent, runs * len(LIST_SIZES)))
    base = statistics.median(t for t, _ in res[0])
    print("command-line pager-text alarm by list size, %d runs each" % runs)
    for n in LIST_SIZES:
        t = [x for x, _ in res[n]]
        rss = statistics.median(r for _, r in res[n]) / 1024
        print("  lists of %5d entries:       median %7.2f ms   min %7.2f   p90 %7.2f   peak RSS %6.1f MB   ratio %.3f"
              % (n, statistics.median(t) * 1e3, min(t) * 1e3, pct(t, .9) * 1e3, rss, statistics.median(t) / base))


def pct(values, q):
    s = sorted(values)
    return s[min(len(s) - 1, int(round(q * (len(s) - 1))))]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--app", default=None)
    ap.add_argument("--runs", type=int, default=30)
    ap.add_argument("--lists-tool", default=None)
    a = ap.parse_args()
    app = os.path.abspath(a.app or find_app())
    curl = shutil.which("curl") or sys.exit("curl not found")

    work = tempfile.mkdtemp(prefix="bench-cmdline-")
    double = Double(work)
    try:
        station = os.path.join(work, "station")
        prepare_station(app, station, double)
        url = "https://www.localhost:%d/api/alarm?accesskey=%s" % (double.port, KEY_IN_URL)
        curl_cmd = [curl, "-sS", "--fail", "--cacert", double.ca, "-o", "/dev/null",
                    "-H", "Content-Type: application/x-www-form-urlencoded",
                    "-H", "Cache-Control: no-cache", "-H", "Pragma: no-cache", "-H", "Expect:",
                    "--data-binary", BODY.decode("ascii"), url]
        env = quiet_env()

        # One warm-up each (page cache, certificate files), then interleaved runs.
        timed([app] + ARGS, station, env)
        timed(curl_cmd, station, env)
        double.command({"cmd": "clear"})
        runs = {"tessaline": [], "curl": [], "tessaline help (no network)": []}
        for _ in range(a.runs):
            runs["tessaline"].append(timed([app] + ARGS, station, env))
            runs["curl"].append(timed(curl_cmd, station, env))
            # Start-up and exit alone: a help request ends before any network.
            runs["tessaline help (no network)"].append(timed([app, "help"], station, env))

        reqs = double.command({"cmd": "requests"})["requests"]
        bodies = [r["body"].encode("latin-1") for r in reqs]
        if len(bodies) != 2 * a.runs or any(b != BODY for b in bodies):
            sys.exit("the double did not receive %d identical forms" % (2 * a.runs))

        times = {k: [t for t, _ in v] for k, v in runs.items()}
        ma, mc = statistics.median(times["tessaline"]), statistics.median(times["curl"])
        print("command-line alarm, whole process, %d runs each (same form, same HTTPS double)" % a.runs)
        for name, v in runs.items():
            t = times[name]
            rss = statistics.median(r for _, r in v) / 1024
            print("  %-28s median %7.2f ms   min %7.2f   p10 %7.2f   p90 %7.2f   peak RSS %6.1f MB"
                  % (name + ":", statistics.median(t) * 1e3, min(t) * 1e3, pct(t, .1) * 1e3, pct(t, .9) * 1e3, rss))
        print("  ratio tessaline/curl (medians): %.3f" % (ma / mc))
        if a.lists_tool:
            list_figures(app, work, double, os.path.abspath(a.lists_tool), a.runs, env)
    finally:
        double.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
