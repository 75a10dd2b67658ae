#!/usr/bin/env python3
"""Whole-process benchmarks: Belno against Lua 5.4 on the same algorithms.

Every NAME in bench/suite/ that has both NAME.belno and NAME.lua is run as
`belno script NAME.belno` and `lua5.4 NAME.lua`, alternating pair by pair, RUNS
times each after one warm-up pair (which also fills the class-file cache). The two
must print the same text, or the row reports the difference. The table shows the
median wall time of each, their ratio, the ratio of the saved baseline, the ratio
of the median CPU times (user + system, from os.wait4: steadier than wall time on
a busy machine) and the peak resident set of each.

The pages in bench/suite/pages/ have no Lua twin: each plays headless for its
frame count (`belno --headless --frames N PAGE`); the lines under the table give
the time, the average step and the peak RSS. The crowd page (10,000 live objects,
600 steps) is played once more with --profile for the collector: how many
mark-and-sweep passes ran and the longest (the player's "longest collection" line).

The baseline is bench-baseline.json beside the player (`--save-baseline`, or
`make bench-baseline`).

Usage: bench/run.py [--belno PATH] [--lua PATH] [--runs N] [--only NAME,...]
                    [--baseline FILE] [--save-baseline] [--json FILE]
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SUITE = os.path.join(HERE, "suite")
ROOT = os.path.dirname(HERE)

# Pages: (row name, page file below suite/pages, frames).
PAGES = [
    ("page-start", "start/start.cmml", 1),
    ("crowd-10k", "crowd/crowd.cmml", 600),
]
# The profiler checkpoint around one mark-and-sweep pass of the collector.
COLLECTOR_CHECKPOINT = 67


# ru_maxrss of a process counts what it had before its exec too, and a process that
# Python starts is a (v)fork of Python: every figure would be at least Python's own
# resident set. GNU time forks from a small process, so its figure is the program's.
GNU_TIME = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None


def run_once(argv, cwd=None):
    """Runs argv to its end: (wall s, cpu s, stdout, stderr, exit code, peak RSS KiB)."""
    rss_file = None
    if GNU_TIME:
        fd, rss_file = tempfile.mkstemp(prefix="belno-bench-")
        os.close(fd)
        argv = [GNU_TIME, "-q", "-f", "%M", "-o", rss_file] + argv
    # Output goes to files, so that reaping with os.wait4 (which gives the usage) never
    # waits on a full pipe.
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        start = time.perf_counter()
        proc = subprocess.Popen(argv, cwd=cwd, stdout=out, stderr=err,
                                stdin=subprocess.DEVNULL)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
        proc.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        stdout, stderr = out.read(), err.read()
    peak = usage.ru_maxrss
    if rss_file:
        try:
            with open(rss_file) as f:
                peak = int(f.read().split()[-1])
        except (OSError, ValueError, IndexError):
            pass
        os.unlink(rss_file)
    return wall, usage.ru_utime + usage.ru_stime, stdout, stderr, proc.returncode, peak


def median(values):
    return statistics.median(values) if values else float("nan")


def suite_names(only):
    names = sorted(f[:-6] for f in os.listdir(SUITE) if f.endswith(".belno")
                   and os.path.exists(os.path.join(SUITE, f[:-6] + ".lua")))
    if only:
        names = [n for n in names if n in only]
    # Start-up first: it is the one most disturbed by a busy machine.
    return sorted(names, key=lambda n: (n != "hello", n))


def run_pair(name, args):
    belno_argv = [args.belno, "script", os.path.join(SUITE, name + ".belno")]
    lua_argv = [args.lua, os.path.join(SUITE, name + ".lua")]
    runs = {"belno": [], "lua": []}
    problem = None
    for i in range(args.runs + 1):
        b = run_once(belno_argv)
        l = run_once(lua_argv)
        if b[4] != 0 or l[4] != 0:
            text = (b[3] or l[3]).decode(errors="replace").strip().splitlines()
            problem = "exit %d/%d: %s" % (b[4], l[4], text[-1] if text else "")
            break
        if b[2] != l[2]:
            problem = "outputs differ: belno %r, lua %r" % (b[2][:80], l[2][:80])
            break
        if i > 0:  # the first pair warms caches and class files
            runs["belno"].append(b)
            runs["lua"].append(l)
    result = {"problem": problem}
    for side, rs in runs.items():
        result[side] = median([r[0] for r in rs])
        result[side + "_cpu"] = median([r[1] for r in rs])
        result[side + "_rss"] = max([r[5] for r in rs], default=0)
    return result


def parse_checkpoint(stderr, number):
    """(passes, total ms) of a checkpoint in the profiler table, or (0, 0)."""
    for line in stderr.decode("utf-8", errors="replace").splitlines():
        cells = line.split("\t")
        if len(cells) >= 5 and cells[0].strip() == str(number):
            try:
                return int(cells[1]), float(cells[2])
            except ValueError:
                pass
    return 0, 0.0


def run_page(page, frames, args):
    path = os.path.join(SUITE, "pages", page)
    argv = [args.belno, "--headless", "--frames", str(frames), path]
    rs = []
    problem = None
    for i in range(args.runs + 1):
        r = run_once(argv)
        if r[4] != 0:
            problem = "exit %d: %s" % (r[4], r[3].decode(errors="replace").strip()[-200:])
            break
        if i > 0:
            rs.append(r)
    result = {"belno": median([r[0] for r in rs]), "belno_cpu": median([r[1] for r in rs]),
              "belno_rss": max([r[5] for r in rs], default=0), "frames": frames,
              "problem": problem}
    if problem is None and frames > 1:
        # One more run under the profiler for the collector's figures (the profiler's
        # clock reads would disturb the timed runs).
        err = run_once(argv[:1] + ["--profile"] + argv[1:])[3]
        passes, total = parse_checkpoint(err, COLLECTOR_CHECKPOINT)
        result.update(collections=passes, collector_ms=total, longest_pause_ms=parse_longest(err))
    return result


def parse_longest(stderr):
    """The longest collector pause the player reported (`belno: longest collection N ms`)."""
    text = stderr.decode("utf-8", errors="replace")
    longest = 0.0
    for line in text.splitlines():
        if line.startswith("belno: longest collection "):
            try:
                longest = max(longest, float(line.split()[3]))
            except (IndexError, ValueError):
                pass
    return longest


def fmt_s(v):
    return "-" if v != v else "%.3f" % v


def fmt_ratio(v):
    return "-" if v is None or v != v else "%.2f" % v


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--belno", default=os.path.join(ROOT, "build", "belno"))
    parser.add_argument("--lua", default="lua5.4")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--only", default="", help="comma-separated names")
    parser.add_argument("--baseline", default=None,
                        help="baseline JSON (default: bench-baseline.json beside belno)")
    parser.add_argument("--save-baseline", action="store_true",
                        help="write this run's figures as the new baseline")
    parser.add_argument("--json", default=None, help="also write this run's figures here")
    args = parser.parse_args()
    args.belno = os.path.abspath(args.belno)
    if not os.access(args.belno, os.X_OK):
        sys.exit("bench: no player at %s (build it first: make build)" % args.belno)
    baseline_path = args.baseline or os.path.join(os.path.dirname(args.belno),
                                                  "bench-baseline.json")
    previous = {}
    if os.path.exists(baseline_path):
        with open(baseline_path) as f:
            previous = json.load(f)
    only = set(filter(None, args.only.split(",")))

    results = {}
    for name in suite_names(only):
        print("running %s ..." % name, file=sys.stderr, flush=True)
        results[name] = run_pair(name, args)
    for row, page, frames in PAGES:
        if only and row not in only:
            continue
        print("running %s ..." % row, file=sys.stderr, flush=True)
        results[row] = run_page(page, frames, args)

    header = ("benchmark", "belno s", "lua s", "ratio", "previous", "cpu ratio", "belno MiB",
              "lua MiB")
    rows = []
    for name, r in results.items():
        ratio = cpu_ratio = None
        if r.get("lua", 0) > 0 and r["problem"] is None:
            ratio = r["belno"] / r["lua"]
            cpu_ratio = r["belno_cpu"] / r["lua_cpu"] if r["lua_cpu"] > 0 else None
        r["ratio"] = ratio
        prev = previous.get(name, {}).get("ratio")
        rows.append((name, fmt_s(r["belno"]), fmt_s(r.get("lua", float("nan"))),
                     fmt_ratio(ratio), fmt_ratio(prev), fmt_ratio(cpu_ratio),
                     "%.1f" % (r["belno_rss"] / 1024.0),
                     "%.1f" % (r["lua_rss"] / 1024.0) if "lua_rss" in r else "-"))
    widths = [max(len(str(x[i])) for x in rows + [header]) for i in range(len(header))]

    def line(cells):
        return "| " + " | ".join(str(c).ljust(w) if i == 0 else str(c).rjust(w)
                                 for i, (c, w) in enumerate(zip(cells, widths))) + " |"

    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for row in rows:
        print(line(row))
    for name, r in results.items():
        if "frames" in r and r["problem"] is None:
            print("%s: %d steps in %.3f s (cpu %.3f s), average step %.3f ms, peak RSS %.1f MiB"
                  % (name, r["frames"], r["belno"], r["belno_cpu"],
                     r["belno"] * 1000.0 / r["frames"], r["belno_rss"] / 1024.0), end="")
            if "collections" in r:
                print("; collections %d, longest %.3f ms, all %.3f ms"
                      % (r["collections"], r["longest_pause_ms"], r["collector_ms"]), end="")
            print()
    failed = [(n, r["problem"]) for n, r in results.items() if r["problem"]]
    for name, problem in failed:
        print("%s: %s" % (name, problem))
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1)
    if args.save_baseline:
        with open(baseline_path, "w") as f:
            json.dump(results, f, indent=1)
        print("baseline saved to %s" % baseline_path)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
