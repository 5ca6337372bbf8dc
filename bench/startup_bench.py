#!/usr/bin/env python3
"""Start-up benchmark: the program against a bare Qt window, measured the same way in one run.

Three kinds of start, alternating round by round so that a change of the machine's load falls on
all of them alike:
- the bare Qt window: time from process start to its first frame; memory a moment later;
- the program signed out: time to the splash's first frame and to the sign-in screen's; then,
  after an idle stretch at the sign-in screen, the CPU time that stretch took, memory (PSS and
  RSS) and the number of libraries mapped;
- the program with a stored session against the local server and its seed data: time to the
  splash's first frame and to the main screen's; memory once the page has settled;
- the program signed out against a server that offers a newer version: the CPU time of an idle
  stretch with the update page standing over the splash.
The process tree counts (the program may start helpers). Each figure is the median of the rounds,
printed with its minimum and maximum beside its budget. Exits 1 when a budget is missed, 2 when a
start could not be measured.
"""

import argparse
import http.server
import json
import os
import selectors
import shutil
import signal
import ssl
import statistics
import subprocess
import sys
import tempfile
import threading
import time

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
# The splash's fixed pause before the update check: the program's own, not start-up work.
SPLASH_PAUSE_S = 0.5
DEMO_LOGIN = ("admin", "veyra-admin-demo")


class BenchError(Exception):
    pass


def tree(pid):
    """The process and its descendants, as far as they still run."""
    found, queue = [], [pid]
    while queue:
        current = queue.pop()
        found.append(current)
        try:
            for task in os.listdir(f"/proc/{current}/task"):
                with open(f"/proc/{current}/task/{task}/children") as children:
                    queue.extend(int(child) for child in children.read().split())
        except OSError:
            pass
    return found


def cpu_ticks(pids):
    """The CPU time of the processes in clock ticks, the unit the kernel counts in."""
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            # utime, stime, and those of children already waited for: a helper that ends during
            # the stretch keeps counting through its parent.
            total += sum(int(field) for field in fields[11:15])
        except OSError:
            pass
    return total


def memory_mib(pids):
    """PSS and RSS of the processes, in MiB."""
    totals = {"Pss:": 0, "Rss:": 0}
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as rollup:
                for line in rollup:
                    key = line.split(maxsplit=1)[0]
                    if key in totals:
                        totals[key] += int(line.split()[1])
        except OSError:
            pass
    return totals["Pss:"] / 1024, totals["Rss:"] / 1024


def libraries_mapped(pid):
    """The shared libraries (and Qt plugins) the process has mapped."""
    found = set()
    try:
        with open(f"/proc/{pid}/maps") as maps:
            for line in maps:
                fields = line.split(maxsplit=5)
                if len(fields) == 6 and ".so" in os.path.basename(fields[5].strip()):
                    found.add(fields[5].strip())
    except OSError:
        pass
    return len(found)


class Started:
    def __init__(self, process, times, drain):
        self.process, self.times, self.drain = process, times, drain

    def stop(self):
        stop(self.process, self.drain)


def start(command, env, markers, timeout):
    """Starts the command; answers it with the seconds until each marker line."""
    began = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, start_new_session=True)
    selector = selectors.DefaultSelector()
    selector.register(process.stderr, selectors.EVENT_READ)
    pending = b""
    seen = {}
    while time.monotonic() - began < timeout:
        if not selector.select(timeout=0.01):
            if process.poll() is not None:
                break
            continue
        chunk = os.read(process.stderr.fileno(), 65536)
        if not chunk:
            break
        pending += chunk
        for marker in markers:
            if marker not in seen and marker.encode() in pending:
                seen[marker] = time.monotonic() - began
        if len(seen) == len(markers):
            # Keep draining the error stream so the program never blocks on a full pipe.
            selector.close()
            drain = subprocess.Popen(["cat"], stdin=process.stderr, stdout=subprocess.DEVNULL)
            return Started(process, [seen[marker] for marker in markers], drain)
    stop(process)
    raise BenchError(f"{command[0]} printed not all of {markers} within {timeout} s:\n"
                     + pending.decode(errors="replace")[-2000:])


def stop(process, drain=None):
    try:
        os.killpg(process.pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    try:
        process.wait(timeout=5)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
    if drain:
        drain.wait()


def profile_env(profile, preferences, extra=None):
    env = dict(os.environ)
    env.update(XDG_DATA_HOME=f"{profile}/data", XDG_CONFIG_HOME=f"{profile}/config",
               XDG_CACHE_HOME=f"{profile}/cache")
    env.update(extra or {})
    support = f"{profile}/data/com.veyra/veyra"
    os.makedirs(support, exist_ok=True)
    with open(f"{support}/shared_preferences.json", "w") as prefs:
        json.dump(preferences, prefs)
    return env


def run_bare(args):
    started = start([args.bare], dict(os.environ), ["bare window: first frame"], 60)
    time.sleep(args.settle)
    pids = tree(started.process.pid)
    pss, rss = memory_mib(pids)
    libraries = libraries_mapped(started.process.pid)
    started.stop()
    return {"first frame": started.times[0], "PSS": pss, "RSS": rss, "libraries": libraries}


def run_signed_out(args):
    with tempfile.TemporaryDirectory(prefix="veyra-bench-") as profile:
        # No server there: the update check is refused at once, as when offline.
        env = profile_env(profile, {"server_host": "127.0.0.1:9"})
        started = start([args.program], env,
                        ["splash screen: first frame", "sign-in screen: first frame"], 60)
        cpu_before = cpu_ticks(tree(started.process.pid))
        time.sleep(args.idle)
        pids = tree(started.process.pid)
        cpu = cpu_ticks(pids) - cpu_before
        pss, rss = memory_mib(pids)
        libraries = libraries_mapped(started.process.pid)
        started.stop()
    return {"first frame": started.times[0], "sign-in screen": started.times[1],
            "idle CPU": cpu * 20 / args.idle / CLOCK_TICKS, "idle ticks": cpu * 20 / args.idle, "PSS": pss, "RSS": rss, "libraries": libraries}


class UpdateOffer:
    """An HTTPS server on loopback that answers the update check with a newer version, as the
    program's server does when one is published; it notes each time it is asked."""

    DOCUMENT = json.dumps({"version": "999.0.0", "version_code": 999000,
                           "changelog": "1. 修复了若干问题\n2. 提升了稳定性"}).encode()

    def __init__(self, args):
        self.args = args
        self.asked = threading.Event()

    def __enter__(self):
        offer = self

        class Answer(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                found = self.path.split("?")[0] == "/veyra/version.json"
                body = UpdateOffer.DOCUMENT if found else b"{}"
                self.send_response(200 if found else 404)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
                if found:
                    offer.asked.set()

            def log_message(self, *_):
                pass

        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(self.args.server_cert, self.args.server_key)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Answer)
        self.server.daemon_threads = True
        self.server.socket = tls.wrap_socket(self.server.socket, server_side=True)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        return self

    def __exit__(self, *_):
        self.server.shutdown()
        self.server.server_close()

    def run(self):
        self.asked.clear()
        with tempfile.TemporaryDirectory(prefix="veyra-bench-update-") as profile:
            env = profile_env(profile, {"server_host": f"127.0.0.1:{self.server.server_port}"},
                              {"VEYRA_EXTRA_CA_CERTS": self.args.ca})
            started = start([self.args.program], env, ["splash screen: first frame"], 60)
            try:
                if not self.asked.wait(30):
                    raise BenchError("the program did not ask for the version document")
                # The page comes with the answer; what it costs to appear is not idle time.
                time.sleep(self.args.settle)
                cpu_before = cpu_ticks(tree(started.process.pid))
                time.sleep(self.args.idle)
                cpu = cpu_ticks(tree(started.process.pid)) - cpu_before
            finally:
                started.stop()
        return {"idle CPU": cpu * 20 / self.args.idle / CLOCK_TICKS,
                "idle ticks": cpu * 20 / self.args.idle}


class SignedInProfile:
    """A profile holding a signed-in session of the seed data's administrator, and the local
    server that session belongs to."""

    def __init__(self, args):
        self.args = args
        self.profile = tempfile.mkdtemp(prefix="veyra-bench-session-")
        self.server = None
        self.log = open(f"{self.profile}/server.log", "w+")

    def __enter__(self):
        args = self.args
        self.server = subprocess.Popen(
            [args.server, "--port", "0", "--data", args.seed], stdout=self.log,
            stderr=subprocess.STDOUT, start_new_session=True)
        port = None
        deadline = time.monotonic() + 30
        while port is None and time.monotonic() < deadline:
            self.log.seek(0)
            for line in self.log:
                if "listening on https://127.0.0.1:" in line:
                    port = int(line.split("127.0.0.1:")[1].split("/")[0])
            if self.server.poll() is not None:
                break
            time.sleep(0.05)
        if port is None:
            self.log.seek(0)
            raise BenchError("the local server did not start:\n" + self.log.read()[-2000:])
        self.env = profile_env(self.profile, {"server_host": f"127.0.0.1:{port}"},
                               {"VEYRA_EXTRA_CA_CERTS": args.ca})
        sign_in = subprocess.run([args.sign_in, args.keyring_library, *DEMO_LOGIN],
                                 env=self.env, capture_output=True, text=True, timeout=60)
        if sign_in.returncode != 0:
            raise BenchError("signing in for the stored session failed:\n" + sign_in.stderr)
        return self

    def __exit__(self, *_):
        if self.server:
            stop(self.server)
        self.log.close()
        shutil.rmtree(self.profile, ignore_errors=True)

    def run(self):
        started = start([self.args.program], self.env,
                        ["splash screen: first frame", "main screen: first frame"], 60)
        time.sleep(self.args.settle)
        pids = tree(started.process.pid)
        pss, rss = memory_mib(pids)
        libraries = libraries_mapped(started.process.pid)
        started.stop()
        return {"first frame": started.times[0], "main screen": started.times[1],
                "PSS": pss, "RSS": rss, "libraries": libraries}


def summary(runs, figure):
    values = [run[figure] for run in runs]
    return statistics.median(values), min(values), max(values)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--server", required=True, help="the local server program")
    parser.add_argument("--seed", required=True, help="the local server's seed data")
    parser.add_argument("--ca", required=True, help="the local server's test authority (PEM)")
    parser.add_argument("--server-cert", required=True,
                        help="a certificate for 127.0.0.1 under that authority (PEM)")
    parser.add_argument("--server-key", required=True, help="that certificate's key (PEM)")
    parser.add_argument("--sign-in", required=True, help="the bench_sign_in program")
    parser.add_argument("--keyring-library", required=True,
                        help="the program's Secret Service library (data/secret_service.so)")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--idle", type=float, default=20.0,
                        help="seconds idle at the sign-in screen before CPU and memory are read")
    parser.add_argument("--settle", type=float, default=3.0,
                        help="seconds after the first frame before memory is read")
    args = parser.parse_args()

    runs = {"bare": [], "signed out": [], "signed in": [], "update page": []}
    try:
        with SignedInProfile(args) as signed_in, UpdateOffer(args) as update:
            for round_number in range(args.rounds):
                print(f"round {round_number + 1} of {args.rounds}", file=sys.stderr, flush=True)
                runs["bare"].append(run_bare(args))
                runs["signed out"].append(run_signed_out(args))
                runs["signed in"].append(signed_in.run())
                runs["update page"].append(update.run())
    except BenchError as error:
        print(f"bench: {error}", file=sys.stderr)
        return 2

    print(f"Start-up: median (min-max) of {args.rounds} alternating rounds")
    rows = [
        ("bare Qt window", "bare", [("first frame", "s"), ("PSS", "MiB"), ("RSS", "MiB"),
                                    ("libraries", "")]),
        ("veyra, signed out", "signed out",
         [("first frame", "s"), ("sign-in screen", "s"), ("PSS", "MiB"), ("RSS", "MiB"),
          ("libraries", ""), ("idle CPU", "s/20 s")]),
        ("veyra, stored session", "signed in",
         [("first frame", "s"), ("main screen", "s"), ("PSS", "MiB"), ("RSS", "MiB"),
          ("libraries", "")]),
        ("veyra, the update page over the splash", "update page", [("idle CPU", "s/20 s")]),
    ]
    for title, key, figures in rows:
        print(f"  {title}")
        for figure, unit in figures:
            median, low, high = summary(runs[key], figure)
            digits = 0 if figure == "libraries" else 1 if unit == "MiB" else 3
            print(f"    {figure:16} {median:9.{digits}f} {unit:7} "
                  f"({low:.{digits}f}-{high:.{digits}f})")

    bare_frame = summary(runs["bare"], "first frame")[0]
    out_frame = summary(runs["signed out"], "first frame")[0]
    out_shown = summary(runs["signed out"], "sign-in screen")[0]
    in_frame = summary(runs["signed in"], "first frame")[0]
    # Memory against the bare window's resident set in the same run: PSS shares pages out among
    # whatever else runs on the machine and swings with it.
    bare_rss = summary(runs["bare"], "RSS")[0]
    out_rss = summary(runs["signed out"], "RSS")[0]
    in_rss = summary(runs["signed in"], "RSS")[0]
    # Whole ticks, so two ticks meet a budget of two ticks whatever the float sum would say.
    idle_ticks = summary(runs["signed out"], "idle ticks")[0]
    update_ticks = summary(runs["update page"], "idle ticks")[0]
    idle_budget_ticks = round(0.02 * CLOCK_TICKS)
    shown_budget = SPLASH_PAUSE_S + 1.5 * bare_frame
    budgets = [
        ("splash's first frame within 1.5x the bare window's", out_frame <= 1.5 * bare_frame,
         f"{out_frame / bare_frame:.2f}x"),
        ("sign-in screen within the 500 ms pause + 1.5x the bare window's first frame",
         out_shown <= shown_budget, f"{out_shown:.3f} s of {shown_budget:.3f} s"),
        ("RSS at the sign-in screen within 1.75x the bare window's", out_rss <= 1.75 * bare_rss,
         f"{out_rss / bare_rss:.2f}x ({out_rss:.1f} of {bare_rss:.1f} MiB)"),
        ("stored session: first frame within 1.5x the bare window's",
         in_frame <= 1.5 * bare_frame, f"{in_frame / bare_frame:.2f}x"),
        ("stored session: RSS within 2.4x the bare window's", in_rss <= 2.4 * bare_rss,
         f"{in_rss / bare_rss:.2f}x ({in_rss:.1f} of {bare_rss:.1f} MiB)"),
        (f"idle CPU within 0.02 s ({idle_budget_ticks} ticks) per 20 s",
         round(idle_ticks) <= idle_budget_ticks,
         f"{round(idle_ticks)} ticks, {idle_ticks / CLOCK_TICKS:.3f} s"),
        (f"the update page over the splash: idle CPU within 0.02 s ({idle_budget_ticks} ticks) "
         "per 20 s", round(update_ticks) <= idle_budget_ticks,
         f"{round(update_ticks)} ticks, {update_ticks / CLOCK_TICKS:.3f} s"),
    ]
    over = False
    for text, kept, figure in budgets:
        print(f"{'ok  ' if kept else 'OVER'} {text}: {figure}")
        over |= not kept
    return 1 if over else 0


if __name__ == "__main__":
    sys.exit(main())
