#!/usr/bin/env python3
"""Whole-process timing of a command-line alarm against curl posting the same form.

Starts the HTTPS double of the alarm service (tests/support), prepares a station in a temporary
folder (a first start, then the keys of an authenticated level-3 station pointed at the double),
then times, interleaved, RUNS starts of

    tessaline "F2 Brand" "Feuer im Keller" "Hauptstr12" "G1" "LF10" "51.5" "7.4"

(start -> POST acknowledged -> exit, no display) and RUNS runs of curl posting the same body to
the same endpoint with the same CA, plus "tessaline help" (start-up and exit without network) to
show what the start alone costs. Prints medians, minimum, 10th and 90th percentiles and the ratio.

usage: bench_cmdline.py [--app PATH] [--runs N]
"""

import argparse
import json
import os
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


def timed(cmd, cwd, env):
    # A blocking wait4: a wait with a time-out polls and rounds each run up to its next poll.
    t0 = time.perf_counter()
    p = subprocess.Popen(cmd, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, _ = os.wait4(p.pid, 0)
    elapsed = time.perf_counter() - t0
    p.returncode = os.waitstatus_to_exitcode(status)
    if p.returncode != 0:
        sys.exit("%s ended with %d" % (cmd[0], p.returncode))
    return elapsed


def pct(values, q):
    s = sorted(values)
    return s[min(len(s) - 1, int(round(q * (len(s) - 1))))]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--app", default=None)
    ap.add_argument("--runs", type=int, default=30)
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
        app_t, curl_t, start_t = [], [], []
        for _ in range(a.runs):
            app_t.append(timed([app] + ARGS, station, env))
            curl_t.append(timed(curl_cmd, station, env))
            # Start-up and exit alone: a help request ends before any network.
            start_t.append(timed([app, "help"], station, env))

        reqs = double.command({"cmd": "requests"})["requests"]
        bodies = [r["body"].encode("latin-1") for r in reqs]
        if len(bodies) != 2 * a.runs or any(b != BODY for b in bodies):
            sys.exit("the double did not receive %d identical forms" % (2 * a.runs))

        ma, mc = statistics.median(app_t), statistics.median(curl_t)
        print("command-line alarm, whole process, %d runs each (same form, same HTTPS double)" % a.runs)
        for name, t in (("tessaline", app_t), ("curl", curl_t), ("tessaline help (no network)", start_t)):
            print("  %-28s median %7.2f ms   min %7.2f   p10 %7.2f   p90 %7.2f"
                  % (name + ":", statistics.median(t) * 1e3, min(t) * 1e3, pct(t, .1) * 1e3, pct(t, .9) * 1e3))
        print("  ratio tessaline/curl (medians): %.3f" % (ma / mc))
    finally:
        double.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
