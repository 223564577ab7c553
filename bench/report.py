#!/usr/bin/env python3
"""Runs every benchmark of bench/ and prints one table of medians and ratios.

  - command-line alarm, whole process, against curl posting the same form (bench_cmdline.py)
  - serial alarm latency, last byte -> post at the double, against a direct post (bench_serial_latency)
  - evaluator per code-list size, against the 10-entry list (bench_evaluator, Google Benchmark)
  - the keyword editor on 10,000 entries: open and save against their goals, its memory against the
    list's own (bench_editor)
  - resident memory (peak RSS) of the command-line alarm and of a start without network, against
    curl's for the same post (measured here, with the double and station of bench_cmdline.py)
  - the station at rest with all three sources on: CPU over 60 s and resident memory against
    their goals (bench_idle)

usage: report.py --build DIR [--runs N]
"""

import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import bench_cmdline  # noqa: E402  (its double, station and form)


def run(cmd, **kw):
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw)
    if r.returncode != 0:
        sys.exit("%s failed (%d):\n%s%s" % (cmd[0], r.returncode, r.stdout[-2000:], r.stderr[-2000:]))
    return r.stdout


def number(pattern, text, what):
    m = re.search(pattern, text, re.M)
    if not m:
        sys.exit("no figure for %s in:\n%s" % (what, text))
    return float(m.group(1))


def cmdline_figures(app, runs):
    out = run([sys.executable, os.path.join(HERE, "bench_cmdline.py"), "--app", app, "--runs", str(runs)])
    rows = []
    ms = lambda name: number(r"^\s*%s:\s+median\s+([0-9.]+) ms" % re.escape(name), out, name)
    t, c, h = ms("tessaline"), ms("curl"), ms("tessaline help (no network)")
    rows.append(("command-line alarm, start -> acknowledged -> exit", "%.1f ms" % t, "curl, same form", "%.1f ms" % c, t / c))
    rows.append(("command-line start and exit, no network (help)", "%.1f ms" % h, "curl, same form", "%.1f ms" % c, h / c))
    return rows


def serial_figures(build):
    out = run([os.path.join(build, "bench", "bench_serial_latency")])
    rows = []
    for device in ("Oelmann", "Swissphone"):
        m = re.search(r"^%s\s+last byte -> post at the double: median\s+([0-9.]+) ms.*\n"
                      r"\s+direct post, call -> arrival:\s+median\s+([0-9.]+) ms" % device, out, re.M)
        if not m:
            sys.exit("no serial figures for %s in:\n%s" % (device, out[-3000:]))
        s, d = float(m.group(1)), float(m.group(2))
        rows.append(("serial alarm %s, last byte -> post arrives" % device, "%.1f ms" % s,
                     "direct post, call -> arrival", "%.1f ms" % d, s / d))
    return rows


def evaluator_figures(build):
    out = run([os.path.join(build, "bench", "bench_evaluator"), "--benchmark_format=json",
               "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true"])
    medians = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            name, size = b["run_name"].split("/")
            medians.setdefault(name, {})[int(size)] = (b["real_time"], b["time_unit"])
    rows = []
    for name, per_size in medians.items():
        smallest = min(per_size)
        base, unit = per_size[smallest]
        for size in sorted(per_size):
            t, u = per_size[size]
            label = {"BM_PagerText": "pager text", "BM_Structured": "structured alarm"}.get(name, name)
            rows.append(("evaluator, %s, %d list entries" % (label, size), "%.1f %s" % (t, u),
                         "%d entries" % smallest, "%.1f %s" % (base, unit), t / base))
    return rows


def editor_figures(build):
    out = run([os.path.join(build, "bench", "bench_editor")])
    rows = []
    for what, label in (("open", "code-list editor, open on 10,000 entries"),
                        ("save", "code-list editor, save of 10,000 entries")):
        m = re.search(r"^editor %s, \d+ entries: median ([0-9.]+) ms \(goal ([0-9.]+) ms\)" % what, out, re.M)
        if not m:
            sys.exit("no editor %s figure in:\n%s" % (what, out[-2000:]))
        t, goal = float(m.group(1)), float(m.group(2))
        rows.append((label, "%.1f ms" % t, "goal", "%.1f ms" % goal, t / goal))
    m = re.search(r"^editor memory, \d+ entries: ([0-9.]+) MB added by the open editor, ([0-9.]+) MB the list", out, re.M)
    if not m:
        sys.exit("no editor memory figure in:\n%s" % out[-2000:])
    e, l = float(m.group(1)), float(m.group(2))
    rows.append(("code-list editor, resident memory added while open", "%.1f MB" % e,
                 "the 10,000 entries themselves", "%.1f MB" % l, e / l if l else 0.0))
    return rows


def peak_rss_kb(cmd, cwd, env):
    p = subprocess.Popen(cmd, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)
    if p.returncode != 0:
        sys.exit("%s ended with %d" % (cmd[0], p.returncode))
    return usage.ru_maxrss


def memory_figures(app, runs):
    curl = shutil.which("curl") or sys.exit("curl not found")
    work = tempfile.mkdtemp(prefix="bench-memory-")
    double = bench_cmdline.Double(work)
    try:
        station = os.path.join(work, "station")
        bench_cmdline.prepare_station(app, station, double)
        env = bench_cmdline.quiet_env()
        url = "https://www.localhost:%d/api/alarm?accesskey=%s" % (double.port, bench_cmdline.KEY_IN_URL)
        curl_cmd = [curl, "-sS", "--fail", "--cacert", double.ca, "-o", "/dev/null",
                    "-H", "Content-Type: application/x-www-form-urlencoded",
                    "--data-binary", bench_cmdline.BODY.decode("ascii"), url]
        alarm, helped, base = [], [], []
        for _ in range(runs):
            alarm.append(peak_rss_kb([app] + bench_cmdline.ARGS, station, env))
            helped.append(peak_rss_kb([app, "help"], station, env))
            base.append(peak_rss_kb(curl_cmd, station, env))
        sent = len(double.command({"cmd": "requests"})["requests"])
        if sent != 2 * runs:
            sys.exit("the double received %d posts, not %d" % (sent, 2 * runs))
    finally:
        double.stop()
        shutil.rmtree(work, ignore_errors=True)
    a, h, c = statistics.median(alarm), statistics.median(helped), statistics.median(base)
    return [("resident memory (peak), command-line alarm", "%.1f MB" % (a / 1024), "curl, same form",
             "%.1f MB" % (c / 1024), a / c),
            ("resident memory (peak), start and exit (help)", "%.1f MB" % (h / 1024), "curl, same form",
             "%.1f MB" % (c / 1024), h / c)]


def idle_figures(build):
    out = run([os.path.join(build, "bench", "bench_idle"), "60"])
    c = number(r"cpu\s+([0-9.]+) % of one core", out, "idle cpu")
    m = number(r"resident memory\s+([0-9.]+) MB", out, "idle memory")
    return [("idle, all three sources on, CPU over 60 s", "%.3f %%" % c, "goal", "0.05 %", c / 0.05),
            ("idle, all three sources on, resident memory", "%.1f MB" % m, "goal", "40 MB", m / 40)]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", required=True)
    ap.add_argument("--runs", type=int, default=30)
    a = ap.parse_args()
    build = os.path.abspath(a.build)
    app = os.path.join(build, "app", "tessaline")

    rows = []
    for part in (lambda: cmdline_figures(app, a.runs), lambda: serial_figures(build),
                 lambda: evaluator_figures(build), lambda: editor_figures(build), lambda: memory_figures(app, max(5, a.runs // 3)),
                 lambda: idle_figures(build)):
        rows += part()

    head = ("figure", "median", "baseline", "baseline median", "ratio")
    w = [max(len(str(r[i])) for r in rows + [head]) for i in range(4)]
    line = "  ".join("%-*s" % (w[i], head[i]) for i in range(4)) + "  " + head[4]
    print(line)
    print("-" * len(line))
    for r in rows:
        print("  ".join("%-*s" % (w[i], r[i]) for i in range(4)) + "  %.2f" % r[4])


if __name__ == "__main__":
    main()
