#!/usr/bin/env python3
"""Benchmarks of the app against the bare web engine and OpenSSL, run side by side.

  start-up  process start to the start page's first contentful paint (and DOMContentLoaded), our
            app against the engine's demo browser (MiniBrowser) showing the same page from a file,
            on the same display, in alternating order; every milestone on the way is recorded
  memory    the UI process's resident memory once the start page has settled (same launches)
  bridge    round trips of `product` through the command bridge, from the start page
  probe     `server_certificate` against a loopback TLS server (openssl s_server) against
            `openssl s_client` doing the same handshake; each is a whole process start to exit
  size      the stripped executable

Needs an X display (scripts/bench.sh runs it under scripts/with-display.sh). Only loopback
servers that this script starts itself are contacted. Figures are printed, never judged: the exit
status says only whether every benchmark ran.
"""

import argparse
import glob
import json
import os
import platform
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent

# Milestones of one launch, in ms after the process was started. Probe events are UI-process
# times; the page's own are taken from its navigation timing.
MILESTONES = [
    ("gtk-init", "libraries loaded, GTK initialised"),
    ("window-mapped", "window mapped"),
    ("load-started", "page load started"),
    ("load-committed", "page load committed"),
    ("response-end", "page bytes received"),
    ("dom-content-loaded", "DOMContentLoaded done"),
    ("first-paint", "first contentful paint"),
    ("load-finished", "load finished (UI process)"),
]


class BenchError(Exception):
    pass


def median(values):
    return statistics.median(values) if values else float("nan")


def percentile(values, fraction):
    """Nearest-rank percentile."""
    ordered = sorted(values)
    if not ordered:
        return float("nan")
    rank = max(1, min(len(ordered), int(-(-fraction * len(ordered) // 1))))
    return ordered[rank - 1]


def spread(values, digits=0):
    if not values:
        return "-"
    if len(values) == 1:
        return "(1 run)"
    return f"[{min(values):.{digits}f}–{max(values):.{digits}f}]"


def find_minibrowser():
    for pattern in ("/usr/lib/*/webkit2gtk-4.1/MiniBrowser", "/usr/libexec/webkit2gtk-4.1/MiniBrowser"):
        found = sorted(glob.glob(pattern))
        if found:
            return found[0]
    raise BenchError("MiniBrowser not found (Debian package libwebkit2gtk-4.1-0)")


def read_events(path):
    events = {}
    try:
        text = Path(path).read_text()
    except FileNotFoundError:
        return events
    for line in text.splitlines():
        parts = line.split(" ", 2)
        if len(parts) < 2 or not parts[1].isdigit():
            continue
        if parts[0] not in events:
            events[parts[0]] = (int(parts[1]), parts[2] if len(parts) > 2 else "")
    return events


def descendants(pid):
    children = {}
    for stat in glob.glob("/proc/[0-9]*/stat"):
        try:
            text = Path(stat).read_text()
        except OSError:
            continue
        fields = text[text.rfind(")") + 2:].split()
        children.setdefault(int(fields[1]), []).append(int(stat.split("/")[2]))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def status_kib(pid, key, file="status"):
    try:
        for line in Path(f"/proc/{pid}/{file}").read_text().splitlines():
            if line.startswith(key + ":"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def memory(pid):
    """Resident memory of the UI process, and proportional memory of it and its helpers, KiB."""
    family = [pid] + descendants(pid)
    return {
        "ui_rss": status_kib(pid, "VmRSS"),
        "ui_pss": status_kib(pid, "Pss", "smaps_rollup"),
        "all_pss": sum(status_kib(p, "Pss", "smaps_rollup") for p in family),
        "processes": len(family),
    }


class Launcher:
    """Starts a GTK program with the page probe loaded and collects what it reports."""

    def __init__(self, probe, workdir):
        self.probe = probe
        self.workdir = Path(workdir)
        self.count = 0

    def run(self, name, argv, home, script=None, settle_s=0.0, timeout_s=90.0):
        self.count += 1
        out = self.workdir / f"{name}-{self.count}.events"
        log = self.workdir / f"{name}-{self.count}.log"
        env = dict(os.environ)
        env.update({
            "XDG_DATA_HOME": str(home / "data"),
            "XDG_CONFIG_HOME": str(home / "config"),
            "XDG_CACHE_HOME": str(home / "cache"),
            "GTK_MODULES": str(self.probe),
            "BENCH_PROBE_OUT": str(out),
        })
        if script:
            env["BENCH_PROBE_SCRIPT"] = str(script)
        with open(log, "w") as log_file:
            started = time.time_ns() // 1000
            process = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=log_file,
                                       stderr=log_file, start_new_session=True)
            try:
                events = self._wait_for_result(process, out, timeout_s)
                mem = None
                if settle_s and process.poll() is None:
                    time.sleep(settle_s)
                    mem = memory(process.pid)
                if process.poll() is None:
                    process.send_signal(signal.SIGUSR1)  # the probe closes the windows
                try:
                    status = process.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    status = None
            finally:
                if process.poll() is None:
                    os.killpg(process.pid, signal.SIGKILL)
                    process.wait()
        if "error" in events:
            raise BenchError(f"{name}: page script failed: {events['error'][1]} (log: {log})")
        if "result" not in events:
            raise BenchError(f"{name}: no result within {timeout_s:.0f} s (log: {log})")
        return started, events, mem, status

    @staticmethod
    def _wait_for_result(process, out, timeout_s):
        deadline = time.monotonic() + timeout_s
        while time.monotonic() < deadline:
            events = read_events(out)
            if "result" in events or "error" in events or process.poll() is not None:
                return read_events(out)
            time.sleep(0.01)
        return read_events(out)


def startup_milestones(started, events):
    ms = lambda micros: (micros - started) / 1000.0
    result = {name: ms(events[name][0]) for name, _ in MILESTONES if name in events}
    page = json.loads(events["result"][1])
    origin_us = page["origin"] * 1000.0
    for key, name in (("response_end", "response-end"), ("dom_content_loaded", "dom-content-loaded"),
                      ("first_paint", "first-paint")):
        if page.get(key):
            result[name] = ms(origin_us + page[key] * 1000.0)
    return result


def bench_startup(launcher, app, rounds, settle_s, workdir):
    minibrowser = find_minibrowser()
    page_dir = workdir / "page"
    shutil.copytree(ROOT / "ui", page_dir)
    page_url = (page_dir / "index.html").as_uri()
    script = HERE / "scripts" / "timings.js"
    programs = {
        "app": [str(app)],
        "engine": [minibrowser, page_url],
    }
    homes = {name: workdir / f"home-{name}" for name in programs}
    runs = {name: [] for name in programs}
    # One unrecorded launch each first: per-user folders created, files in the page cache.
    for name, argv in programs.items():
        launcher.run(name, argv, homes[name], script)
    for round_index in range(rounds):
        order = list(programs) if round_index % 2 == 0 else list(reversed(programs))
        for name in order:
            started, events, mem, status = launcher.run(name, programs[name], homes[name], script,
                                                        settle_s=settle_s)
            run = startup_milestones(started, events)
            run["memory"] = mem
            run["status"] = status
            runs[name].append(run)
    return {"minibrowser": minibrowser, "runs": runs}


def bench_bridge(launcher, app, runs, calls, workdir):
    template = (HERE / "scripts" / "bridge.js").read_text()
    script = workdir / "bridge.js"
    script.write_text(template.replace("__CALLS__", str(calls)).replace("__WARM_UP__", str(min(100, calls))))
    home = workdir / "home-app"
    results = []
    for _ in range(runs):
        _, events, _, status = launcher.run("bridge", [str(app)], home, script)
        summary = json.loads(events["result"][1])
        if "ticks" not in events:
            raise BenchError("bridge: the probe's clock got no ticks")
        ticks = [int(t) for t in events["ticks"][1].split(",")]
        if len(ticks) != calls + 1:
            raise BenchError(f"bridge: {len(ticks)} ticks for {calls} calls")
        each = [(b - a) / 1000.0 for a, b in zip(ticks, ticks[1:])]
        results.append({
            "median_ms": median(each),
            "p99_ms": percentile(each, 0.99),
            "mean_ms": sum(each) / len(each),
            "page_mean_ms": summary["total_ms"] / calls,
            "status": status,
        })
    return results


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def bench_probe(command_tool, reps, workdir):
    cert, key = workdir / "server.pem", workdir / "server.key"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                    "-nodes", "-keyout", str(key), "-out", str(cert), "-days", "30", "-subj",
                    "/CN=127.0.0.1"], check=True, capture_output=True)
    port = free_port()
    server = subprocess.Popen(["openssl", "s_server", "-accept", f"127.0.0.1:{port}", "-cert", str(cert),
                               "-key", str(key), "-www"], stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              start_new_session=True)
    try:
        deadline = time.monotonic() + 10
        while True:
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                break
            except OSError:
                if time.monotonic() > deadline or server.poll() is not None:
                    raise BenchError("probe: openssl s_server did not start")
                time.sleep(0.05)
        address = json.dumps({"address": f"https://127.0.0.1:{port}"})
        sides = {
            "app": ([str(command_tool), "server_certificate", address], b"ok {"),
            "openssl": (["openssl", "s_client", "-connect", f"127.0.0.1:{port}"], b"BEGIN CERTIFICATE"),
        }

        def once(name):
            argv, expected = sides[name]
            begin = time.perf_counter_ns()
            done = subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
            elapsed = (time.perf_counter_ns() - begin) / 1e6
            if done.returncode != 0 or expected not in done.stdout:
                raise BenchError(f"probe: {name} failed: {done.stdout[:200]!r} {done.stderr[:200]!r}")
            return elapsed

        for name in sides:  # warm-up
            once(name)
        times = {name: [] for name in sides}
        for index in range(reps):
            for name in (sides if index % 2 == 0 else reversed(list(sides))):
                times[name].append(once(name))
        return times
    finally:
        server.terminate()
        try:
            server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(server.pid, signal.SIGKILL)
            server.wait()


def stripped_size(app, workdir):
    copy = workdir / "corvena.stripped"
    subprocess.run(["strip", "--strip-all", "-o", str(copy), str(app)], check=True)
    return os.path.getsize(app), os.path.getsize(copy)


def load_average():
    return "{:.2f} {:.2f} {:.2f}".format(*os.getloadavg())


def report(results):
    rows = []
    line = lambda *cells: rows.append(cells)
    line("benchmark", "measure", "app", "bare engine / openssl", "ratio", "target")
    startup = results.get("startup")
    if startup:
        app, engine = startup["runs"]["app"], startup["runs"]["engine"]
        n = len(app)
        for key, label in (("first-paint", "start → first paint, ms"),
                           ("dom-content-loaded", "start → DOMContentLoaded, ms")):
            a = [r[key] for r in app if key in r]
            e = [r[key] for r in engine if key in r]
            ratio = median(a) / median(e) if a and e else float("nan")
            line(f"start-up ({n} runs)", label, f"{median(a):.0f} {spread(a)}",
                 f"{median(e):.0f} {spread(e)}", f"{ratio:.2f}", "≤ 1.0" if key == "first-paint" else "")
        a = [r["memory"]["ui_rss"] / 1024 for r in app if r.get("memory")]
        e = [r["memory"]["ui_rss"] / 1024 for r in engine if r.get("memory")]
        if a and e:
            line(f"memory ({len(a)} runs)", "UI process RSS, MiB", f"{median(a):.1f} {spread(a, 1)}",
                 f"{median(e):.1f} {spread(e, 1)}", f"{median(a) / median(e):.2f}", "≤ 1.0")
            a = [r["memory"]["all_pss"] / 1024 for r in app if r.get("memory")]
            e = [r["memory"]["all_pss"] / 1024 for r in engine if r.get("memory")]
            line("", "all processes PSS, MiB", f"{median(a):.1f} {spread(a, 1)}",
                 f"{median(e):.1f} {spread(e, 1)}", f"{median(a) / median(e):.2f}", "(info)")
    bridge = results.get("bridge")
    if bridge:
        calls = results["bridge_calls"]
        med = [r["median_ms"] for r in bridge]
        p99 = [r["p99_ms"] for r in bridge]
        line(f"bridge ({len(bridge)}×{calls} calls)", "product round trip median, ms",
             f"{median(med):.3f} {spread(med, 3)}", "", "", "< 1 ms")
        line("", "product round trip p99, ms", f"{median(p99):.3f} {spread(p99, 3)}", "", "", "")
    probe = results.get("probe")
    if probe:
        a, o = probe["app"], probe["openssl"]
        line(f"probe ({len(a)} runs)", "process start → exit, ms", f"{median(a):.1f} {spread(a, 1)}",
             f"{median(o):.1f} {spread(o, 1)}", f"{median(a) / median(o):.2f}", "≤ 1.1")
    size = results.get("size")
    if size:
        line("size", "stripped executable, KiB", f"{size['stripped'] / 1024:.0f}", "", "",
             "< 1536 KiB")

    widths = [max(len(str(row[i])) for row in rows) for i in range(len(rows[0]))]
    out = []
    for index, row in enumerate(rows):
        out.append("  ".join(str(cell).ljust(width) for cell, width in zip(row, widths)).rstrip())
        if index == 0:
            out.append("  ".join("-" * width for width in widths))

    if startup:
        out.append("")
        out.append("Where start-up time goes (median ms after process start):")
        names = {"app": "app", "engine": "bare engine"}
        out.append(f"  {'milestone':<34}{names['app']:>10}{names['engine']:>14}")
        for key, label in MILESTONES:
            values = [median([r[key] for r in startup["runs"][side] if key in r]) for side in names]
            out.append(f"  {label:<34}{values[0]:>10.0f}{values[1]:>14.0f}")
        statuses = {side: sorted({r["status"] for r in startup["runs"][side]}, key=str) for side in names}
        out.append(f"  exit status on close: app {statuses['app']}, bare engine {statuses['engine']}")
    if bridge:
        out.append("")
        out.append("Bridge cross-check (mean per call): probe clock "
                   f"{median([r['mean_ms'] for r in bridge]):.3f} ms, page clock "
                   f"{median([r['page_mean_ms'] for r in bridge]):.3f} ms")
    out.append("")
    out.append(f"Load average: before {results['load_before']}, after {results['load_after']}; "
               f"{os.cpu_count()} CPUs; {platform.platform()}")
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--app", required=True, type=Path)
    parser.add_argument("--command-tool", required=True, type=Path)
    parser.add_argument("--probe-module", required=True, type=Path)
    parser.add_argument("--quick", action="store_true", help="one short pass of each benchmark")
    parser.add_argument("--rounds", type=int, default=10, help="start-up launches per program")
    parser.add_argument("--bridge-runs", type=int, default=3)
    parser.add_argument("--bridge-calls", type=int, default=1000)
    parser.add_argument("--probe-runs", type=int, default=40)
    parser.add_argument("--settle", type=float, default=2.0, help="seconds before memory is read")
    parser.add_argument("--only", action="append", choices=["startup", "bridge", "probe", "size"])
    parser.add_argument("--json", type=Path, help="also write the raw figures here")
    args = parser.parse_args()
    if args.quick:
        args.rounds, args.bridge_runs, args.bridge_calls, args.probe_runs, args.settle = 1, 1, 100, 3, 1.0
    wanted = set(args.only or ["startup", "bridge", "probe", "size"])
    if not os.environ.get("DISPLAY"):
        raise BenchError("no X display (run through scripts/with-display.sh)")

    results = {"load_before": load_average(), "bridge_calls": args.bridge_calls}
    with tempfile.TemporaryDirectory(prefix="corvena-bench-") as temp:
        workdir = Path(temp)
        launcher = Launcher(args.probe_module.resolve(), workdir)
        if "size" in wanted:
            full, stripped = stripped_size(args.app, workdir)
            results["size"] = {"unstripped": full, "stripped": stripped}
        if "probe" in wanted:
            results["probe"] = bench_probe(args.command_tool, args.probe_runs, workdir)
        if "bridge" in wanted:
            results["bridge"] = bench_bridge(launcher, args.app, args.bridge_runs, args.bridge_calls, workdir)
        if "startup" in wanted:
            results["startup"] = bench_startup(launcher, args.app, args.rounds, args.settle, workdir)
    results["load_after"] = load_average()
    print(report(results))
    if args.json:
        args.json.write_text(json.dumps(results, indent=1))


if __name__ == "__main__":
    try:
        main()
    except BenchError as error:
        print(f"bench: {error}", file=sys.stderr)
        sys.exit(1)
