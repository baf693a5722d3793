#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 the Cyclora developers
"""Many simulated machines against the real program: what the program costs.

Starts cyclora-sim with N machines at speed S, the real program with the hidapi
stand-in preloaded (offscreen platform, or a virtual display with --xvfb),
presses play on every machine, lets the run pile up for T seconds, then
switches the machines to real time and measures the program: its share of one
core (from /proc/PID/stat) and its resident memory (from /proc/PID/status) in
each phase, and the points each page has received. An optional stress phase
runs the machines at 100x and checks that every state of a run reached the run
history and that the program kept reading.

Several programs (--program, repeated; say, two builds) watch the same
machines at once, each with a home folder of its own, so that they are
measured side by side under the same load.

With --idle, a second set of as many machines, on a second cyclora-sim, is
left idle (stopped, reporting as often as the running ones) and watched by a
second copy of each program; the figures of both copies come from the same
run, and the idle copy's memory is given as a share of the running copy's.
"""
import argparse
import os
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
RUN_STATUSES = ("RUNNING", "PAUSED", "START_UP")
# A program with stopped machines and nothing left to handle uses about none
# of a core; more than this means it is still handling reports.
IDLE_PERCENT = 10.0
# Machines left idle for as long as others run must cost no more memory than this share of theirs.
IDLE_MEMORY_LIMIT = 1.1


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


class Bench:
    def __init__(self, args):
        self.args = args
        self.folder = tempfile.mkdtemp(prefix="cyclora-bench-machines-")
        # Each set of machines has its own cyclora-sim and its own copy of each program.
        self.fleets = ["running"] + (["idle"] if args.idle else [])
        self.envs = {}
        for fleet in self.fleets:
            env = dict(os.environ)
            env["CYCLORA_SIM_DIR"] = os.path.join(self.folder, "sim" if fleet == "running" else "sim-" + fleet)
            env["QT_LOGGING_RULES"] = "*.debug=false"
            env.pop("XDG_RUNTIME_DIR", None)
            self.envs[fleet] = env
        self.env = self.envs["running"]
        self.processes = []
        self.programs = []  # (label, process, home, fleet)

    def sim(self, *words, fleet="running"):
        result = subprocess.run([self.args.sim, *words], env=self.envs[fleet], capture_output=True, text=True,
                                timeout=30)
        if result.returncode != 0:
            raise RuntimeError(f"cyclora-sim {' '.join(words)}: {result.stderr.strip()}")
        return result.stdout

    def sim_all(self, *words):
        for fleet in self.fleets:
            self.sim(*words, fleet=fleet)

    def start(self):
        a = self.args
        for fleet in self.fleets:
            # A factory protocol of a thousand cycles: the runs go on for more than a day.
            sim = subprocess.Popen([a.sim, "run", "--machines", str(a.machines), "--speed", "%g" % a.speed,
                                    "--cycles", str(a.cycles)], env=self.envs[fleet],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.processes.append(sim)
            self.wait_for(lambda: self.try_sim("list", fleet=fleet), "cyclora-sim to start")
        display = None
        if a.xvfb:
            display = ":%d" % (90 + os.getpid() % 100)
            xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.processes.append(xvfb)
            time.sleep(1.0)
        for fleet in self.fleets:
            env = dict(self.envs[fleet])
            env["LD_PRELOAD"] = a.stand_in
            if display:
                env["DISPLAY"] = display
                env["QT_QPA_PLATFORM"] = "xcb"
            else:
                env["QT_QPA_PLATFORM"] = "offscreen"
            for number, path in enumerate(a.program):
                suffix = "" if fleet == "running" else "-" + fleet
                home = os.path.join(self.folder, f"home{number + 1}{suffix}")
                os.makedirs(home)
                env["HOME"] = home
                process = subprocess.Popen([path], env=dict(env), stdout=subprocess.DEVNULL,
                                           stderr=open(os.path.join(self.folder, f"program{number + 1}{suffix}.log"),
                                                       "w"))
                self.processes.append(process)
                label = f"#{number + 1}" + ("" if fleet == "running" else " " + fleet)
                self.programs.append((label, process, home, fleet))
        for fleet in self.fleets:
            self.wait_for(lambda: self.all_found(fleet), f"the programs to find every {fleet} machine", timeout=120)
        self.sim("state", "all", "running")

    def try_sim(self, *words, fleet="running"):
        try:
            return self.sim(*words, fleet=fleet)
        except Exception:
            return None

    def all_found(self, fleet):
        listing = self.try_sim("list", fleet=fleet)
        if not listing:
            return False
        rows = listing.strip().splitlines()[1:]
        return len(rows) == self.args.machines and all(
            row.rstrip().endswith("settings+program") and int(row[50:58]) >= len(self.args.program)
            for row in rows)

    def wait_for(self, condition, what, timeout=30):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if condition():
                return
            if any(process.poll() is not None for _, process, _, _ in self.programs):
                raise RuntimeError("a program ended")
            time.sleep(0.2)
        raise RuntimeError(f"timed out waiting for {what}")

    def counts(self, fleet="running"):
        rows = [line.split() for line in self.sim("counts", fleet=fleet).strip().splitlines()[1:]]
        return {
            "states": sum(int(r[1]) for r in rows),
            "run_states": sum(int(r[2]) for r in rows),
            "dropped": sum(int(r[3]) for r in rows),
            "unread": sum(int(r[4]) for r in rows),
        }

    def recorded(self, home):
        path = os.path.join(home, "Cyclora")
        files = [f for f in os.listdir(path) if f.endswith((".db", ".sqlite", ".sqlite3"))] if os.path.isdir(path) else []
        if not files:
            return 0
        marks = ",".join("?" * len(RUN_STATUSES))
        for _ in range(50):
            try:
                with sqlite3.connect(f"file:{os.path.join(path, files[0])}?mode=ro", uri=True, timeout=5) as db:
                    return db.execute(f"SELECT count(*) FROM states WHERE status IN ({marks})",
                                      RUN_STATUSES).fetchone()[0]
            except sqlite3.OperationalError:
                time.sleep(0.1)
        return -1

    def phase(self, name, speed, seconds):
        self.sim_all("speed", "%g" % speed)
        ticks = [cpu_ticks(process.pid) for _, process, _, _ in self.programs]
        began = time.monotonic()
        time.sleep(seconds)
        if any(process.poll() is not None for _, process, _, _ in self.programs):
            raise RuntimeError("a program ended")
        wall = time.monotonic() - began
        points = {fleet: self.counts(fleet)["states"] / self.args.machines for fleet in self.fleets}
        memory = {}
        for (label, process, _, fleet), start in zip(self.programs, ticks):
            cpu = 100.0 * (cpu_ticks(process.pid) - start) / CLOCK_TICKS / wall
            memory[label] = rss_mb(process.pid)
            print(f"{name:<7} {label:<8} speed {speed:>5g}x {wall:6.1f} s  CPU {cpu:6.2f} % of a core  "
                  f"RSS {memory[label]:7.1f} MB  points per page ~{points[fleet]:,.0f}", flush=True)
        self.compare_idle(name, memory)

    def compare_idle(self, name, memory):
        """The memory of each program's idle copy as a share of its running copy's."""
        for label, _, _, fleet in self.programs:
            if fleet != "idle":
                continue
            running = label.split()[0]
            share = memory[label] / memory[running]
            verdict = "within" if share <= IDLE_MEMORY_LIMIT else "OVER"
            print(f"{name:<7} {running:<8} idle/running memory {share:.2f} "
                  f"({verdict} the limit of {IDLE_MEMORY_LIMIT:g})", flush=True)

    def settle(self):
        """Stops machine time and lets the programs read what is on their way.

        A fast phase can leave reports in the machines' queues, and read
        reports that the program has not yet handled: with the machines
        stopped, the program is busy only with those. The next phase begins
        once the queues are empty and every program idles, so that its
        figures are the program's own."""
        self.sim_all("speed", "0")
        began = time.monotonic()

        def caught_up():
            if any(self.counts(fleet)["unread"] > 0 for fleet in self.fleets):
                return False
            ticks = [cpu_ticks(process.pid) for _, process, _, _ in self.programs]
            time.sleep(2.0)
            busy = [100.0 * (cpu_ticks(process.pid) - start) / CLOCK_TICKS / 2.0
                    for (_, process, _, _), start in zip(self.programs, ticks)]
            return max(busy) < IDLE_PERCENT

        done = caught_up()
        while not done and time.monotonic() - began < self.args.catch_up:
            done = caught_up()
        caught = time.monotonic() - began
        time.sleep(self.args.settle)
        counts = self.counts()
        print(f"settle  caught up after {caught:.1f} s{'' if done else ' (NOT CAUGHT UP)'}; "
              f"unread bytes left {counts['unread']}; reports dropped so far {counts['dropped']}", flush=True)
        self.compare_idle("settle", {label: rss_mb(process.pid) for label, process, _, _ in self.programs})
        return self.counts(), [self.recorded(home) for _, _, home, fleet in self.programs if fleet == "running"]

    def stress(self):
        before, recorded_before = self.settle()
        self.sim("state", "all", "running")
        self.phase("stress", 100, self.args.stress)
        after, recorded_after = self.settle()
        sent = after["run_states"] - before["run_states"]
        print(f"stress  run states sent {sent:,}; reports dropped {after['dropped'] - before['dropped']}, "
              f"unread bytes left {after['unread']}", flush=True)
        running = [program for program in self.programs if program[3] == "running"]
        for (label, _, _, _), first, last in zip(running, recorded_before, recorded_after):
            recorded = last - first
            print(f"stress  {label:<3} recorded {recorded:,} ({'every one' if recorded == sent else 'MISSING'})",
                  flush=True)

    def stop(self):
        try:
            for fleet in self.fleets:
                self.try_sim("stop", fleet=fleet)
        finally:
            for process in reversed(self.processes):
                if process.poll() is None:
                    process.send_signal(signal.SIGTERM)
                    try:
                        process.wait(10)
                    except subprocess.TimeoutExpired:
                        process.kill()
            if not self.args.keep:
                shutil.rmtree(self.folder, ignore_errors=True)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    build = os.environ.get("CYCLORA_BUILD", "@CYCLORA_BUILD_DIR@")
    if build.startswith("@"):
        build = os.path.join(here, "..", "..", "build")
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--machines", type=int, default=16, help="simulated machines (16)")
    parser.add_argument("--speed", type=float, default=100, help="machine speed while the runs pile up (100)")
    parser.add_argument("--fill", type=float, default=30, help="seconds at that speed (30: 3,000 points at 100x)")
    parser.add_argument("--measure", type=float, default=60, help="seconds measured at 1x (60)")
    parser.add_argument("--stress", type=float, default=0, help="seconds of the 100x stress phase (0: none; 600)")
    parser.add_argument("--cycles", type=int, default=1000, help="cycles of the machines' protocol (1000: a day)")
    parser.add_argument("--settle", type=float, default=4,
                        help="seconds the program gets after the last report is read (4)")
    parser.add_argument("--catch-up", type=float, default=120,
                        help="at most this many seconds for the program to read what a fast phase left (120)")
    parser.add_argument("--idle", action="store_true",
                        help="as many machines again, left idle and watched by a copy of each program")
    parser.add_argument("--xvfb", action="store_true", help="a virtual display instead of the offscreen platform")
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder (home, database, log)")
    parser.add_argument("--program", action="append",
                        help="the program to measure; repeat to measure several side by side (this build's)")
    parser.add_argument("--sim", default=os.path.join(build, "sim", "cyclora-sim"))
    parser.add_argument("--stand-in", default=os.path.join(build, "sim", "libcyclora-hidapi-sim.so"))
    args = parser.parse_args()
    args.program = args.program or [os.path.join(build, "src", "cyclora")]

    bench = Bench(args)
    try:
        bench.start()
        print(f"{args.machines} machines", flush=True)
        for label, process, _, _ in bench.programs:
            print(f"program {label}: {args.program[int(label.split()[0][1:]) - 1]} (pid {process.pid})", flush=True)
        bench.phase("fill", args.speed, args.fill)
        bench.settle()
        bench.phase("1x", 1, args.measure)
        if args.stress > 0:
            bench.stress()
            bench.phase("1x", 1, args.measure)
    finally:
        bench.stop()


if __name__ == "__main__":
    sys.exit(main())
