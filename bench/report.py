#!/usr/bin/python3
"""Turns the benchmark figures into bench/results.md, the data of the plot and
one table on standard output.

Input: the tab-separated lines of orvane_bench_transfer and the JSON of the
Google Benchmark programs (see scripts/bench)."""

import argparse
import json
import os
import platform
import time

BAUD = 38400
OPERATIONS = ["ERASE", "BLANK", "PROGRAM", "VERIFY", "READ", "AUTO"]


def read_transfer(path):
    rows = {"op": [], "bare": [], "adapter": [], "gang": [], "process": []}
    with open(path) as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if parts and parts[0] in rows:
                rows[parts[0]].append(parts[1:])
    return rows


def read_benchmarks(path):
    try:
        with open(path) as f:
            return {b["name"]: b for b in json.load(f).get("benchmarks", [])}
    except (OSError, ValueError):
        return {}


def median(values):
    v = sorted(values)
    return (v[(len(v) - 1) // 2] + v[len(v) // 2]) / 2


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |",
             "|" + "|".join("---:" if i else "---" for i in range(len(header))) + "|"]
    lines += ["| " + " | ".join(str(c) for c in row) + " |" for row in rows]
    return "\n".join(lines)


def store_section(path, ops):
    """The station database's lines of store_bench.sh, against a unit's own time: the AUTO run
    (erase, blank, program, verify) of an AT89S52 at 38400 baud."""
    rows = []
    with open(path) as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) == 6 and parts[0] == "store":
                rows.append(parts[1:])
    if not rows:
        return [], None
    unit = next((s for chip, size, op, s, fl, cpu, n in ops
                 if chip == "AT89S52" and op == "AUTO"), None)
    md = ["## The station database", "",
          "What `produce --store` adds to each unit: the serial number taken (a transaction of "
          "its own, under the series' row lock) and the unit's record with its number settled "
          "(a second), as `orvane_bench_store` runs them on one station, units in a row "
          "(`bench/store_bench.sh`). SQLite is a file on this machine's disk; PostgreSQL is "
          "Debian's server started for the bench, on its Unix socket. Both as they come: "
          "every commit synced to the disk.", ""]
    table_rows = []
    for engine, units, mean, median, p95 in rows:
        share = "%.2f %%" % (100 * float(mean) / 1000 / unit) if unit else ""
        table_rows.append([engine, units, "%.1f" % float(mean), "%.1f" % float(median),
                           "%.1f" % float(p95), share])
    md += [table(["engine", "units", "mean (ms)", "median (ms)", "95th (ms)",
                  "of a unit's %s" % ("%.1f s" % unit if unit else "time")], table_rows), ""]
    if unit:
        md += ["A unit is the AT89S52's AUTO run above (erase, blank, program, verify of 8 KB "
               "at 38400 baud): %.1f s." % unit, ""]
    worst = max(float(r[2]) for r in rows)
    return md, (worst, unit)


def event_loop_section(path):
    """The lines of orvane_bench_event_loop: the window's event loop during a paced PROG."""
    runs = []
    with open(path) as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) == 8 and parts[0] == "gap":
                runs.append((int(parts[1]), float(parts[2]), float(parts[3]), float(parts[4]),
                             int(parts[5]), int(parts[6]), float(parts[7])))
    if not runs:
        return [], None
    md = ["## The window's event loop during PROG", "",
          "How long the window's event loop goes without running while a paced PROG runs: the "
          "real main window (offscreen) over QSerialPort, COM-1 the simulator with an AT89S52 "
          "at %d baud, the whole 8 KB loaded from a HEX file, the PROG key triggered from the "
          "event loop as a click is (signature check and verify after program off: the "
          "file's reload and the write). A 1 ms precise timer on the window's thread, started "
          "just before the click and stopped when the operation ends, notes each of its "
          "timeouts; a gap is the time between two of them (the first from the click, the last "
          "up to the end), so a loop that runs freely shows gaps of about 1 ms. The chip is "
          "erased before each run, untimed (`orvane_bench_event_loop`)." % BAUD, "",
          "This is the figure before operations move to a worker thread: today the operation "
          "runs inside the click handler, which pumps the window's events while it waits for "
          "each reply, and it ends when the handler returns.", ""]
    rows = [[r[0], "%.3f" % r[1], "%.1f" % r[2], "%.1f" % r[3], r[4], r[5], "%.3f" % r[6]]
            for r in runs]
    md += [table(["run", "PROG (s)", "longest gap (ms)", "99th percentile (ms)",
                  "gaps over 50 ms", "gaps", "longest gap ended at (s)"], rows), ""]
    worst = max(r[2] for r in runs)
    longest, p99, over, wall = (median([r[i] for r in runs]) for i in (2, 3, 4, 1))
    md += ["Longest gap, the worst of %d runs: **%.1f ms**. Medians of the runs: longest gap "
           "%.1f ms, 99th percentile %.1f ms, %g gaps over 50 ms, PROG %.3f s."
           % (len(runs), worst, longest, p99, over, wall), ""]
    return md, (worst, p99, over)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--transfer", required=True)
    ap.add_argument("--image")
    ap.add_argument("--window")
    ap.add_argument("--markdown", required=True)
    ap.add_argument("--plot-data", required=True)
    ap.add_argument("--store")
    ap.add_argument("--event-loop")
    a = ap.parse_args()

    t = read_transfer(a.transfer)
    image = read_benchmarks(a.image) if a.image else {}
    window = read_benchmarks(a.window) if a.window else {}
    md = ["# ORVANE benchmark results", "",
          "Made by `./scripts/bench` on %s (%s, %s). Paced figures: the board simulator "
          "on a pseudo-terminal at %d baud, 10 bits a character."
          % (time.strftime("%Y-%m-%d"), platform.machine(), platform.release(), BAUD), "",
          "Load average when the figures were written: %.1f on %d cores. Other work on the "
          "machine delays every wake-up of the program and of the simulator: the time and CPU "
          "figures are only as quiet as the machine was."
          % (os.getloadavg()[0], os.cpu_count() or 1), "",
          "![Time against image size](transfer.png)", ""]
    summary = []

    # Operations against their floor.
    ops = [(chip, int(size), op, float(s), float(fl), float(cpu), int(n))
           for chip, size, op, s, fl, cpu, n in t["op"]]
    if ops:
        md += ["## Chip operations at 38400 baud", "",
               "The floor is the operation's traffic as the simulator traced it (10 bits a "
               "character) plus the 0.2 s pause after each start command \"03\". CPU is the "
               "program's own processor time (user + system) over the operation's time.", ""]
        rows = []
        for chip, size, op, s, fl, cpu, n in ops:
            rows.append([chip, "%d KB" % (size // 1024), op, n, "%.3f" % s, "%.3f" % fl,
                         "%.4f" % (s / fl), "%.2f %%" % (100 * cpu / s)])
        md += [table(["chip", "size", "operation", "exchanges", "time (s)", "floor (s)",
                      "time/floor", "CPU (of a core)"], rows), ""]
        worst = max(ops, key=lambda r: r[3] / r[4])
        summary.append(("every paced operation within 1.05 x its floor",
                        "worst %.4f (%s %s)" % (worst[3] / worst[4], worst[2], worst[0]),
                        worst[3] / worst[4] <= 1.05))
        paced = [r for r in ops if r[0] == "AT89S8253" and r[2] in ("PROGRAM", "VERIFY")]
        if paced:
            cpu_share = max(100 * r[5] / r[3] for r in paced)
            summary.append(("CPU per board at 38400 baud (12 KB program, verify) <= 1 % of a core",
                            "%.2f %%" % cpu_share, cpu_share <= 1.0))
        with open(a.plot_data, "w") as f:
            for op in OPERATIONS:
                f.write("# %s\n" % op)
                for chip, size, o, s, fl, cpu, n in sorted(ops, key=lambda r: r[1]):
                    if o == op:
                        f.write("%d %.4f %.4f\n" % (size // 1024, s, fl))
                f.write("\n\n")

    bare = [(chip, op, int(n), *map(float, rest)) for chip, op, n, *rest in t["bare"]]
    if bare:
        md += ["## Against a bare termios loop", "",
               "The same commands, replayed through plain write/poll/read calls on the same "
               "simulator in the same run (with the same 0.2 s pause after \"03\"), taking "
               "turns with the program; the best of three of each.", ""]
        rows = [[chip, op, n, "%.3f" % r[0], "%.3f" % r[1], "%.4f" % (r[0] / r[1]),
                 "%.0f" % (1e6 * (r[0] - r[1]) / n),
                 "%.4f" % (r[1] / r[5]) if len(r) > 5 else "-"] for chip, op, n, *r in bare]
        md += [table(["chip", "operation", "exchanges", "program (s)", "bare loop (s)",
                      "ratio", "host overhead per exchange (us)", "bare loop / floor"], rows), "",
               "The last column is what the bare loop itself reaches against the floor: the "
               "time each exchange spends in the two processes' wake-ups and the "
               "pseudo-terminal, which no program on this machine can avoid.", ""]
        worst = max(bare, key=lambda r: r[3] / r[4])
        summary.append(("every paced operation within 1.02 x the bare termios loop",
                        "worst %.4f (%s)" % (worst[3] / worst[4], worst[1]),
                        worst[3] / worst[4] <= 1.02))
        cpu = [(chip, op, n, r) for chip, op, n, *r in bare if len(r) >= 5]
        if cpu:
            md += ["### Processor time of the exchanges", "",
                   "The least processor time of three runs, in microseconds an exchange and as a "
                   "share of one core over the operation's time. The line loop is the least any "
                   "program can spend: the tty hands over whole reply lines and one blocking "
                   "read takes each (a write and a read an exchange, no poll). What the machine "
                   "charges for those two system calls and the two wake-ups is beyond any "
                   "program's reach.", ""]
            rows = [[op, n] + ["%.0f us (%.2f %%)" % (1e6 * c / n, 100 * c / r[0])
                               for c in (r[2], r[3], r[4])] for chip, op, n, r in cpu]
            md += [table(["operation", "exchanges", "program", "bare poll loop",
                          "line loop (least possible)"], rows), ""]
            worst = max(cpu, key=lambda c: c[3][2] / c[3][0])
            summary.append(("CPU per exchange-paced board: the program / the least possible (line loop)",
                            "%.2f %% / %.2f %% of a core (%s)" % (
                                100 * worst[3][2] / worst[3][0], 100 * worst[3][4] / worst[3][0],
                                worst[1]),
                            None))

    adapter = [(int(ms), op, float(s), float(fl), float(cpu)) for ms, op, s, fl, cpu in t["adapter"]]
    if adapter:
        md += ["## The adapter model", "",
               "`orvane-board-sim --reply-latency-ms N` holds every reply until N ms after its "
               "last character, then hands it over at once, as a USB adapter's latency timer "
               "does: 16 ms is an FTDI adapter as it comes (no low latency), 1 ms the same "
               "adapter once the port asked for low latency, 0 a plain UART. 12 KB "
               "(AT89S8253), 1,536 exchanges of data per operation.", ""]
        rows = [[ms, op, "%.3f" % s, "%.3f" % fl, "%.3f" % (s / fl)] for ms, op, s, fl, cpu in adapter]
        md += [table(["latency (ms)", "operation", "time (s)", "floor (s)", "time/floor"], rows), ""]
        by = {(ms, op): s for ms, op, s, fl, cpu in adapter}
        if (16, "PROGRAM") in by and (1, "PROGRAM") in by:
            summary.append(("12 KB program, adapter at 16 ms (no low latency) / 1 ms (low latency)",
                            "%.1f s / %.1f s" % (by[(16, "PROGRAM")], by[(1, "PROGRAM")]), None))

    gang = [(int(n), float(w), float(c)) for n, w, c in t["gang"]]
    if gang:
        one = next((w for n, w, c in gang if n == 1), gang[0][1])
        md += ["## Gang programming", "",
               "`orvane-cli --port P1 ... --port Pn program` of 12 KB on n simulated boards at "
               "once. CPU is that of the whole process tree (the gang, its children, their "
               "start-up) per board over the wall time. The simulators run on the same "
               "machine and are not counted.", ""]
        rows = [[n, "%.3f" % w, "%.3f" % (w / one), "%.2f %%" % (100 * c / n / w)] for n, w, c in gang]
        md += [table(["boards", "wall (s)", "wall / one board", "CPU per board (of a core)"], rows), ""]
        last = max(gang)
        summary.append(("%d boards within 1.1 x the time of one" % last[0], "%.3f" % (last[1] / one),
                        last[1] / one <= 1.1))

    process = [(chip, int(n), *map(float, rest)) for chip, n, *rest in t["process"]]
    if process:
        md += ["## The whole process against a bare termios loop", "",
               "`orvane-cli -F --port SIM --chip %s program` of 12 KB at 38400 baud (the "
               "write and its read-back, %d exchanges), start-up included, against "
               "`orvane_bench_bare_loop`, a process that replays the same commands with the "
               "same pauses (0.2 s after opening, 0.2 s after \"03\"): once with one write and "
               "one blocking read of a whole reply line an exchange (the least possible, but a "
               "silent board would hang it), once with a poll() with a time-out before each "
               "read, as a program that must not hang waits. They take turns on the same "
               "simulator; CPU is the kernel's account of each finished process (user + "
               "system). Each row is one round; the ratios are of the medians."
               % (process[0][0], process[0][1]), ""]
        rows = [[i + 1, "%.3f" % r[2], "%.3f" % r[3], "%.3f" % r[4], "%.3f" % r[5],
                 "%.3f" % r[6], "%.3f" % r[7]] for i, r in enumerate(process)]
        md += [table(["round", "orvane-cli wall (s)", "orvane-cli CPU (s)",
                      "blocking loop wall (s)", "blocking loop CPU (s)", "poll loop wall (s)",
                      "poll loop CPU (s)"], rows), ""]

        cli_wall, cli_cpu = median([r[2] for r in process]), median([r[3] for r in process])
        rows = []
        for name, wall, cpu in (("blocking read", 4, 5), ("poll, then read", 6, 7)):
            w, c = median([r[wall] for r in process]), median([r[cpu] for r in process])
            rows.append([name, "%.3f" % c, "%.3f" % w, "**%.2f**" % (cli_cpu / c),
                         "**%.3f**" % (cli_wall / w)])
            summary.append(("12 KB program, whole process: CPU <= 2.0 x the bare loop's (%s)"
                            % name, "%.2f x (wall %.3f x)" % (cli_cpu / c, cli_wall / w),
                            cli_cpu / c <= 2.0))
        md += ["Medians: orvane-cli %.3f s CPU in %.3f s." % (cli_cpu, cli_wall), "",
               table(["bare loop", "CPU (s)", "wall (s)", "CPU ratio", "wall ratio"], rows), ""]

    if a.event_loop:
        section, figures = event_loop_section(a.event_loop)
        md += section
        if figures:
            summary.append(("the window's longest event-loop gap during a paced 8 KB PROG < 50 ms",
                            "worst %.1f ms (median 99th %.1f ms, %g over 50 ms)" % figures,
                            figures[0] < 50))

    host = []
    for name, label in (("Parse_64K", "Intel HEX read, 64 KB image"),
                        ("Format_64K", "Intel HEX write, 64 KB image")):
        if name in image and "bytes_per_second" in image[name]:
            host.append([label, "%.1f MB/s" % (image[name]["bytes_per_second"] / 1e6)])
    if "Receive_Reply" in image:
        b = image["Receive_Reply"]
        host.append(["receive handler, one 16-digit reply", "%.0f %s" % (b["real_time"], b["time_unit"])])
    for name, b in sorted(window.items()):
        host.append(["code buffer window opening, %d KB" % (int(name.split("/")[-1]) // 1024),
                     "%.1f %s" % (b["real_time"], b["time_unit"])])
    if host:
        md += ["## Host-side figures (Google Benchmark)", "", table(["what", "figure"], host), ""]

    if a.store:
        section, figures = store_section(a.store, ops)
        md += section
        if figures and figures[1]:
            summary.append(("the station database adds at most 1 % to a unit (slowest engine)",
                            "%.1f ms (%.2f %%)" % (figures[0], 100 * figures[0] / 1000 / figures[1]),
                            figures[0] / 1000 <= 0.01 * figures[1]))

    if summary:
        md += ["## Summary", "",
               table(["target", "measured", "met"],
                     [[w, m, "" if ok is None else ("yes" if ok else "NO")] for w, m, ok in summary]), ""]
    md += ["Reproduce: `./scripts/bench` (about five minutes; it installs Google Benchmark "
           "and gnuplot when missing).", ""]
    with open(a.markdown, "w") as f:
        f.write("\n".join(md))

    for w, m, ok in summary:
        print("%-75s %-28s %s" % (w, m, "" if ok is None else ("met" if ok else "NOT MET")))


if __name__ == "__main__":
    main()
