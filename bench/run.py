#!/usr/bin/env python3
"""Benchmarks of the app against the bare web engine and OpenSSL, run side by side.

  start-up  process start to the start page's first contentful paint (and DOMContentLoaded), our
            app against the engine's demo browser (MiniBrowser) showing the same page from a file,
            on the same display, in alternating order; every milestone on the way is recorded
  memory    the UI process's resident memory once the start page has settled (same launches)
  school    process start to DOMContentLoaded of the school's sign-in page, served by a loopback
            server: our app with the addresses saved (the start page, its probe of the school
            network address, then the school's page) against the bare engine opening that page
            directly; every milestone on the way is recorded
  large     single calls of up to 32 MiB through the command bridge, against the same request to a
            scheme that the UI process answers at once, to show whose share grows with the size
  bridge    round trips through the command bridge, from the start page, of a name that the UI
            process answers with its not-found text (the start page's own calls are answered in
            the page without a round trip), each
            followed by the same request to a scheme that the UI process answers at once (the
            engine's own share) and by a message to a handler that answers at once (the engine's
            direct message path)
  probe     `server_certificate` against a loopback TLS server (openssl s_server) against
            `openssl s_client` doing the same handshake; each is a whole process start to exit
  size      the stripped executable

Needs an X display (scripts/bench.sh runs it under scripts/with-display.sh). Only loopback
servers that this script starts itself are contacted. Figures are printed, never judged: the exit
status says only whether every benchmark ran.
"""

import argparse
import dataclasses
import http.server
import glob
import json
import math
import os
import platform
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent

# Milestones of one launch, in ms after the process was started. The page probe's events are
# UI-process times; the page's own come from its navigation and paint timing (1 ms steps); the
# helper processes' starts come from /proc (10 ms steps, counted from the UI process's own start).
MILESTONES = [
    ("gtk-init", "libraries loaded, GTK initialised"),
    ("network-process", "network process started"),
    ("web-process", "web process started"),
    ("window-mapped", "window mapped"),
    ("load-started", "page load started"),
    ("load-committed", "page load committed"),
    ("response-end", "page bytes received"),
    ("dom-content-loaded", "DOMContentLoaded done"),
    ("first-screen", "page shows its first screen"),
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
    rank = max(1, min(len(ordered), math.ceil(fraction * len(ordered))))
    return ordered[rank - 1]


def run_count(count):
    return f"{count} run" if count == 1 else f"{count} runs"


def spread(values, digits=0):
    if not values:
        return "-"
    if len(values) == 1:
        return "(1 run)"
    return f"[{min(values):.{digits}f}–{max(values):.{digits}f}]"


def find_minibrowser():
    for pattern in ("/usr/lib/*/webkit2gtk-4.1/MiniBrowser",
                    "/usr/libexec/webkit2gtk-4.1/MiniBrowser"):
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
    # Whole lines only: the program may be writing the last one right now.
    for line in text[:text.rfind("\n") + 1].splitlines():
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


def helper_starts(pid):
    """When the engine's helper processes started, in ms after the given process started."""
    ticks = os.sysconf("SC_CLK_TCK")

    def stat(process):
        text = Path(f"/proc/{process}/stat").read_text()
        return text[text.find("(") + 1:text.rfind(")")], int(text[text.rfind(")") + 2:].split()[19])

    try:
        _, own = stat(pid)
    except OSError:
        return {}
    starts = {}
    for child in descendants(pid):
        try:
            name, start = stat(child)
        except OSError:
            continue
        for prefix, key in (("WebKitWebProces", "web-process"),
                            ("WebKitNetworkPr", "network-process")):
            if name.startswith(prefix):
                value = (start - own) * 1000.0 / ticks
                starts[key] = min(value, starts.get(key, value))
    return starts


def memory(pid):
    """Resident memory of the UI process, and proportional memory of it and its helpers, KiB."""
    family = [pid] + descendants(pid)
    return {
        "ui_rss": status_kib(pid, "VmRSS"),
        "ui_pss": status_kib(pid, "Pss", "smaps_rollup"),
        "all_pss": sum(status_kib(p, "Pss", "smaps_rollup") for p in family),
        "processes": len(family),
    }


@dataclasses.dataclass
class Launch:
    started: int  # epoch µs, just before the process was started
    events: dict  # the page probe's report
    helper_starts: dict  # ms after the process's start
    memory: dict | None
    status: int | None  # exit status once its windows were closed


class Launcher:
    """Starts a GTK program with the page probe loaded and collects what it reports."""

    def __init__(self, probe, workdir):
        self.probe = probe
        self.workdir = Path(workdir)
        self.count = 0

    def run(self, name, argv, home, script=None, settle_s=0.0, timeout_s=90.0, echo=False,
            marks=False, target=None):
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
        if echo:
            env["BENCH_PROBE_ECHO"] = "1"
        if target:
            env["BENCH_PROBE_TARGET"] = target
        if marks:
            env["BENCH_PROBE_DOCUMENT_SCRIPT"] = str(HERE / "scripts" / "marks.js")
            env["BENCH_PROBE_SCRIPT_WORLD"] = "bench"
        with open(log, "w") as log_file:
            started = time.time_ns() // 1000
            process = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=log_file,
                                       stderr=log_file, start_new_session=True)
            helpers = []
            try:
                events = self._wait_for_result(process, out, timeout_s)
                starts = helper_starts(process.pid)
                mem = None
                if settle_s and process.poll() is None:
                    time.sleep(settle_s)
                    mem = memory(process.pid)
                helpers = descendants(process.pid)
                if process.poll() is None:
                    process.send_signal(signal.SIGUSR2)  # the probe closes the windows
                try:
                    status = process.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    status = None
            finally:
                if process.poll() is None:
                    os.killpg(process.pid, signal.SIGKILL)
                    process.wait()
            self._reap(helpers)
        if "error" in events or "result" not in events:
            problem = f"page script failed: {events['error'][1]}" if "error" in events else \
                f"no result within {timeout_s:.0f} s"
            output = "\n  ".join(log.read_text(errors="replace").splitlines()[-20:])
            raise BenchError(f"{name}: {problem}; its output ended with:\n  {output}")
        return Launch(started, events, starts, mem, status)

    @staticmethod
    def _reap(pids):
        """Waits for the engine's helper processes to end after their UI process, so that no
        launch overlaps the next one."""
        def alive(pid):
            try:
                return not Path(f"/proc/{pid}/stat").read_text().rsplit(") ", 1)[1].startswith("Z")
            except (OSError, IndexError):
                return False

        deadline = time.monotonic() + 10
        while pids and time.monotonic() < deadline:
            pids = [pid for pid in pids if alive(pid)]
            time.sleep(0.05)
        for pid in pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass

    @staticmethod
    def _wait_for_result(process, out, timeout_s):
        deadline = time.monotonic() + timeout_s
        while time.monotonic() < deadline:
            events = read_events(out)
            if "result" in events or "error" in events or process.poll() is not None:
                return read_events(out)
            time.sleep(0.01)
        return read_events(out)


# The page's own milestones (timings.js), by the names of MILESTONES.
PAGE_MILESTONES = (("response_end", "response-end"), ("dom_content_loaded", "dom-content-loaded"),
                   ("first_screen", "first-screen"), ("first_paint", "first-paint"))


def launch_milestones(started, events, milestones=MILESTONES):
    """The probe's events named in `milestones` and the page's own, in ms after `started`."""
    ms = lambda micros: (micros - started) / 1000.0
    names = {name for name, _ in milestones}
    result = {name: ms(events[name][0]) for name in names if name in events}
    page = json.loads(events["result"][1])
    origin_us = page["origin"] * 1000.0
    for key, name in PAGE_MILESTONES:
        if name in names and page.get(key):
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
        launcher.run(name, argv, homes[name], script, marks=True)
    for round_index in range(rounds):
        order = list(programs) if round_index % 2 == 0 else list(reversed(programs))
        for name in order:
            launch = launcher.run(name, programs[name], homes[name], script, settle_s=settle_s,
                                  marks=True)
            run = launch_milestones(launch.started, launch.events)
            run.update(launch.helper_starts)
            run["memory"] = launch.memory
            run["status"] = launch.status
            runs[name].append(run)
    return {"minibrowser": minibrowser, "runs": runs}


SCHOOL_MILESTONES = [
    ("gtk-init", "libraries loaded, GTK initialised"),
    ("window-mapped", "window mapped"),
    ("before-load-started", "start page load started"),
    ("before-load-finished", "start page loaded"),
    ("load-started", "school page load started"),
    ("load-committed", "school page load committed"),
    ("response-end", "school page bytes received"),
    ("dom-content-loaded", "school page DOMContentLoaded"),
]

SIGN_IN_PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Sign in</title>
<meta name="viewport" content="width=device-width, initial-scale=1">
<link rel="stylesheet" href="/static/site.css"><script src="/static/site.js" defer></script>
</head><body><main class="card"><img src="/pwa/icon-192.png" alt="" width="64" height="64">
<h1>Sign in</h1><form method="post" action="/accounts/login/">
<label>User name <input name="username" autocomplete="username" autofocus></label>
<label>Password <input name="password" type="password" autocomplete="current-password"></label>
<button>Sign in</button></form></main></body></html>
"""
SITE_CSS = """body{font:16px/1.5 system-ui,sans-serif;background:#eef1f6;margin:0}
.card{max-width:22rem;margin:10vh auto;background:#fff;padding:2rem;border-radius:12px}
label{display:block;margin:.75rem 0}input{width:100%;padding:.5rem;box-sizing:border-box}
button{padding:.6rem 1.2rem;background:#1e2a78;color:#fff;border:0;border-radius:6px}
"""
SITE_JS = "document.documentElement.classList.add('js');\n"


class SchoolHandler(http.server.BaseHTTPRequestHandler):
    """A school server's sign-in path: "/" sends the visitor to the sign-in page."""

    protocol_version = "HTTP/1.1"
    files = {
        "/accounts/login/": ("text/html; charset=utf-8", SIGN_IN_PAGE),
        "/static/site.css": ("text/css", SITE_CSS),
        "/static/site.js": ("text/javascript", SITE_JS),
    }

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        if path == "/":
            self._answer(302, "text/plain", "", {"Location": "/accounts/login/"})
        elif path in self.files:
            self._answer(200, *self.files[path])
        else:
            self._answer(404, "text/plain", "not found")

    def _answer(self, status, content_type, body, headers=None):
        data = body.encode()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


class SchoolServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # the engine drops connections it no longer needs: nothing to report


def bench_school(launcher, app, rounds, workdir):
    server = SchoolServer(("127.0.0.1", 0), SchoolHandler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        base = f"http://127.0.0.1:{server.server_address[1]}"
        programs = {"app": [str(app)], "engine": [find_minibrowser(), base + "/"]}
        homes = {name: workdir / f"home-school-{name}" for name in programs}
        # The installer's setup, once: the school network address saved by the start page.
        setup = workdir / "school-setup.js"
        setup.write_text("localStorage.setItem('school-addresses', "
                         f"JSON.stringify({{lan: {json.dumps(base)}}})); return 'saved';")
        launcher.run("school-setup", programs["app"], homes["app"], setup)
        script = HERE / "scripts" / "timings.js"
        # One unrecorded launch each first: per-user folders created, files in the page cache.
        for name, argv in programs.items():
            launcher.run(name, argv, homes[name], script, target=base + "/")
        runs = {name: [] for name in programs}
        for round_index in range(rounds):
            order = list(programs) if round_index % 2 == 0 else list(reversed(programs))
            for name in order:
                launch = launcher.run(name, programs[name], homes[name], script,
                                      target=base + "/")
                runs[name].append(
                    launch_milestones(launch.started, launch.events, SCHOOL_MILESTONES))
        return {"runs": runs}
    finally:
        server.shutdown()
        server.server_close()


LARGE_SIZES_MIB = (1, 4, 16, 32)


def bench_large(launcher, app, workdir):
    template = (HERE / "scripts" / "large.js").read_text()
    script = workdir / "large.js"
    script.write_text(template.replace("__SIZES__", json.dumps(list(LARGE_SIZES_MIB))))
    launch = launcher.run("large", [str(app)], workdir / "home-app", script, echo=True,
                          timeout_s=300)
    return json.loads(launch.events["result"][1])


def bench_bridge(launcher, app, runs, calls, workdir):
    template = (HERE / "scripts" / "bridge.js").read_text()
    script = workdir / "bridge.js"
    script.write_text(template.replace("__CALLS__", str(calls))
                      .replace("__WARM_UP__", str(min(100, calls))))
    home = workdir / "home-app"
    results = []
    for _ in range(runs):
        launch = launcher.run("bridge", [str(app)], home, script, echo=True)
        events, status = launch.events, launch.status
        summary = json.loads(events["result"][1])
        if "ticks" not in events:
            raise BenchError("bridge: the probe's clock got no ticks")
        ticks = [int(t) for t in events["ticks"][1].split(",")]
        if len(ticks) != 3 * calls + 1:
            raise BenchError(f"bridge: {len(ticks)} ticks for {calls} calls")
        each = [(b - a) / 1000.0 for a, b in zip(ticks, ticks[1:])]
        # Leg j of call i was kind (i + j) % 3 (bridge.js): bridge, echo scheme, message.
        kinds = [[], [], []]
        for index, value in enumerate(each):
            call, leg = divmod(index, 3)
            kinds[(call + leg) % 3].append(value)
        bridge, engine, message = kinds
        requests = dict(item.split("=") for item in events.get("echo", (0, ""))[1].split())
        results.append({
            "median_ms": median(bridge),
            "p99_ms": percentile(bridge, 0.99),
            "engine_median_ms": median(engine),
            "engine_p99_ms": percentile(engine, 0.99),
            "message_median_ms": median(message),
            "message_p99_ms": percentile(message, 0.99),
            "mean_ms": sum(each) / calls,
            "page_mean_ms": summary["total_ms"] / calls,
            "echo_requests": {method: int(count) for method, count in requests.items()},
            "status": status,
        })
    return results


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def bench_probe(command_tool, reps, workdir):
    cert, key = workdir / "server.pem", workdir / "server.key"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:P-256", "-nodes", "-keyout", str(key), "-out", str(cert),
                    "-days", "30", "-subj", "/CN=127.0.0.1"], check=True, capture_output=True)
    port = free_port()
    server = subprocess.Popen(["openssl", "s_server", "-accept", f"127.0.0.1:{port}",
                               "-cert", str(cert), "-key", str(key), "-www"],
                              stdin=subprocess.DEVNULL,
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
            "openssl": (["openssl", "s_client", "-connect", f"127.0.0.1:{port}"],
                        b"BEGIN CERTIFICATE"),
        }

        def once(name):
            argv, expected = sides[name]
            begin = time.perf_counter_ns()
            done = subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
            elapsed = (time.perf_counter_ns() - begin) / 1e6
            if done.returncode != 0 or expected not in done.stdout:
                raise BenchError(f"probe: {name} failed: {done.stdout[:200]!r} "
                                 f"{done.stderr[:200]!r}")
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


def compare(label, measure, ours, theirs, digits, target="", ratios=None):
    """One table row: medians with their spread, and the ratio of the medians, or the median of
    the given ratios (one per round, for benchmarks that pair their runs)."""
    if ratios is None:
        ratios = [median(ours) / median(theirs)] if ours and theirs else []
    return (label, measure, f"{median(ours):.{digits}f} {spread(ours, digits)}",
            f"{median(theirs):.{digits}f} {spread(theirs, digits)}" if theirs else "",
            f"{median(ratios):.2f}" if ratios else "", target)


def paired(app, engine, value):
    """Per round: the app's value, the engine's, and their ratio (rounds where both have one)."""
    pairs = [(value(a), value(e)) for a, e in zip(app, engine)]
    pairs = [(a, e) for a, e in pairs if a is not None and e is not None]
    return [a for a, _ in pairs], [e for _, e in pairs], [a / e for a, e in pairs]


def table(rows):
    header = ("benchmark", "measure", "app", "bare engine / openssl", "ratio", "target")
    rows = [header] + rows
    widths = [max(len(row[i]) for row in rows) for i in range(len(header))]
    lines = ["  ".join(cell.ljust(width) for cell, width in zip(row, widths)).rstrip()
             for row in rows]
    lines.insert(1, "  ".join("-" * width for width in widths))
    return lines


def report(results):
    rows, notes = [], []
    startup, bridge = results.get("startup"), results.get("bridge")
    probe, size = results.get("probe"), results.get("size")
    if startup:
        app, engine = startup["runs"]["app"], startup["runs"]["engine"]
        pick = lambda runs, key: [r[key] for r in runs if key in r]
        label = f"start-up ({run_count(len(app))})"
        for key, measure, target in (("first-paint", "start → first paint, ms", "≤ 0.95"),
                                     ("dom-content-loaded", "start → DOMContentLoaded, ms", "")):
            ours, theirs, ratios = paired(app, engine, lambda r: r.get(key))
            rows.append(compare(label if target else "", measure, ours, theirs, 0, target, ratios))
        for key, measure, target in (("ui_rss", "UI process RSS, MiB", "≤ 1.0"),
                                     ("all_pss", "all processes PSS, MiB", "(info)")):
            ours, theirs, ratios = paired(
                app, engine, lambda r: r["memory"][key] / 1024 if r.get("memory") else None)
            if ours:
                label = f"memory ({run_count(len(ours))})" if key == "ui_rss" else ""
                rows.append(compare(label, measure, ours, theirs, 1, target, ratios))
        notes += ["", "Where start-up time goes (median ms after process start):",
                  f"  {'milestone':<34}{'app':>10}{'bare engine':>14}"]
        for key, label in MILESTONES:
            notes.append(f"  {label:<34}{median(pick(app, key)):>10.0f}"
                         f"{median(pick(engine, key)):>14.0f}")
        statuses = [sorted({r["status"] for r in runs}, key=str) for runs in (app, engine)]
        notes.append(f"  exit status on close: app {statuses[0]}, bare engine {statuses[1]}")
    school = results.get("school")
    if school:
        app, engine = school["runs"]["app"], school["runs"]["engine"]
        ours, theirs, ratios = paired(app, engine, lambda r: r.get("dom-content-loaded"))
        rows.append(compare(f"school page ({run_count(len(ours))})",
                            "start → sign-in page DOMContentLoaded, ms", ours, theirs, 0, "≤ 1.15",
                            ratios))
        pick = lambda runs, key: [r[key] for r in runs if key in r]
        notes += ["", "Time to the school's page (median ms after process start):",
                  f"  {'milestone':<34}{'app':>10}{'bare engine':>14}"]
        for key, label in SCHOOL_MILESTONES:
            notes.append(f"  {label:<34}{median(pick(app, key)):>10.0f}"
                         f"{median(pick(engine, key)):>14.0f}")
        steps = (("start page", None, "before-load-finished"),
                 ("probe of the school network", "before-load-finished", "load-started"),
                 ("school page", "load-started", "dom-content-loaded"))
        parts = []
        for label, begin, end in steps:
            spans = [r[end] - (r[begin] if begin else 0) for r in app
                     if end in r and (begin is None or begin in r)]
            parts.append(f"{label} {median(spans):.0f}")
        engine_page = [r["dom-content-loaded"] - r["load-started"] for r in engine
                       if "dom-content-loaded" in r and "load-started" in r]
        notes.append(f"  app: {', '.join(parts)} ms; bare engine: before its load "
                     f"{median(pick(engine, 'load-started')):.0f}, "
                     f"school page {median(engine_page):.0f} ms")
    large = results.get("large")
    if large:
        notes += ["", "Large calls (median ms of one call; the bridge refuses them as too large, the "
                  "echo scheme reads them whole):",
                  f"  {'MiB':>5}{'bridge JSON':>14}{'engine JSON':>14}{'bridge bytes':>15}"
                  f"{'engine bytes':>15}"]
        for row in large:
            notes.append(f"  {row['mib']:>5}{row['bridge_json']:>14.0f}{row['engine_json']:>14.0f}"
                         f"{row['bridge_bytes']:>15.0f}{row['engine_bytes']:>15.0f}")
    if bridge:
        label = f"bridge ({len(bridge)}×{results['bridge_calls']} calls)"
        for key, measure, target in (("median_ms", "median", "< 1 ms"), ("p99_ms", "p99", "< 3 ms")):
            ours, theirs = [r[key] for r in bridge], [r["engine_" + key] for r in bridge]
            ratios = [a / e for a, e in zip(ours, theirs)]
            rows.append(compare(label if key == "median_ms" else "", f"round trip {measure}, ms",
                                ours, theirs, 3, target, ratios))
        message = [r["message_median_ms"] for r in bridge]
        message_p99 = [r["message_p99_ms"] for r in bridge]
        notes += [
            "",
            "Bridge: the bare engine column is the bridge's own request (fetch, POST, CORS) to a",
            "  scheme that the UI process answers at once; it saw "
            f"{bridge[-1]['echo_requests']} in the last run.",
            "  For comparison, the engine's direct message path (message handler with reply):",
            f"  median {median(message):.3f} ms {spread(message, 3)}, "
            f"p99 {median(message_p99):.3f} ms {spread(message_p99, 3)}.",
            "  Clock cross-check, mean of one call of each kind together: probe "
            f"{median([r['mean_ms'] for r in bridge]):.3f} ms, "
            f"page {median([r['page_mean_ms'] for r in bridge]):.3f} ms",
        ]
    if probe:
        ratios = [a / o for a, o in zip(probe["app"], probe["openssl"])]
        rows.append(compare(f"probe ({run_count(len(probe['app']))})", "process start → exit, ms",
                            probe["app"], probe["openssl"], 1, "≤ 1.1", ratios))
    if size:
        rows.append(("size", "stripped executable, KiB", f"{size['stripped'] / 1024:.0f}", "", "",
                     "< 1536 KiB"))
    notes += ["", f"Load average: before {results['load_before']}, after {results['load_after']}; "
              f"{os.cpu_count()} CPUs; {platform.platform()}"]
    return "\n".join(table(rows) + notes)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--app", required=True, type=Path)
    parser.add_argument("--command-tool", required=True, type=Path)
    parser.add_argument("--probe-module", required=True, type=Path)
    parser.add_argument("--quick", action="store_true", help="one short pass of each benchmark")
    parser.add_argument("--rounds", type=int, default=10, help="start-up launches per program")
    parser.add_argument("--bridge-runs", type=int, default=3)
    parser.add_argument("--bridge-calls", type=int, default=1000)
    parser.add_argument("--probe-runs", type=int, default=40)
    parser.add_argument("--settle", type=float, default=2.0, help="seconds before memory is read")
    parser.add_argument("--only", action="append",
                        choices=["startup", "school", "bridge", "large", "probe", "size"])
    parser.add_argument("--json", type=Path, help="also write the raw figures here")
    args = parser.parse_args()
    if args.quick:
        args.rounds, args.bridge_runs, args.bridge_calls = 1, 1, 100
        args.probe_runs, args.settle = 3, 1.0
    # "large" moves hundreds of MiB through the engine: only when asked for.
    wanted = set(args.only or ["startup", "school", "bridge", "probe", "size"])
    if not os.environ.get("DISPLAY"):
        raise BenchError("no X display (run through scripts/with-display.sh)")

    results = {"load_before": load_average(), "bridge_calls": args.bridge_calls}
    with tempfile.TemporaryDirectory(prefix="corvena-bench-", ignore_cleanup_errors=True) as temp:
        workdir = Path(temp)
        launcher = Launcher(args.probe_module.resolve(), workdir)
        if "size" in wanted:
            full, stripped = stripped_size(args.app, workdir)
            results["size"] = {"unstripped": full, "stripped": stripped}
        if "probe" in wanted:
            results["probe"] = bench_probe(args.command_tool, args.probe_runs, workdir)
        if "bridge" in wanted:
            results["bridge"] = bench_bridge(launcher, args.app, args.bridge_runs,
                                             args.bridge_calls, workdir)
        if "startup" in wanted:
            results["startup"] = bench_startup(launcher, args.app, args.rounds, args.settle,
                                               workdir)
        if "school" in wanted:
            results["school"] = bench_school(launcher, args.app, args.rounds, workdir)
        if "large" in wanted:
            results["large"] = bench_large(launcher, args.app, workdir)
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
