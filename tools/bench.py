#!/usr/bin/env python3
"""Runs the benchmarks of a built tree and prints one table: each figure, its
goal, the measured value and how it stands against the goal.

Usage: tools/bench.py BUILD_DIR WINDOWS_BUILD_DIR [--quick]

BUILD_DIR is a native build with the benchmarks (build/default);
WINDOWS_BUILD_DIR holds the .gau files (build/windows). Times are min and
median over repeated runs; instruction counts are callgrind's, exact.
"""
import json
import os
import re
import statistics
import subprocess
import signal
import sys
import tempfile
import time
import urllib.request
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
MODULES = ["engine_panel", "autopilot_panel"]


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, capture_output=True, text=True, **kw)


def callgrind_update(build: Path):
    with tempfile.TemporaryDirectory() as tmp:
        out = Path(tmp) / "callgrind.out"
        run(["valgrind", "--tool=callgrind", "--collect-atstart=no", "--compress-strings=no",
             "--compress-pos=no", f"--callgrind-out-file={out}", str(build / "bench/update_count")])
        total, modules, host = map(int, run([sys.executable, str(ROOT / "tools/callgrind_share.py"), str(out)]
                                            + MODULES).stdout.split())
    return total, host


def google_benchmarks(program: Path, repetitions: int, extra=()):
    result = run([str(program), "--benchmark_format=json", f"--benchmark_repetitions={repetitions}",
                  "--benchmark_min_time=0.05"] + list(extra))
    runs = {}
    for b in json.loads(result.stdout)["benchmarks"]:
        if b.get("run_type") != "iteration" or b.get("error_occurred"):
            continue
        seconds = b["real_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
        runs.setdefault(b["run_name"], []).append((seconds, b))
    return {name: (min(s for s, _ in r), statistics.median(s for s, _ in r), r[0][1]) for name, r in runs.items()}


def fly(build: Path, report: bool, times: int, modules: Path = None):
    """The demonstration flight on the native modules of `build`, or on the
    .gau files under `modules` (a Windows build) run by emulation."""
    walls, simulated = [], None
    modules = modules or build
    for _ in range(times):
        with tempfile.TemporaryDirectory() as out:
            cmd = [str(build / "host/panelhost"), "fly", str(ROOT / "scenarios/demo_flight.scenario"),
                   "--out", out, "--panels", str(build / "panels"),
                   "--gauges", str(modules / "engine_panel"), "--gauges", str(modules / "autopilot_panel")]
            if not report:
                cmd.append("--no-report")
            start = time.perf_counter()
            result = run(cmd)
            walls.append(time.perf_counter() - start)
            found = re.search(r"([0-9.]+) s simulated", result.stdout + result.stderr)
            if found:
                simulated = float(found.group(1))
    return min(walls), statistics.median(walls), simulated


def fly_instructions(build: Path):
    """Instructions of the demonstration flight (--no-report) on all its
    threads, callgrind's count: exact, unlike the wall time on a shared
    machine."""
    with tempfile.TemporaryDirectory() as tmp:
        out = Path(tmp) / "out"
        run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={Path(tmp) / 'callgrind.out'}",
             str(build / "host/panelhost"), "fly", str(ROOT / "scenarios/demo_flight.scenario"), "--out", str(out),
             "--panels", str(build / "panels"), "--gauges", str(build / "engine_panel"),
             "--gauges", str(build / "autopilot_panel"), "--no-report"])
        for line in (Path(tmp) / "callgrind.out").read_text().splitlines():
            if line.startswith("summary:") or line.startswith("totals:"):
                return int(line.split()[1])
    return None


def serve_idle_cpu(build: Path, seconds: float):
    """`panelhost serve` (in flight) with no viewer: the share of one core its
    threads use over `seconds` after a settling second, and the updates a
    second it flew meanwhile (the aircraft keeps flying with no one watching)."""
    cmd = [str(build / "host/panelhost"), "serve", "--port", "0", "--aircraft", "flight", "5000", "180",
           "--gauges", str(build / "engine_panel"), "--gauges", str(build / "autopilot_panel")]
    server = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        port = re.search(r"127\.0\.0\.1:(\d+)/", server.stdout.readline()).group(1)

        def cpu_ns():  # every thread's time on a CPU, in nanoseconds
            tasks = Path(f"/proc/{server.pid}/task")
            return sum(int((t / "schedstat").read_text().split()[0]) for t in tasks.iterdir())

        def update():
            with urllib.request.urlopen(f"http://127.0.0.1:{port}/api/state?events=0") as answer:
                return json.load(answer)["update"]

        time.sleep(1.0)
        u0, c0, w0 = update(), cpu_ns(), time.monotonic()
        time.sleep(seconds)
        c1, w1, u1 = cpu_ns(), time.monotonic(), update()
        return 100.0 * (c1 - c0) / 1e9 / (w1 - w0), (u1 - u0) / (w1 - w0), w1 - w0
    finally:
        server.send_signal(signal.SIGINT)
        server.wait(timeout=10)


def mb(n):
    return f"{n / 1e6:.2f} MB"


def main() -> int:
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    quick = "--quick" in sys.argv
    if len(args) != 2:
        print(__doc__.strip().splitlines()[3], file=sys.stderr)
        return 2
    build, windows = Path(args[0]).resolve(), Path(args[1]).resolve()
    reps = 3 if quick else 7
    rows = []  # figure, goal, measured, standing

    def row(figure, goal, measured, standing=""):
        rows.append((figure, goal, measured, standing))

    total, host = callgrind_update(build)
    share = 100.0 * host / total
    row("one panel update, 14 gauges, logic only (callgrind)", "<= 11,000 instructions, host <= 25 %",
        f"{total:,} instructions, host {host:,} ({share:.0f} %)",
        f"{total / 11000:.2f}x goal; host share {'met' if share <= 25 else 'not met'}"
        if total > 11000 else f"met; host share {'met' if share <= 25 else 'not met'}")

    updates = google_benchmarks(build / "bench/update_bench", reps)
    lo, med, _ = updates["full_panel_update"]
    row("one panel update, wall time", "(no goal)", f"{lo * 1e6:.2f} / {med * 1e6:.2f} us (min / median)")
    lo, med, b = updates["closed_loop"]
    row("closed loop: aircraft step + panel update", "(no goal)",
        f"{lo * 1e6:.2f} / {med * 1e6:.2f} us = {1 / 18 / med:,.0f} x real time")
    for name in sorted(n for n in updates if n.startswith("gauge_update/")):
        lo, med, _ = updates[name]
        row(f"  update of {name.split('/', 1)[1]} alone", "(no goal)", f"{lo * 1e9:.0f} / {med * 1e9:.0f} ns")

    runs = 3 if quick else 5
    lo, med, simulated = fly(build, False, runs)
    if simulated:
        fast, typical = simulated / lo, simulated / med
        row("demonstration flight, fly --no-report", ">= 10,000 x real time",
            f"{typical:,.0f}-{fast:,.0f} x real time ({med:.2f} s for {simulated:.0f} s)",
            "met" if typical >= 10000 else f"{typical / 10000:.2f}x goal")
    instructions = fly_instructions(build)
    if instructions:
        row("  its instructions, all threads (callgrind)", "(no goal)", f"{instructions / 1e6:,.0f} M")
    if all((windows / m / f"{m}.gau").exists() for m in MODULES):
        elo, emed, _ = fly(build, False, 1 if quick else 3, windows)
        row("demonstration flight on the .gau files (emulated)", "<= 20 x the native flight",
            f"{elo:.2f} / {emed:.2f} s (min / median) = {emed / med:.0f} x native",
            "met" if emed <= 20 * med else f"{emed / med / 20:.1f}x goal")
    fuzzer = build.parent / "fuzz/fuzz/gauge_gau_fuzz"
    if fuzzer.exists():
        with tempfile.TemporaryDirectory() as corpus:
            result = subprocess.run([str(fuzzer), corpus, str(ROOT / "fuzz/seeds/gauge"), "-seed=1", "-runs=1000",
                                     "-max_len=128", "-len_control=0", "-print_final_stats=1"],
                                    capture_output=True, text=True)
        rate = re.search(r"stat::average_exec_per_sec:\s*([0-9]+)", result.stderr)
        row("gauge_gau fuzzer (build/fuzz, ASan + UBSan)", ">= 50 inputs/s",
            f"{rate.group(1)} inputs/s (1000 inputs from seed 1)" if rate else "did not run",
            ("met" if int(rate.group(1)) >= 50 else "not met") if rate else "")
    else:
        row("gauge_gau fuzzer", ">= 50 inputs/s", "not built here (tools/fuzz.sh gauge_gau)")
    rlo, rmed, _ = fly(build, True, 3 if quick else 3)
    added = rmed - med
    row("demonstration flight with report", "report adds <= 1 s",
        f"adds {added:.2f} s ({rmed:.2f} s in all)", "met" if added <= 1.0 else "not met")

    draws = google_benchmarks(build / "bench/draw_bench", reps)
    for scale in (50, 100, 200):
        flo, fmed, fb = draws[f"frame/{scale}"]
        mlo, mmed, _ = draws[f"memory_floor/{scale}"]
        ratio = 100.0 * mmed / fmed
        row(f"frame of the default panel at {scale / 100:g}x", ">= 20 % of the memory floor",
            f"{flo * 1e3:.2f} / {fmed * 1e3:.2f} ms; floor {mmed * 1e3:.3f} ms for "
            f"{fb['composited_bytes'] / 1e6:.1f} MB = {ratio:.1f} %; first frame {fb['first_frame_ms']:.1f} ms",
            "met" if ratio >= 20 else "not met")
    lo, med, _ = draws["snapshot"]
    row("snapshot of the panel (draw + PNG)", "(no goal)", f"{lo * 1e3:.1f} / {med * 1e3:.1f} ms")

    goals = {"engine_panel": 0.6e6, "autopilot_panel": 0.2e6}
    for module in MODULES:
        gau = windows / module / f"{module}.gau"
        if not gau.exists():
            row(f"{module}.gau", f"<= {mb(goals[module])}", "not built (windows preset)")
            continue
        size = gau.stat().st_size
        row(f"{module}.gau size", f"<= {mb(goals[module])}", mb(size),
            "met" if size <= goals[module] else f"{size / goals[module]:.1f}x goal")
        key = f"gau_loading/{module}"
        if key in draws:
            lo, med, _ = draws[key]
            row(f"  reading its bitmaps", "(no goal)", f"{lo * 1e3:.1f} / {med * 1e3:.1f} ms")
    share, rate, wall = serve_idle_cpu(build, 10 if quick else 30)
    row("panelhost serve with no viewer, CPU", "<= 0.5 % of a core",
        f"{share:.2f} % over {wall:.0f} s, flying {rate:.1f} updates/s", "met" if share <= 0.5 else "not met")
    row(".ci/run from a clean clone on 2 cores", "<= 10 min", "not run here: see docs/performance.md")

    widths = [max(len(r[i]) for r in rows + [("figure", "goal", "measured", "standing")]) for i in range(4)]
    line = lambda r: "  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip()
    print(line(("figure", "goal", "measured", "standing")))
    print(line(tuple("-" * w for w in widths)))
    for r in rows:
        print(line(r))
    return 0


if __name__ == "__main__":
    sys.exit(main())
