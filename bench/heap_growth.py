#!/usr/bin/env python3
"""What the heap holds more of at one moment of a run than at an earlier one, by call site, from a
heaptrack recording of it.

    xvfb-run -a dbus-run-session -- heaptrack -o soak build/release/bench/bench_soak 600 240
    bench/heap_growth.py soak.zst <from seconds> <to seconds> [sites shown, 25]

The moments are seconds after the program's start; the soak prints those of the end of its warm-up
and of its end. For every allocation site (a size and a backtrace) it counts the blocks alive at
each moment, and prints the growth in bytes: by the program's own function nearest to the
allocation (or, for allocations no function of the program asked for, by the library that made
them), then the sites that grew most and those that shrank most, with their backtraces. Blocks
freed and allocated again between the moments count only by what is alive at each; what the
allocator keeps free is not in a heap profile (the soak prints it beside). Under heaptrack the
soak's own figures of the heap count heaptrack's records too, which grow with the backtraces it
has seen: take the memory figures from a run without it.
"""

import collections
import subprocess
import sys

# Frames of the event loop and of the start of the program or a thread, cut from the backtraces.
OUTER = ("QCoreApplication::notifyInternal2", "QApplicationPrivate::notify_helper",
         "g_main_context_dispatch", "QEventLoop::exec", "QThread::exec", "start_thread", "main ")


class Recording:
    """The interned strings, instruction pointers, traces and allocation sites of a recording, and
    the blocks alive at two moments."""

    def __init__(self, path, start_ms, end_ms):
        self.strings = [""]
        self.ips = [(0, 0)]  # (module, function) string indices
        self.traces = [(0, 0)]  # (ip, parent trace)
        self.sites = []  # (size, trace)
        alive = []
        self.at_start = None
        self.at_end = None
        self.last_ms = 0
        reader = subprocess.Popen(["zstdcat", "-f", path], stdout=subprocess.PIPE,
                                  bufsize=1 << 20)
        for line in reader.stdout:
            kind = line[:1]
            if kind == b"+":
                alive[int(line[2:], 16)] += 1
            elif kind == b"-":
                alive[int(line[2:], 16)] -= 1
            elif kind == b"a":
                _, size, trace = line.split()
                self.sites.append((int(size, 16), int(trace, 16)))
                alive.append(0)
            elif kind == b"t":
                _, ip, parent = line.split()
                self.traces.append((int(ip, 16), int(parent, 16)))
            elif kind == b"i":
                fields = line.split()
                function = int(fields[3], 16) if len(fields) > 3 else 0
                self.ips.append((int(fields[2], 16), function))
            elif kind == b"s":
                text = line.decode("utf-8", "replace").rstrip("\n")
                self.strings.append(text.split(" ", 2)[2] if text.count(" ") >= 2 else "")
            elif kind == b"c":
                self.last_ms = int(line[2:], 16)
                if self.at_start is None and self.last_ms >= start_ms:
                    self.at_start = list(alive)
                if self.last_ms >= end_ms:
                    self.at_end = list(alive)
                    break
        reader.kill()
        reader.wait()
        if self.at_start is None:
            sys.exit(f"the recording ends at {self.last_ms / 1000:.0f} s, before the first moment")
        if self.at_end is None:
            print(f"(the recording ends at {self.last_ms / 1000:.0f} s: its end stands for the "
                  "second moment)")
            self.at_end = list(alive)

    def frame(self, ip):
        module, function = self.ips[ip]
        name = self.strings[function] if function else "??"
        return name, self.strings[module].rsplit("/", 1)[-1]

    def backtrace(self, trace):
        frames = []
        while trace:
            ip, trace = self.traces[trace]
            frames.append(self.frame(ip))
        return frames

    def growth(self):
        """Bytes and blocks more alive at the end than at the start, by trace."""
        grown = collections.Counter()
        blocks = collections.Counter()
        for index, (size, trace) in enumerate(self.sites):
            before = self.at_start[index] if index < len(self.at_start) else 0
            after = self.at_end[index] if index < len(self.at_end) else 0
            if before != after:
                grown[trace] += (after - before) * size
                blocks[trace] += after - before
        return grown, blocks


def owner(frames):
    """The program's function nearest to the allocation, else the library that made it."""
    for name, module in frames:
        if "veyra::" in name:
            return name.replace("(anonymous namespace)", "{anonymous}").split("(")[0]
    for name, module in frames:
        if not module.startswith(("libc.so", "libstdc++", "libheaptrack")):
            return "(in " + module + ")"
    return "(unknown)"


def shown(frames):
    lines = []
    for name, module in frames:
        if any(name.startswith(outer) or name == outer.strip() for outer in OUTER):
            break
        lines.append(f"    {name[:160]}  [{module}]")
    return lines


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    recording = Recording(sys.argv[1], float(sys.argv[2]) * 1000, float(sys.argv[3]) * 1000)
    top = int(sys.argv[4]) if len(sys.argv) > 4 else 25
    grown, blocks = recording.growth()
    print(f"heap alive at {sys.argv[3]} s against {sys.argv[2]} s: "
          f"{sum(grown.values()) / 1048576:+.2f} MiB over {len(grown)} sites")
    owners = collections.Counter()
    for trace, size in grown.items():
        owners[owner(recording.backtrace(trace))] += size
    print("\nby the program's function nearest to the allocation, or the library:")
    for name, size in sorted(owners.items(), key=lambda item: -abs(item[1]))[:top]:
        print(f"{size / 1024:+10.1f} KiB  {name}")
    for title, order in (("grew most", lambda item: -item[1]), ("shrank most", lambda item: item[1])):
        print(f"\nthe sites that {title}:")
        for trace, size in sorted(grown.items(), key=order)[:top]:
            print(f"\n{size / 1024:+.1f} KiB in {blocks[trace]:+d} blocks")
            print("\n".join(shown(recording.backtrace(trace))))


if __name__ == "__main__":
    main()
