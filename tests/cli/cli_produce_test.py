#!/usr/bin/python3
"""orvane-cli against the board simulator:
the production run (produce), chips put into and taken out of the sockets.

Run one group:  /usr/bin/python3 cli_produce_test.py Produce
The shared parts are in cli_rig.py.
"""

import csv
import json
import os
import signal
import subprocess

import cli_rig
from cli_rig import CLI, FIXTURE, Cli_Case, crc, image, wait_for


class Produce(Cli_Case):
    """produce: chips put into and taken out of simulated sockets while the
    program runs; serial numbers, the unit log and the flash of every chip."""

    SERIAL = "0x1FF0:4:1000"  # above the fixture's data, below the AT89S52's top
    TOP = 0x1FFF

    def board(self, *args):
        fifo = os.path.join(self.tmp, "ctl%d" % len(self.sims))
        s = self.sim("--chip", "none", "--control", fifo, *args)
        s.fifo = fifo
        return s

    def control(self, board, command):
        with open(board.fifo, "w") as f:
            f.write(command + "\n")
        wait_for(lambda: "# " + command in board.lines(), command)

    def start(self, log, *args):
        self.runs = getattr(self, "runs", 0) + 1
        out = open(os.path.join(self.tmp, "out%d.txt" % self.runs), "w+")
        err = open(os.path.join(self.tmp, "err%d.txt" % self.runs), "w+")
        self.addCleanup(out.close)
        self.addCleanup(err.close)
        proc = subprocess.Popen([CLI, "--config", self.config, "produce", FIXTURE, "--chip",
                                 "AT89S52", "--serial", self.SERIAL, "--log", log, *args],
                                stdout=out, stderr=err, stdin=subprocess.DEVNULL, text=True)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        proc.out, proc.err = out, err
        return proc

    @staticmethod
    def text(stream):
        stream.seek(0)
        return stream.read()

    def waiting(self, proc, board):
        return self.text(proc.out).count("waiting for an AT89S52 on %s\n" % board.path)

    @staticmethod
    def records(log):
        if not os.path.exists(log):
            return []
        with open(log, newline="") as f:
            rows = list(csv.DictReader(f))
        return rows

    def unit(self, proc, log, count):
        wait_for(lambda: len(self.records(log)) >= count or proc.poll() is not None,
                 "unit %d" % count)
        rows = self.records(log)
        self.assertGreaterEqual(len(rows), count, self.text(proc.out) + self.text(proc.err))
        return rows[count - 1]

    def dump(self, board, name):
        path = os.path.join(self.tmp, name)
        self.control(board, "remove " + path)
        with open(path, "rb") as f:
            return f.read()

    def test_two_boards_then_restarts(self):
        data, _ = image(FIXTURE, self.TOP)
        bad = 0x10  # the fixture has data there
        a, b = self.board(), self.board()
        log = os.path.join(self.tmp, "units.csv")
        run = self.start(log, "--port", a.path, "--port", b.path, "--count", "5")
        for s in (a, b):
            wait_for(lambda: self.waiting(run, s) == 1, "the waiting message")
        dumps = {a.path: [], b.path: []}
        for r in range(3):
            self.control(a, "insert AT89S52")
            self.control(b, "insert AT89S52" + (" fail-verify-at %X" % bad if r == 1 else ""))
            self.unit(run, log, 2 * r + 2)
            for s in (a, b):
                dumps[s.path].append(self.dump(s, "%s-%d.bin" % (os.path.basename(s.fifo), r)))
            if r < 2:
                for s in (a, b):
                    wait_for(lambda: self.waiting(run, s) == r + 2, "the chip taken out")
        self.assertEqual(run.wait(timeout=60), 0, self.text(run.err))
        self.assertIn("6 units: 5 passed, 1 failed, yield 83.3 %", self.text(run.out))

        with open(log, newline="") as f:
            self.assertEqual(next(csv.reader(f)),
                             ["time", "port", "unit", "serial", "signature", "crc32", "steps",
                              "result", "seconds", "fail_address", "status"])
        rows = self.records(log)
        self.assertEqual([int(row["unit"]) for row in rows], list(range(1, 7)))
        passed = [int(row["serial"]) for row in rows if row["result"] == "PASS"]
        self.assertEqual(sorted(passed), list(range(1000, 1005)))  # contiguous, none twice
        failed = [row for row in rows if row["result"] == "FAIL"]
        self.assertEqual(len(failed), 1)
        self.assertEqual((failed[0]["port"], failed[0]["fail_address"], failed[0]["status"]),
                         (b.path, "0x%04X" % bad, "Verify Fail!!!."))
        # The failed unit's number went to a later unit that passed.
        later = [row for row in rows if int(row["unit"]) > int(failed[0]["unit"])]
        self.assertIn(failed[0]["serial"], [row["serial"] for row in later
                                            if row["result"] == "PASS"])
        for row in rows:
            self.assertRegex(row["time"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d$")
            self.assertEqual((row["signature"], row["steps"]),
                             ("1E5206", "erase,blank,program,verify"))
        # Each board's units, in order, against the flash of the chips taken out.
        for s in (a, b):
            mine = [row for row in rows if row["port"] == s.path]
            self.assertEqual(len(mine), 3)
            for row, flash in zip(mine, dumps[s.path]):
                self.assertEqual(len(flash), self.TOP + 1)
                number = int(row["serial"]).to_bytes(4, "big")
                self.assertEqual(flash[0x1FF0:0x1FF4], number)
                expected = bytearray(data)
                expected[0x1FF0:0x1FF4] = number
                if row["result"] == "PASS":
                    self.assertEqual(crc(flash), row["crc32"])
                    self.assertEqual(flash, bytes(expected))
                else:
                    self.assertEqual(crc(bytes(expected)), row["crc32"])
                    self.assertEqual(flash[bad], 0xFF)
                    self.assertNotEqual(crc(flash), row["crc32"])

        # A run killed while its chip waits to be taken out: the next run goes
        # on with the next number.
        run = self.start(log, "--port", a.path)
        self.control(a, "insert AT89S52")
        self.assertEqual((self.unit(run, log, 7)["serial"]), "1005")
        run.send_signal(signal.SIGKILL)
        run.wait(timeout=10)
        self.control(a, "remove")

        # A run killed in the middle of programming: that chip may hold its
        # number, so it is never handed out again.
        slow = self.board("--write-delay-us", "3000")
        run = self.start(log, "--port", a.path, "--port", slow.path)
        self.control(a, "insert AT89S52")
        self.assertEqual(self.unit(run, log, 8)["serial"], "1006")
        self.control(slow, "insert AT89S52")
        wait_for(lambda: any(c.startswith("11") for c in slow.commands()), "programming")
        run.send_signal(signal.SIGKILL)
        run.wait(timeout=10)
        self.control(a, "remove")

        run = self.start(log, "--port", a.path, "--count", "1", "--json")
        self.control(a, "insert AT89S52")
        self.assertEqual(run.wait(timeout=60), 0, self.text(run.err))
        self.assertIn("serial 1007 was in a unit on %s when the last run ended" % slow.path,
                      self.text(run.err))
        rows = self.records(log)
        self.assertEqual([(r["unit"], r["serial"], r["result"]) for r in rows[6:]],
                         [("7", "1005", "PASS"), ("8", "1006", "PASS"), ("9", "1007", "ABORTED"),
                          ("10", "1008", "PASS")])
        # --json: the same records on standard output, then the summary.
        events = [json.loads(line) for line in self.text(run.out).splitlines()]
        units = [e for e in events if e["event"] == "unit"]
        def fields(record):
            return {k: float(v) if k == "seconds" else str(v) for k, v in record.items()
                    if k != "event"}
        self.assertEqual([fields(e) for e in units], [fields(r) for r in rows[8:]])
        self.assertEqual((events[-1]["event"], events[-1]["passed"], events[-1]["exit"]),
                         ("result", 1, 0))

    def test_ctrl_c_ends_after_the_running_step(self):
        slow = self.board("--write-delay-us", "2000")
        log = os.path.join(self.tmp, "units.csv")
        run = self.start(log, "--port", slow.path)
        self.control(slow, "insert AT89S52")
        wait_for(lambda: any(c.startswith("11") for c in slow.commands()), "programming")
        run.send_signal(signal.SIGINT)
        self.assertEqual(run.wait(timeout=60), 130, self.text(run.err))
        # The program step ran to its end, "07" and "04"; nothing was started after it.
        sent = slow.commands()
        writes = [c for c in sent if c.startswith("11")]
        self.assertEqual(len(writes), 0x1FF3 // 8 + 1)  # up to the serial number's last byte
        self.assertEqual(sent[sent.index(writes[-1]) + 1:], ["07", "04"])
        [row] = self.records(log)
        self.assertEqual((row["result"], row["steps"], row["serial"], row["status"]),
                         ("STOPPED", "erase,blank,program", "1000",
                          "stopped by Ctrl-C after the program step"))
        self.assertIn("1 units: 0 passed, 0 failed, 1 stopped", self.text(run.out))
        # Its number was handed back: the next run starts with it.
        with open(log + ".serial") as f:
            self.assertIn("free 1000\n", f.read())

    def test_refused_before_any_port_opens(self):
        board = self.board()
        log = os.path.join(self.tmp, "units.csv")
        other = os.path.join(self.tmp, "other.csv")
        with open(other + ".serial", "w") as f:
            f.write("orvane-cli serial numbers\nfield 0x1FF0:4:1:1:be\nnext 9\n")
        with open(os.path.join(self.tmp, "notes.csv"), "w") as f:
            f.write("what,ever\n")
        binary = os.path.join(self.tmp, "image.bin")
        with open(binary, "wb") as f:
            f.write(bytes(range(256)))  # a binary image fills every byte up to its end
        cases = [
            # (image, arguments, what stderr says)
            (FIXTURE, ["--serial", "0x0000:2:1"], "has data at 0x0000-0x0001"),
            (binary, ["--serial", "0x00FF:2:1"], "has data at 0x00FF, where"),
            (FIXTURE, ["--serial", "0x1FFE:4:1"], "lie outside the AT89S52"),
            (FIXTURE, ["--serial", "0x1FF0:2:1", "--steps", "erase,verify"],
             "needs the program step"),
            (FIXTURE, ["--serial", "0x1FF0:2:70000"], "does not fit"),
            (FIXTURE, ["--log", other], "keeps the numbers of --serial 0x1FF0:4:1:1:be"),
            (FIXTURE, ["--log", os.path.join(self.tmp, "notes.csv")], "is not a unit log"),
            (FIXTURE, ["--log", os.path.join(self.tmp, "no", "units.csv")], "does not exist"),
        ]
        for image_path, args, text in cases:
            with self.subTest(args=args):
                r = self.cli("produce", image_path, "--chip", "AT89S52", "--port", board.path,
                             "--serial", self.SERIAL, "--log", log, *args)
                self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
                self.assertIn(text, r.stderr)
                self.assertEqual(board.commands(), [], "nothing may reach the board")
        self.assertFalse(os.path.exists(log))

        # A second run on a log in use would hand out the same numbers.
        run = self.start(log, "--port", board.path)
        wait_for(lambda: self.waiting(run, board) == 1, "the waiting message")
        other = self.board()
        r = self.cli("produce", FIXTURE, "--chip", "AT89S52", "--port", other.path,
                     "--serial", self.SERIAL, "--log", log)
        self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
        self.assertIn("is in use by another orvane-cli produce run", r.stderr)
        self.assertEqual(other.commands(), [])
        # Ctrl-C while waiting for a chip: the summary, exit 130.
        run.send_signal(signal.SIGINT)
        self.assertEqual(run.wait(timeout=30), 130)
        self.assertIn("0 units: 0 passed, 0 failed", self.text(run.out))
        self.assertEqual(board.commands()[-1], "04")


if __name__ == "__main__":
    cli_rig.main()
