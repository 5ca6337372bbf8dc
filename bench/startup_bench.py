#!/usr/bin/env python3
"""Start-up benchmark: the program against a bare Qt window, measured the same way in one run.

For each: the time from process start to its first-frame line (the median of several starts),
then, in one more start, the CPU time spent over an idle stretch right after that line and the
proportional set size at its end. The process tree counts (the program may start helpers).
Prints both side by side and the budgets; exits 1 when a budget is exceeded.
"""

import argparse
import json
import os
import selectors
import signal
import statistics
import subprocess
import sys
import tempfile
import time

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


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


def cpu_seconds(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])  # utime, stime
        except OSError:
            pass
    return total / CLOCK_TICKS


def pss_bytes(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as rollup:
                for line in rollup:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1]) * 1024
        except OSError:
            pass
    return total


def start(command, env, markers, timeout):
    """Starts the command; answers the process and the seconds until each marker line."""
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
            return process, [seen[marker] for marker in markers], drain
    stop(process)
    sys.exit(f"bench: {command[0]} printed not all of {markers} within {timeout} s:\n"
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


def measure(name, command, env_for_run, markers, runs, idle):
    times = []
    for _ in range(runs):
        with tempfile.TemporaryDirectory(prefix="veyra-bench-") as profile:
            process, elapsed, drain = start(command, env_for_run(profile), markers, 60)
            times.append(elapsed)
            stop(process, drain)
    with tempfile.TemporaryDirectory(prefix="veyra-bench-") as profile:
        process, _, drain = start(command, env_for_run(profile), markers, 60)
        cpu_before = cpu_seconds(tree(process.pid))
        time.sleep(idle)
        pids = tree(process.pid)
        cpu = cpu_seconds(pids) - cpu_before
        pss = pss_bytes(pids)
        stop(process, drain)
    medians = [statistics.median(run[i] for run in times) for i in range(len(markers))]
    return {"name": name, "first_frame_s": medians[0], "shown_s": medians[-1],
            "runs": [run[-1] for run in times], "idle_cpu_s": cpu,
            "pss_mib": pss / (1024 * 1024)}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--program", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle", type=float, default=20.0)
    args = parser.parse_args()

    def bare_env(profile):
        return dict(os.environ)

    def program_env(profile):
        env = dict(os.environ)
        env.update(XDG_DATA_HOME=f"{profile}/data", XDG_CONFIG_HOME=f"{profile}/config",
                   XDG_CACHE_HOME=f"{profile}/cache")
        support = f"{profile}/data/com.veyra/veyra"
        os.makedirs(support)
        # Signed out, and no server: the update check is refused at once, as when offline.
        with open(f"{support}/shared_preferences.json", "w") as prefs:
            json.dump({"server_host": "127.0.0.1:9"}, prefs)
        return env

    bare = measure("bare Qt window", [args.bare], bare_env, ["bare window: first frame"],
                   args.runs, args.idle)
    program = measure("veyra", [args.program], program_env,
                      ["splash screen: first frame", "sign-in screen: first frame"],
                      args.runs, args.idle)

    print(f"{'':16} {'first frame':>12} {'sign-in shown':>14} {'PSS':>10}"
          f" {'CPU in ' + str(int(args.idle)) + ' s idle':>16}")
    for row in (bare, program):
        shown = f"{row['shown_s']:>12.3f} s" if row is program else f"{'':>14}"
        print(f"{row['name']:16} {row['first_frame_s']:>10.3f} s {shown} {row['pss_mib']:>6.1f} MiB"
              f" {row['idle_cpu_s']:>14.3f} s")
    print("The sign-in screen follows the splash's fixed 500 ms pause before the update check.")
    print("first-frame runs (s): bare " + ", ".join(f"{t:.3f}" for t in bare["runs"])
          + "; veyra " + ", ".join(f"{t:.3f}" for t in program["runs"]))

    budgets = [
        ("sign-in screen's first frame within 2x the bare window's",
         program["shown_s"] <= 2 * bare["first_frame_s"],
         f"{program['shown_s'] / bare['first_frame_s']:.2f}x"),
        ("memory within 60 MiB", program["pss_mib"] <= 60, f"{program['pss_mib']:.1f} MiB"),
        ("idle CPU within 0.02 s per 20 s",
         program["idle_cpu_s"] * 20 / args.idle <= 0.02, f"{program['idle_cpu_s']:.3f} s"),
    ]
    over = False
    for text, kept, figure in budgets:
        print(f"{'ok  ' if kept else 'OVER'} {text}: {figure}")
        over |= not kept
    return 1 if over else 0


if __name__ == "__main__":
    sys.exit(main())
