#!/usr/bin/python3
"""orvane-cli against the board simulator:
the production run (produce), chips put into and taken out of the sockets.

Run one group:  /usr/bin/python3 cli_produce_test.py Produce
The shared parts are in cli_rig.py.
"""

import csv
import errno
import json
import os
import random
import shutil
import signal
import sqlite3
import subprocess
import sys
import time

import cli_rig
from cli_rig import BIN, CLI, FIXTURE, Cli_Case, crc_over, image, wait_for


class Produce_Rig(Cli_Case):
    """Simulated boards whose sockets the test fills and empties, and runs of
    produce on them."""

    SERIAL = "0x1FF0:4:1000"  # above the fixture's data, below the AT89S52's top
    TOP = 0x1FFF

    def setUp(self):
        super().setUp()
        self.mounts = []

    def tearDown(self):
        for folder in reversed(self.mounts):
            subprocess.run(["umount", "-l", folder], check=False)
        super().tearDown()

    def small_disk(self, *options):
        """A tmpfs of 64 KB of its own (root only)."""
        if os.geteuid() != 0:
            self.skipTest("mounting a small tmpfs needs root")
        folder = os.path.join(self.tmp, "disk%d" % len(self.mounts))
        os.mkdir(folder)
        subprocess.run(["mount", "-t", "tmpfs", "-o", ",".join(("size=64k",) + options), "tmpfs",
                        folder], check=True)
        self.mounts.append(folder)
        return folder

    @staticmethod
    def fill(folder):
        """Takes every free byte of the file system of `folder`."""
        with open(os.path.join(folder, "filler"), "wb", buffering=0) as f:
            try:
                while True:
                    f.write(b"x" * 4096)
            except OSError as e:
                assert e.errno == errno.ENOSPC, e

    def board(self, *args):
        return self.socket_sim("--chip", "none", *args)

    def start(self, log, *args, serial=True):
        serials = ["--serial", self.SERIAL] if serial else []
        return super().start("produce", FIXTURE, "--chip", "AT89S52", *serials, "--log", log,
                             *args)

    def waiting(self, proc, board):
        return self.text(proc.out).count("waiting for an AT89S52 on %s\n" % board.path)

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

    def programmed(self, number):
        """The flash of a chip that passed with `number`."""
        data, _ = image(FIXTURE, self.TOP)
        flash = bytearray(data)
        flash[0x1FF0:0x1FF4] = number.to_bytes(4, "big")
        return bytes(flash)


class Produce(Produce_Rig):
    """produce: chips put into and taken out of simulated sockets while the
    program runs; serial numbers, the unit log and the flash of every chip."""

    def test_two_boards_then_restarts(self):
        data, end = image(FIXTURE, self.TOP)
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
                    # The chip's CRC-32 over the image's range, as the job
                    # gives the image's: the same figure, the number lying
                    # above the range.
                    self.assertEqual(row["crc32"], crc_over(flash, end))
                    self.assertEqual(row["crc32"], crc_over(data, end))
                    self.assertEqual(flash, bytes(expected))
                else:
                    # Not read back whole: no CRC-32 for it.
                    self.assertEqual(row["crc32"], "")
                    self.assertEqual(flash[bad], 0xFF)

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

    def test_a_wrong_chip_parks_no_board_and_a_pulled_cable_is_a_lost_unit(self):
        """Three boards, two units wanted: one socket holds another chip, the
        cable of another is pulled while it programs; the third board serves
        the count."""
        data, end = image(FIXTURE, self.TOP)
        wrong, good, slow = self.board(), self.board(), self.board("--write-delay-us", "3000")
        log = os.path.join(self.tmp, "units.csv")
        run = self.start(log, "--port", wrong.path, "--port", good.path, "--port", slow.path,
                         "--count", "2")
        for s in (wrong, good, slow):
            wait_for(lambda: self.waiting(run, s) == 1, "the waiting message")
        self.control(wrong, "insert AT89S51")
        said = ("waiting for an AT89S52 on %s (the socket holds 1E5106 (AT89S51))\n"
                % wrong.path)
        wait_for(lambda: said in self.text(run.out), "the wrong chip named")

        self.control(slow, "insert AT89S52")
        wait_for(lambda: sum(c.startswith("11") for c in slow.commands()) > 20, "programming")
        self.control(slow, "unplug")
        lost = self.unit(run, log, 1)
        self.assertEqual((lost["port"], lost["result"], lost["serial"], lost["crc32"],
                          lost["fail_address"], lost["steps"], lost["status"]),
                         (slow.path, "LOST", "1000", "", "", "erase,blank,program",
                          "the port closed during the unit (cable pulled or board gone)"))

        # The good board serves the count; the number the lost unit may have
        # put in its chip is never handed out again.
        self.control(good, "insert AT89S52")
        self.assertEqual(self.unit(run, log, 2)["serial"], "1001")
        first = self.dump(good, "good-1.bin")
        self.control(good, "insert AT89S52")
        self.assertEqual(run.wait(timeout=60), 3, self.text(run.err))  # a board was lost
        rows = self.records(log)
        self.assertEqual([(r["port"], r["serial"], r["result"]) for r in rows],
                         [(slow.path, "1000", "LOST"), (good.path, "1001", "PASS"),
                          (good.path, "1002", "PASS")])
        for row, flash in zip(rows[1:], [first, self.dump(good, "good-2.bin")]):
            self.assertEqual(flash, self.programmed(int(row["serial"])))
            self.assertEqual(row["crc32"], crc_over(flash, end))
        self.assertEqual(rows[1]["crc32"], crc_over(data, end))
        out = self.text(run.out)
        self.assertIn("3 units: 2 passed, 0 failed, 1 lost, yield 100.0 %", out)
        self.assertIn("[%s] unit 1: LOST (the port closed during the unit (cable pulled or board "
                      "gone))  serial 1000 (spent: it may be in the chip)" % slow.path, out)
        self.assertIn("%s: the port closed during the unit" % slow.path, self.text(run.err))
        with open(log + ".serial") as f:
            state = f.read()
        self.assertNotIn("free", state)
        self.assertNotIn("pending", state)
        self.assertIn("next 1003\n", state)
        # The other chip was only asked for its signature.
        self.assertFalse([c for c in wrong.commands() if c == "10" or c.startswith("11")])
        self.assertEqual(self.flash(wrong), b"\xff" * 0x1000)  # an AT89S51: 4 KB, untouched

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
        out = self.text(run.out)
        self.assertIn("1 units: 0 passed, 0 failed, 1 stopped", out)
        # The chip holds the image with its number: the number is spent, never
        # handed out again; the next run starts with the one after it.
        self.assertIn("[%s] unit 1: STOPPED (stopped by Ctrl-C after the program step)  serial "
                      "1000 (spent: it may be in the chip)" % slow.path, out)
        with open(log + ".serial") as f:
            state = f.read()
        self.assertNotIn("free", state)
        self.assertNotIn("pending", state)
        self.assertIn("next 1001\n", state)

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
        # The image with CR-only line ends: its records are found as the image reads them.
        cr_only = os.path.join(self.tmp, "cr.hex")
        with open(FIXTURE, "rb") as f, open(cr_only, "wb") as out:
            out.write(f.read().replace(b"\r\n", b"\n").replace(b"\n", b"\r"))
        cases = [
            # (image, arguments, what stderr says)
            (FIXTURE, ["--serial", "0x0000:2:1"], "has data at 0x0000-0x0001"),
            (cr_only, ["--serial", "0x006D:2:1"], "has data at 0x006D-0x006E, where"),
            (binary, ["--serial", "0x00FF:2:1"], "has data at 0x00FF, where"),
            (FIXTURE, ["--serial", "0x1FFE:4:1"], "lie outside the AT89S52"),
            (FIXTURE, ["--serial", "0x1FF0:2:1", "--steps", "erase,verify"],
             "needs the program step"),
            (FIXTURE, ["--serial", "0x1FF0:2:70000"], "does not fit"),
            # A unit passes only once its chip has been read back.
            (FIXTURE, ["--steps", "erase,blank,program"],
             "the steps erase,blank,program program the chip and never read it back: a unit "
             "passes only once its chip has been read back; add the verify step "
             "(erase,blank,program,verify)"),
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

    def test_a_chip_that_passed_is_never_programmed_again(self):
        a = self.board()
        log = os.path.join(self.tmp, "units.csv")
        run = self.start(log, "--port", a.path, "--count", "1")
        self.control(a, "insert AT89S52")
        self.assertEqual(run.wait(timeout=60), 0, self.text(run.err))
        self.assertEqual([(r["serial"], r["result"]) for r in self.records(log)],
                         [("1000", "PASS")])

        # Started again with that chip still in: it is read, said, and left as it is.
        first = len(a.commands())
        run = self.start(log, "--port", a.path, "--count", "1")
        said = "[%s] the chip in the socket already passed as 1000; take it out" % a.path
        wait_for(lambda: said in self.text(run.out), "the chip that passed to be named")
        wait_for(lambda: a.commands()[first:].count("23") >= 6, "a few more checks")
        self.assertFalse([c for c in a.commands()[first:] if c == "10" or c.startswith("11")],
                         "erased or programmed again")
        self.assertEqual(self.text(run.out).count(said), 1)

        # A fresh chip swapped in between two checks (the socket never seen
        # empty) is told from it and programmed.
        with open(a.fifo, "w") as f:
            f.write("remove\ninsert AT89S52\n")
        self.assertEqual(run.wait(timeout=60), 0, self.text(run.err))
        self.assertEqual([(r["serial"], r["result"]) for r in self.records(log)],
                         [("1000", "PASS"), ("1001", "PASS")])
        self.assertEqual(self.dump(a, "swapped.bin"), self.programmed(1001))

    def test_a_serial_state_at_odds_with_the_log_is_refused_or_rebuilt(self):
        """The state beside the log edited, lost or holding a number too large: refused before
        any port opens, with both facts; rebuilt with --repair-serial-state, the run goes on
        with a number no chip holds."""
        board = self.board()
        log = os.path.join(self.tmp, "units.csv")
        state = log + ".serial"
        run = self.start(log, "--port", board.path, "--count", "2")
        for n in range(2):
            wait_for(lambda: self.waiting(run, board) == n + 1, "the waiting message")
            self.control(board, "insert AT89S52")
            self.unit(run, log, n + 1)
            self.dump(board, "first%d.bin" % n)
        self.assertEqual(run.wait(timeout=60), 0, self.text(run.err))
        heading = "orvane-cli serial numbers\nfield 0x1FF0:4:1000:1:be\n"
        advice = "; give --repair-serial-state to rebuild it from the log"
        cases = [
            # (name, the state's lines after its heading or None for none, what is refused)
            ("a passed number free", "next {1}\nfree {0}\n",
             "{s} says serial {0} is free, but {l} lists {0} as PASS (unit {u})"),
            ("free twice", "next {2}\nfree {1}\nfree {1}\n",
             "{s} lists serial {1} as free twice"),
            ("next set back", "next {0}\n",
             "{s} says the next new serial number is {0}, but {l} lists {0} as PASS (unit {u})"),
            ("lost", None,
             "{l} lists units with serial numbers (the highest {0}, unit {u}), but their state "
             "{s} is missing"),
            ("a free number too large", "next {1}\nfree 4294967296\n",
             "{s}: line 4: free 4294967296 does not fit the field 0x1FF0:4:1000:1:be (its "
             "largest number is 4294967295)"),
        ]
        for name, lines, refused in cases:
            with self.subTest(name):
                rows = self.records(log)
                top = max(int(r["serial"]) for r in rows)
                unit = [r["unit"] for r in rows if int(r["serial"]) == top][0]
                def fill(text):
                    return text.format(top, top + 1, top + 2, s=state, l=log, u=unit)
                if lines is None:
                    os.remove(state)
                else:
                    with open(state, "w") as f:
                        f.write(heading + fill(lines))
                def kept():
                    if lines is None:
                        return None
                    with open(state) as f:
                        return f.read()
                before = kept()
                board.new_commands()
                r = self.cli("produce", FIXTURE, "--chip", "AT89S52", "--port", board.path,
                             "--serial", self.SERIAL, "--log", log)
                self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
                self.assertIn(fill(refused) + advice, r.stderr)
                self.assertEqual(board.new_commands(), [], "nothing may reach the board")
                self.assertEqual(kept(), before)

                run = self.start(log, "--port", board.path, "--count", "1",
                                 "--repair-serial-state")
                self.control(board, "insert AT89S52")
                self.assertEqual(run.wait(timeout=60), 0, self.text(run.err))
                self.assertIn("%s is rebuilt from %s as asked (%s)" % (state, log, fill(refused)),
                              self.text(run.out))
                row = self.records(log)[-1]
                self.assertEqual((row["serial"], row["result"]), (str(top + 1), "PASS"))
                self.assertEqual(self.dump(board, "repaired-%d.bin" % top), self.programmed(top + 1))
        passed = [r["serial"] for r in self.records(log) if r["result"] == "PASS"]
        self.assertEqual(len(passed), len(set(passed)), "a number in two chips")
        # The station database keeps no such file.
        r = self.cli("produce", FIXTURE, "--chip", "AT89S52", "--port", board.path, "--serial",
                     self.SERIAL, "--store", "sqlite:" + os.path.join(self.tmp, "line.db"),
                     "--repair-serial-state")
        self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
        self.assertIn("--repair-serial-state mends the serial-number state beside a log",
                      r.stderr)

    def test_bouncing_signature_polls_never_program_a_chip_twice(self):
        """Without --serial, the socket's signature reads give FFFFFF at random
        (a bouncing contact) while each chip that passed is left in for a few
        polls: none is programmed again, every chip taken out holds the image,
        and the log has one unit for each."""
        seed = random.SystemRandom().randrange(1 << 32)
        print("\nbounce seed %d" % seed, file=sys.stderr, flush=True)
        data, _ = image(FIXTURE, self.TOP)
        board = self.board("--bounce", "60:%d" % seed)
        log = os.path.join(self.tmp, "units.csv")
        run = self.start(log, "--port", board.path, serial=False)
        wait_for(lambda: self.waiting(run, board) == 1, "the waiting message")
        still = "[%s] still the chip that passed as unit %d: take it out\n"
        chips = 3
        for chip in range(chips):
            self.control(board, "insert AT89S52")
            self.assertEqual(self.unit(run, log, chip + 1)["result"], "PASS")
            # Left in for a few polls, many of which find no chip; the first
            # until one has.
            polls = board.commands().count("23")
            wait_for(lambda: board.commands().count("23") >= polls + 8 and
                     (chip > 0 or still % (board.path, 1) in self.text(run.out)) or
                     len(self.records(log)) > chip + 1, "polls with the chip in")
            self.assertEqual(len(self.records(log)), chip + 1, "a chip programmed again")
            self.assertEqual(self.dump(board, "chip%d.bin" % chip), data, "chip %d" % chip)
            # Taken as gone once polls in a row find the socket empty.
            wait_for(lambda: self.waiting(run, board) == chip + 2, "the chip taken out")
        run.send_signal(signal.SIGINT)
        self.assertEqual(run.wait(timeout=30), 130, self.text(run.err))
        out = self.text(run.out)
        self.assertEqual(board.commands().count("10"), chips)  # one erase a chip
        self.assertEqual(out.count(": PASS"), chips)
        self.assertIn("%d units: %d passed, 0 failed" % (chips, chips), out)
        self.assertEqual(out.count(still % (board.path, 1)), 1)  # said once

    def test_files_a_running_production_keeps_are_not_replaced(self):
        board, other = self.board(), self.board()
        os.mkdir(os.path.join(self.tmp, "real"))
        log = os.path.join(self.tmp, "real", "units.csv")
        state = log + ".serial"
        link = os.path.join(self.tmp, "link.csv")
        os.symlink("real/units.csv", link)
        run = self.start(log, "--port", board.path)
        wait_for(lambda: self.waiting(run, board) == 1, "the waiting message")
        with open(log, "rb") as f:
            before = f.read()
        who = "of a running orvane-cli produce (PID %d); not replaced." % run.pid
        cases = [
            (log, "the log"),
            (link, "the log"),
            (os.path.join(self.tmp, "real", ".", "units.csv"), "the log"),
            (state, "the serial-number state"),  # not there yet, and kept all the same
            (log + ".lock", "the lock"),
        ]
        for out, what in cases:
            with self.subTest(out=out):
                r = self.cli("--port", other.path, "--chip", "AT89S52", "read", out)
                self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
                self.assertIn("%s is %s %s" % (out, what, who), r.stderr)
        self.assertEqual(other.commands(), [], "nothing may reach the board")
        with open(log, "rb") as f:
            self.assertEqual(f.read(), before)
        self.assertFalse(os.path.exists(state))

        # A second run on the same log, named another way, and a run whose
        # log would be the first one's serial-number state.
        for args, text in [(["--log", link], "%s is in use by another orvane-cli produce run "
                             "(PID %d)" % (link, run.pid)),
                           (["--log", state], "%s is the serial-number state of a running "
                            "orvane-cli produce (PID %d); give another --log" % (state, run.pid))]:
            r = self.cli("produce", FIXTURE, "--chip", "AT89S52", "--port", other.path,
                         "--serial", self.SERIAL, *args)
            self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
            self.assertIn(text, r.stderr)
        self.assertEqual(other.commands(), [])
        self.assertFalse(os.path.exists(state + ".serial"))
        run.send_signal(signal.SIGINT)
        self.assertEqual(run.wait(timeout=30), 130)
        self.assertFalse(os.path.exists(log + ".lock"))

    def test_every_file_a_running_production_keeps_is_refused_under_any_name(self):
        board, station_board = self.board(), self.board()
        other = self.socket_sim("--chip", "AT89S52")  # a read there would replace its output
        image = os.path.join(self.tmp, "blink.hex")
        shutil.copyfile(FIXTURE, image)
        job = os.path.join(self.tmp, "line.orvjob")
        log = os.path.join(self.tmp, "units.csv")
        self.ok("job", "create", job, image, "--chip", "AT89S52", "--serial", self.SERIAL,
                "--log", log)
        hard = os.path.join(self.tmp, "hard.csv")
        db = os.path.join(self.tmp, "station.db")
        self.ok("store", "init", "sqlite:" + db)
        with sqlite3.connect(db) as c:  # kept by the file: the journal lies beside it
            c.execute("PRAGMA journal_mode=WAL")
        run = super(Produce_Rig, self).start("produce", "--job", job, "--port", board.path)
        station = super(Produce_Rig, self).start("produce", FIXTURE, "--chip", "AT89S52",
                                                 "--store", "sqlite:" + db, "--port",
                                                 station_board.path)
        for proc, on in ((run, board), (station, station_board)):
            wait_for(lambda: self.waiting(proc, on) == 1 or proc.poll() is not None,
                     "the waiting message")
            self.assertIsNone(proc.poll(), self.text(proc.out) + self.text(proc.err))
        self.assertTrue(os.path.exists(db + "-wal"))
        os.link(log, hard)

        def by_name(what):
            return "is the %s of a running orvane-cli produce (PID %d)" % (what, run.pid)

        def marked(what, proc):
            return "is the %s of a running production (PID %d)" % (what, proc.pid)

        cases = [
            (log, by_name("log")),
            (log + ".serial", by_name("serial-number state")),
            (log + ".lock", by_name("lock")),
            (hard, marked("log", run)),
            (job, marked("job file", run)),
            (image, marked("image", run)),
            (db, marked("station database", station)),
            (db + "-wal", "belongs to the station database of a running production (PID %d)"
             % station.pid),
            (db + "-shm", "belongs to the station database of a running production (PID %d)"
             % station.pid),
        ]

        def contents():
            found = {}
            for path, _ in cases:
                if os.path.exists(path):
                    with open(path, "rb") as f:
                        found[path] = f.read()
            return found

        before = contents()
        for out, said in cases:
            with self.subTest(out=out):
                r = self.cli("--port", other.path, "--chip", "AT89S52", "read", out)
                self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
                self.assertIn("%s %s; not replaced." % (out, said), r.stderr)
        # A job made again over the running one's, and a second run on the
        # log under its other name.
        r = self.cli("job", "create", job, FIXTURE, "--chip", "AT89S52")
        self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
        self.assertIn("%s %s; not replaced." % (job, marked("job file", run)), r.stderr)
        r = self.cli("produce", FIXTURE, "--chip", "AT89S52", "--serial", self.SERIAL, "--log",
                     hard, "--port", other.path)
        self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
        self.assertIn("%s %s; give another --log" % (hard, marked("log", run)), r.stderr)
        self.assertEqual(other.commands(), [], "nothing may reach the board")
        self.assertEqual(contents(), before)
        self.assertFalse(os.path.exists(hard + ".serial") or os.path.exists(hard + ".lock"))

        for proc in (run, station):
            proc.send_signal(signal.SIGINT)
            self.assertEqual(proc.wait(timeout=30), 130, self.text(proc.err))
        # Their marks went with them.
        self.ok("job", "create", job, FIXTURE, "--chip", "AT89S52")

    def test_the_settings_file_is_not_replaced(self):
        board = self.board()
        settings = os.path.join(self.tmp, "settings.kov")
        with open(settings, "w") as f:
            f.write("[Setting]\n")
        os.link(settings, os.path.join(self.tmp, "hard.kov"))
        default = os.path.join(BIN, "config_atmel_51.kov")
        if not os.access(BIN, os.W_OK):
            default = os.path.join(self.tmp, "orvane", "config_atmel_51.kov")
        cases = [
            # (--config, the file read onto)
            (settings, settings),
            (settings, os.path.join(self.tmp, "hard.kov")),
            (None, default),  # the default settings file
        ]
        for config, out in cases:
            with self.subTest(config=config, out=out):
                existed = os.path.exists(out)
                r = subprocess.run([CLI, *(["--config", config] if config else []), "--port",
                                    board.path, "--chip", "AT89S52", "read", out],
                                   capture_output=True, text=True, timeout=60,
                                   stdin=subprocess.DEVNULL,
                                   env=dict(os.environ, XDG_CONFIG_HOME=self.tmp))
                self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
                self.assertIn("%s is this program's settings file; not replaced." % out, r.stderr)
                self.assertEqual(os.path.exists(out), existed)
        with open(settings) as f:
            self.assertEqual(f.read(), "[Setting]\n")
        self.assertEqual(board.commands(), [])

    def test_a_full_or_read_only_disk_is_said_as_the_system_says_it(self):
        board = self.board()
        # Read-only, with a log there already; full, with nothing there.
        read_only = self.small_disk()
        with open(os.path.join(read_only, "units.csv"), "w", newline="") as f:
            f.write(",".join(["time", "port", "unit", "serial", "signature", "crc32", "steps",
                              "result", "seconds", "fail_address", "status"]) + "\r\n")
        subprocess.run(["mount", "-o", "remount,ro", read_only], check=True)
        full = self.small_disk()
        self.fill(full)
        for folder, text in [(read_only, "Read-only file system"),
                             (full, "No space left on device")]:
            with self.subTest(text=text):
                log = os.path.join(folder, "units.csv")
                r = self.cli("produce", FIXTURE, "--chip", "AT89S52", "--port", board.path,
                             "--serial", self.SERIAL, "--log", log)
                self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
                self.assertIn("%s: its lock %s.lock can't be taken: %s" % (log, log, text),
                              r.stderr)
                self.assertNotIn("in use", r.stderr)
                self.assertEqual(sorted(os.listdir(folder)),
                                 ["filler"] if folder == full else ["units.csv"])
        self.assertEqual(board.commands(), [])

    def test_a_log_line_that_does_not_fit_is_cut_off_again(self):
        board = self.board()
        disk = self.small_disk()
        log = os.path.join(disk, "units.csv")
        # The log fills its page of the disk but for 40 bytes; the lock is
        # there already (a killed run's), so taking it needs no more room.
        header = ",".join(["time", "port", "unit", "serial", "signature", "crc32", "steps",
                           "result", "seconds", "fail_address", "status"]) + "\r\n"
        line = "2026-01-01T00:00:00+00:00,COM-1,1,,1E5206,0,erase,FAIL,0.00,,"
        before = header + line + "x" * (4096 - 40 - len(header) - len(line) - 2) + "\r\n"
        with open(log, "w", newline="") as f:
            f.write(before)
        with open(log + ".lock", "w") as f:
            f.write("1\norvane-cli produce\n")
        self.fill(disk)
        run = self.start(log, "--port", board.path, "--count", "1", serial=False)
        self.control(board, "insert AT89S52")
        self.assertEqual(run.wait(timeout=60), 4, self.text(run.err))
        self.assertIn("%s: the unit could not be logged: No space left on device; stopping" % log,
                      self.text(run.err))
        # No PASS for a unit no record lists, nor a count of it among the passed.
        out = self.text(run.out)
        self.assertIn("[%s] unit 2: programmed, NOT RECORDED: %s: the unit could not be logged: "
                      "No space left on device\n" % (board.path, log), out)
        self.assertNotIn("PASS", out)
        self.assertIn("0 units: 0 passed, 0 failed, 1 NOT RECORDED", out)
        with open(log, newline="") as f:
            self.assertEqual(f.read(), before)

class Produce_Kills(Produce_Rig):
    """produce killed again and again at random moments on two boards, each
    time started again with the chips left in the sockets: in the end every
    chip taken out and the log agree."""

    ROUNDS = 16

    def test_random_kills_leave_the_chips_and_the_log_agreeing(self):
        seed = int(os.environ.get("ORVANE_KILL_SEED") or random.SystemRandom().randrange(1 << 32))
        print("\nkill seed %d (ORVANE_KILL_SEED=%d runs these kills again)" % (seed, seed),
              file=sys.stderr, flush=True)
        rng = random.Random(seed)
        boards = [self.board(), self.board()]
        ports = ["--port", boards[0].path, "--port", boards[1].path]
        log = os.path.join(self.tmp, "units.csv")
        passes_at_insert = {}  # a socket with a chip: the passes its port had logged then
        chips = []  # the flash of every chip taken out

        def passes(board):
            return sum(1 for r in self.records(log)
                       if r["port"] == board.path and r["result"] == "PASS")

        def tend(insert):
            """As a person at the line: a chip whose unit passed comes out
            (sooner or later), a fresh one goes into an empty socket."""
            for s in boards:
                if s.path in passes_at_insert:
                    if passes(s) > passes_at_insert[s.path] and rng.random() < 0.2:
                        chips.append(self.dump(s, "chip%d.bin" % len(chips)))
                        del passes_at_insert[s.path]
                elif insert:
                    passes_at_insert[s.path] = passes(s)
                    self.control(s, "insert AT89S52")

        for _ in range(self.ROUNDS):
            run = self.start(log, *ports)
            end = time.monotonic() + rng.uniform(0.1, 3.0)
            while time.monotonic() < end:
                tend(insert=True)
                time.sleep(rng.uniform(0, 0.05))
            run.send_signal(signal.SIGKILL)
            run.wait(timeout=10)

        # A last run finishes what the sockets hold; then both are empty.
        run = self.start(log, *ports)
        try:
            wait_for(lambda: tend(insert=False) or not passes_at_insert, "the last chips to pass")
        except AssertionError:
            # What the run did instead, for whoever reads the failure.
            run.send_signal(signal.SIGINT)
            run.wait(timeout=30)
            self.fail("the last chips did not pass (sockets %s); the log: %s; produce said: %s"
                      % (sorted(passes_at_insert), self.records(log), self.text(run.err)))
        run.send_signal(signal.SIGINT)
        self.assertEqual(run.wait(timeout=30), 130, self.text(run.err))

        rows = self.records(log)
        self.assertEqual([int(r["unit"]) for r in rows], list(range(1, len(rows) + 1)))
        passed = {}
        for r in rows:
            if r["result"] == "PASS":
                self.assertNotIn(r["serial"], passed, "a number passed twice")
                passed[r["serial"]] = r
        in_chips = [str(int.from_bytes(flash[0x1FF0:0x1FF4], "big")) for flash in chips]
        # Every chip holds the image with a number the log has as passed, no
        # number is in two chips, and every number that passed is in a chip.
        self.assertEqual(sorted(in_chips), sorted(passed))
        _, end = image(FIXTURE, self.TOP)
        for number, flash in zip(in_chips, chips):
            self.assertEqual(flash, self.programmed(int(number)), number)
            self.assertEqual(crc_over(flash, end), passed[number]["crc32"])
        self.assertGreater(len(chips), 2)


if __name__ == "__main__":
    cli_rig.main()
