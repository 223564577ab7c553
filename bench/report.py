#!/usr/bin/env python3
"""Runs every benchmark of bench/ and prints one table of medians and ratios.

  - command-line alarm, whole process, against curl posting the same form (bench_cmdline.py)
  - serial alarm latency, last byte -> post at the double, against a direct post (bench_serial_latency)
  - evaluator per code-list size, against the 10-entry list (bench_evaluator, Google Benchmark)
  - the window: process start -> main window shown, resident memory at rest, against their goals
    (bench_window.py)
  - the keyword editor on 10,000 entries: open and save against their goals, its memory against the
    list's own (bench_editor)
  - resident memory (peak RSS) of the command-line alarm and of a start without network, against
    curl's for the same post (measured here, with the double and station of bench_cmdline.py)
  - the station at rest with all three sources on: CPU over 60 s and resident memory against
    their goals (bench_idle)
  - IMAP alarm latency, Maildir delivery -> post at the double, against a plain IDLE client's
    wake-up on the same server (bench_imap_latency)
  - resident memory of the station after 10,000 alarms through its sources, against the
    memory after the first 100 (bench_alarm_memory)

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
import bench_window  # noqa: E402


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


def cmdline_figures(app, runs, lists_tool):
    out = run([sys.executable, os.path.join(HERE, "bench_cmdline.py"), "--app", app, "--runs", str(runs),
               "--lists-tool", lists_tool])
    rows = []
    ms = lambda name: number(r"^\s*%s:\s+median\s+([0-9.]+) ms" % re.escape(name), out, name)
    t, c, h = ms("tessaline"), ms("curl"), ms("tessaline help (no network)")
    rows.append(("command-line alarm, start -> acknowledged -> exit", "%.1f ms" % t, "curl, same form", "%.1f ms" % c, t / c,
                 "ratio <= 1.10"))
    rows.append(("command-line start and exit, no network (help)", "%.1f ms" % h, "curl, same form", "%.1f ms" % c, h / c, ""))
    empty = ms("lists of     0 entries")
    for n, goal in ((1000, "ratio <= 1.2"), (10000, "ratio <= 2.0")):
        t = ms("lists of %5d entries" % n)
        rss = number(r"^\s*lists of %5d entries:.*peak RSS\s+([0-9.]+) MB" % n, out, "peak RSS %d" % n)
        rows.append(("command-line pager alarm, %d entries in each list (%.1f MB peak)" % (n, rss), "%.1f ms" % t,
                     "empty lists", "%.1f ms" % empty, t / empty, goal))
    return rows


def list_load_figures(lists_tool):
    work = tempfile.mkdtemp(prefix="bench-lists-")
    try:
        out = run([lists_tool, "10000", "--time-load"], cwd=work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    t = number(r"^list load, 5 lists of 10000 records: median ([0-9.]+) ms", out, "list load")
    return [("reading five list files of 10,000 records each", "%.1f ms" % t, "goal", "20.0 ms", t / 20.0,
             "<= 20 ms")]


def serial_figures(build):
    rows = []
    # Unpinned, the figure; on one CPU, the same without the wake-up of an idle CPU that every
    # hand-over to another thread costs on this kind of machine (see the stages it prints).
    for pinned in (False, True):
        cmd = [os.path.join(build, "bench", "bench_serial_latency")]
        if pinned:
            cmd = ["taskset", "-c", str(sorted(os.sched_getaffinity(0))[0])] + cmd
        out = run(cmd)
        for device in ("Oelmann", "Swissphone"):
            m = re.search(r"^%s\s+last byte -> post at the double: median\s+([0-9.]+) ms.*\n"
                          r"\s+direct post, call -> arrival:\s+median\s+([0-9.]+) ms" % device, out, re.M)
            if not m:
                sys.exit("no serial figures for %s in:\n%s" % (device, out[-3000:]))
            s, d = float(m.group(1)), float(m.group(2))
            rows.append(("serial alarm %s, last byte -> post arrives%s" % (device, ", all on one CPU" if pinned else ""),
                         "%.1f ms" % s, "direct post, call -> arrival", "%.1f ms" % d, s / d,
                         "ratio <= 1.2 or <= 2 ms added (%+.1f ms)" % (s - d)))
    return rows


# Goals in microseconds per (benchmark, list size).
EVALUATOR_GOALS = {("BM_PagerText", 1000): 5, ("BM_PagerText", 10000): 10, ("BM_Structured", 1000): 3,
                   ("BM_Structured", 10000): 3, ("BM_KeywordIndex", 1000): 2000}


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
            label = {"BM_PagerText": "pager text", "BM_Structured": "structured alarm",
                     "BM_KeywordIndex": "a new keyword list prepared"}.get(name, name)
            goal = EVALUATOR_GOALS.get((name, size))
            rows.append(("evaluator, %s, %d list entries" % (label, size), "%.1f %s" % (t, u),
                         "%d entries" % smallest, "%.1f %s" % (base, unit), t / base,
                         "<= %g %s" % (goal / 1000 if goal >= 1000 else goal, "ms" if goal >= 1000 else "us")
                         if goal else ""))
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
        rows.append((label, "%.1f ms" % t, "goal", "%.1f ms" % goal, t / goal, "<= %.1f ms" % goal))
    m = re.search(r"^editor memory, \d+ entries: ([0-9.]+) MB added by the open editor, ([0-9.]+) MB the list", out, re.M)
    if not m:
        sys.exit("no editor memory figure in:\n%s" % out[-2000:])
    e, l = float(m.group(1)), float(m.group(2))
    rows.append(("code-list editor, resident memory added while open", "%.1f MB" % e,
                 "the 10,000 entries themselves", "%.1f MB" % l, e / l if l else 0.0, ""))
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
             "%.1f MB" % (c / 1024), a / c, ""),
            ("resident memory (peak), start and exit (help)", "%.1f MB" % (h / 1024), "curl, same form",
             "%.1f MB" % (c / 1024), h / c, "")]


def idle_figures(build):
    out = run([os.path.join(build, "bench", "bench_idle"), "60"])
    c = number(r"cpu\s+([0-9.]+) % of one core", out, "idle cpu")
    m = number(r"resident memory\s+([0-9.]+) MB", out, "idle memory")
    return [("idle, all three sources on, CPU over 60 s", "%.4f %%" % c, "goal", "0.05 %", c / 0.05, "<= 1"),
            ("idle, all three sources on, resident memory", "%.1f MB" % m, "goal", "40 MB", m / 40, "<= 1")]


def alarm_memory_figures(build):
    out = run([os.path.join(build, "bench", "bench_alarm_memory"), "10000"])
    m = re.search(r"^memory after (\d+) alarms: ([0-9.]+) MB, after the first \d+: ([0-9.]+) MB", out, re.M)
    if not m:
        sys.exit("no alarm memory figure in:\n%s" % out[-3000:])
    n, last, first = int(m.group(1)), float(m.group(2)), float(m.group(3))
    return [("resident memory after %s alarms through the sources" % format(n, ","), "%.1f MB" % last,
             "after the first 100", "%.1f MB" % first, last / first, "no growth (%+.1f MB)" % (last - first))]


def imap_figures(build):
    out = run([os.path.join(build, "bench", "bench_imap_latency"), "15"])
    s = number(r"^IMAP delivery -> post at the double: median ([0-9.]+) ms", out, "imap latency")
    f = number(r"^IMAP delivery -> plain IDLE client woken: median ([0-9.]+) ms", out, "imap floor")
    return [("IMAP alarm, Maildir delivery -> post arrives", "%.1f ms" % s, "plain IDLE client woken",
             "%.1f ms" % f, s / f, "<= floor + 20 ms (%+.1f ms)" % (s - f))]


# Figures taken before the list reader, the evaluator and the mail look-ups were reworked, and
# before the program's libraries were ordered for the loader (release build, loaded machine),
# shown beside today's: label prefix -> figure then.
BEFORE = {
    "command-line alarm, start -> acknowledged -> exit": "ratio 1.10-1.15",
    "reading five list files of 10,000 records each": "71 ms replacing full lists, 29 ms into empty ones",
    "evaluator, pager text, 1000 list entries": "4.2-5.7 us",
    "evaluator, pager text, 10000 list entries": "5.6-6.8 us",
    "evaluator, structured alarm, 1000 list entries": "3.5 us",
    "evaluator, structured alarm, 10000 list entries": "3.5 us",
    "evaluator, a new keyword list prepared, 1000 list entries": "1.0-1.3 ms",
    "command-line pager alarm, 1000 entries in each list": "ratio 1.12-1.41",
    "command-line pager alarm, 10000 entries in each list": "ratio 2.5-3.0, 45 MB",
    # The one-CPU rows first: the plain rows' labels begin theirs.
    "serial alarm Oelmann, last byte -> post arrives, all on one CPU": "+1.4-1.7 ms",
    "serial alarm Swissphone, last byte -> post arrives, all on one CPU": "+1.4-1.7 ms",
    "serial alarm Oelmann, last byte -> post arrives": "ratio 1.50, +2.6 ms",
    "serial alarm Swissphone, last byte -> post arrives": "ratio 1.50, +2.8 ms",
}


def before(label):
    return next((v for k, v in BEFORE.items() if label.startswith(k)), "")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", required=True)
    ap.add_argument("--runs", type=int, default=30)
    a = ap.parse_args()
    build = os.path.abspath(a.build)
    app = os.path.join(build, "app", "tessaline")
    lists_tool = os.path.join(build, "bench", "bench_lists")

    rows = []
    for part in (lambda: cmdline_figures(app, a.runs, lists_tool), lambda: list_load_figures(lists_tool),
                 lambda: serial_figures(build),
                 lambda: evaluator_figures(build), lambda: editor_figures(build), lambda: memory_figures(app, max(5, a.runs // 3)),
                 lambda: bench_window.figures(build, a.runs), lambda: idle_figures(build),
                 lambda: imap_figures(build), lambda: alarm_memory_figures(build)):
        rows += part()

    print_table(rows)


def print_table(rows):
    head = ("figure", "median", "baseline", "baseline median", "ratio", "goal", "before")
    w = [max(len(str(r[i])) for r in rows + [head]) for i in range(4)]
    g = max(len(r[5]) for r in rows + [head])
    line = "  ".join("%-*s" % (w[i], head[i]) for i in range(4)) + "  %-5s  %-*s  %s" % (head[4], g, head[5], head[6])
    print(line)
    print("-" * max(len(line), 120))
    for r in rows:
        print("  ".join("%-*s" % (w[i], r[i]) for i in range(4)) + "  %5.2f  %-*s  %s" % (r[4], g, r[5], before(r[0])))

if __name__ == "__main__":
    main()
