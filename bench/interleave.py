#!/usr/bin/env python3
"""Benchmark helpers (they print figures; they are not tests).

  interleave.py run --runs N --prepare CMD --json OUT NAME=CMD...
      Runs the commands in turns: each round runs every command once, in the order
      given, each after PREPARE (a shell command, not timed); the first round is a
      warm-up and is not counted. A machine shared with other work drifts over a run;
      taking turns lets the drift fall on every command alike, where running one
      command's runs after the other's would hand it to whichever ran last. Writes
      {"NAME": {"wall": [seconds, ...], "cpu": [...]}} to OUT (cpu: user and system time
      of the command and its children, steadier than the wall time on a busy machine) and
      prints each command's median, mean and min, and its median CPU time.

  interleave.py settle FILE...
      Brings files into the page cache the way a read from disk leaves them: written
      out, dropped from the cache and read back. A file written in small pieces (as the
      sample disc's track and tree are) stays cached in single pages, which the kernel
      copies out several times more slowly than the large folios of a read-ahead
      (measured here: 0.23 s against 0.06 s to read the 851 MB raw track), while
      genisoimage writes plain.iso in large pieces; without this the comparison would
      measure how each input happened to be written.
"""
import json
import os
import resource
import statistics
import subprocess
import sys
import time


def run(argv):
    runs, prepare, out, cmds = 5, "true", None, []
    i = 0
    while i < len(argv):
        a = argv[i]
        if a == "--runs":
            runs = int(argv[i + 1])
            i += 2
        elif a == "--prepare":
            prepare = argv[i + 1]
            i += 2
        elif a == "--json":
            out = argv[i + 1]
            i += 2
        else:
            name, _, cmd = a.partition("=")
            cmds.append((name, cmd))
            i += 1
    def cpu():
        u = resource.getrusage(resource.RUSAGE_CHILDREN)
        return u.ru_utime + u.ru_stime

    times = {name: {"wall": [], "cpu": []} for name, _ in cmds}
    for r in range(runs + 1):
        for name, cmd in cmds:
            subprocess.run(prepare, shell=True, check=True)
            c0, start = cpu(), time.perf_counter()
            subprocess.run(cmd, shell=True, check=True, stdout=subprocess.DEVNULL)
            took, used = time.perf_counter() - start, cpu() - c0
            if r > 0:
                times[name]["wall"].append(took)
                times[name]["cpu"].append(used)
    width = max(len(n) for n, _ in cmds)
    print(f"{'':{width}s} {'median':>9s} {'mean':>9s} {'min':>9s} {'cpu':>9s}   "
          f"({runs} runs each, in turns)")
    for name, _ in cmds:
        t = times[name]["wall"]
        print(f"{name:{width}s} {statistics.median(t) * 1000:6.1f} ms {statistics.mean(t) * 1000:6.1f} ms "
              f"{min(t) * 1000:6.1f} ms {statistics.median(times[name]['cpu']) * 1000:6.1f} ms")
    if out:
        with open(out, "w") as f:
            json.dump(times, f)


def settle(paths):
    subprocess.run(["sync"], check=True)
    for p in paths:
        fd = os.open(p, os.O_RDONLY)
        try:
            os.fsync(fd)
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
            while os.read(fd, 1 << 20):
                pass
        finally:
            os.close(fd)


if __name__ == "__main__":
    if len(sys.argv) >= 2 and sys.argv[1] == "run":
        run(sys.argv[2:])
    elif len(sys.argv) >= 2 and sys.argv[1] == "settle":
        settle(sys.argv[2:])
    else:
        sys.exit(__doc__)
