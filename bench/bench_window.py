#!/usr/bin/env python3
"""Window figures, whole processes: the time from process start to the main window shown on a
display, and the resident memory of the window process at rest.

Starts its own X server (Xvfb, with trayer as the tray host), prepares a station in a temporary
folder (a first start without display), then runs bench_window (the program's start-up with its
window, ended once the window is exposed) RUNS times, each timed with a blocking os.wait4. The
memory at rest is the program's own: tessaline as the station starts it, which loads its window
module beside it; once its log says it has fully started and it has rested, its resident memory
(VmRSS) is read and it is ended by its process id.

usage: bench_window.py --build DIR [--runs N] [--rest-ms MS] [--mappings]

--mappings also prints the resident memory of one process at rest by mapping (libraries by file
name, [heap], [anon], ...), largest first, so a change can be compared mapping by mapping.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import bench_cmdline  # noqa: E402  (quiet_env)


def wait(pid):
    _, status, usage = os.wait4(pid, 0)
    return os.waitstatus_to_exitcode(status), usage


class XServer:
    def __init__(self):
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                                     pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            number = f.readline().strip()
        if not number:
            sys.exit("Xvfb did not start")
        self.display = ":" + number
        env = dict(os.environ, DISPLAY=self.display)
        self.trayer = subprocess.Popen(["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request",
                                        "--height", "32", "--transparent", "false"], env=env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(200):
            probe = subprocess.run(["xdotool", "search", "--class", "trayer"], env=env,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            if probe.returncode == 0 and probe.stdout.strip():
                return
            time.sleep(0.02)
        sys.exit("trayer did not start")

    def stop(self):
        for p in (self.trayer, self.xvfb):
            p.terminate()
            wait(p.pid)


def run_window(exe, station, env):
    t0 = time.perf_counter()
    p = subprocess.Popen([exe], cwd=station, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    code, usage = wait(p.pid)
    elapsed = time.perf_counter() - t0
    p.returncode = code
    if code != 0:
        sys.exit("%s ended with %d" % (exe, code))
    return elapsed, usage.ru_maxrss


STARTED = "System vollständig gestartet."


def mappings(pid):
    """Resident kB by mapping name of process `pid`: files by their base name, the rest as the
    kernel names them ([heap], [stack], ...) or [anon]."""
    rss = {}
    name = None
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            fields = line.split()
            if fields[0].endswith(":"):
                if fields[0] == "Rss:":
                    rss[name] = rss.get(name, 0) + int(fields[1])
                continue
            name = os.path.basename(fields[5]) if len(fields) > 5 else "[anon]"
    return rss


def resident_at_rest(app, station, env, rest_ms, by_mapping=None):
    """VmRSS in kB of the program's window process, `rest_ms` after its log says it has started;
    with `by_mapping` (a dict), fills it with the same process's resident kB by mapping."""
    log = os.path.join(station, "TELVORIX-log.0.0.txt")
    try:
        os.remove(log)  # the last run's "started" line must not count for this one
    except FileNotFoundError:
        pass
    p = subprocess.Popen([app], cwd=station, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 60
        while True:
            # Only when the figure is taken matters here, not how quickly the line is seen.
            time.sleep(0.05)
            if p.poll() is not None:
                sys.exit("%s ended with %d before its window stood" % (app, p.returncode))
            if time.monotonic() > deadline:
                sys.exit("%s did not start its window within 60 s" % app)
            try:
                with open(log, encoding="utf-8", errors="replace") as f:
                    if STARTED in f.read():
                        break
            except FileNotFoundError:
                pass
        time.sleep(rest_ms / 1000.0)
        if by_mapping is not None:
            by_mapping.update(mappings(p.pid))
        with open("/proc/%d/status" % p.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        sys.exit("no VmRSS for %s" % app)
    finally:
        if p.poll() is None:
            p.terminate()
        try:
            p.wait(timeout=10)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()


def figures(build, runs, rest_ms=2000, by_mapping=None):
    exe = os.path.join(build, "bench", "bench_window")
    app = os.path.join(build, "app", "tessaline")
    work = tempfile.mkdtemp(prefix="bench-window-")
    x = XServer()
    try:
        station = os.path.join(work, "station")
        os.makedirs(station)
        subprocess.run([app], cwd=station, env=bench_cmdline.quiet_env(), check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        env = dict(bench_cmdline.quiet_env(), DISPLAY=x.display, QT_QPA_PLATFORM="xcb")
        run_window(exe, station, env)  # warm-up: page cache, fonts
        shown = [run_window(exe, station, env)[0] for _ in range(runs)]
        rest = [resident_at_rest(app, station, env, rest_ms) for _ in range(max(5, runs // 3))]
        if by_mapping is not None:
            resident_at_rest(app, station, env, rest_ms, by_mapping)
    finally:
        x.stop()
        shutil.rmtree(work, ignore_errors=True)
    s, m = statistics.median(shown) * 1e3, statistics.median(rest) / 1024
    return [("window: process start -> main window shown (Xvfb)", "%.1f ms" % s, "goal", "300.0 ms", s / 300.0, "<= 1"),
            ("window: resident memory at rest (%d s)" % (rest_ms // 1000), "%.1f MB" % m, "goal", "40.0 MB", m / 40.0,
             "<= 1")]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", required=True)
    ap.add_argument("--runs", type=int, default=30)
    ap.add_argument("--rest-ms", type=int, default=2000)
    ap.add_argument("--mappings", action="store_true")
    a = ap.parse_args()
    by_mapping = {} if a.mappings else None
    for row in figures(os.path.abspath(a.build), a.runs, a.rest_ms, by_mapping):
        print("%-55s %10s   %s %s   ratio %.2f" % row[:5])
    if by_mapping:
        print("resident memory at rest by mapping (one run), MB:")
        for name, kb in sorted(by_mapping.items(), key=lambda kv: -kv[1]):
            if kb >= 40:
                print("  %-40s %6.2f" % (name, kb / 1024))


if __name__ == "__main__":
    main()
