#!/usr/bin/python3
"""orvane-cli against the board simulator:
a port another program holds, paths that are no serial device, a line that
still holds a reply of a run that was killed, and the signals that end a run.

Run one group:  /usr/bin/python3 cli_ports_test.py Ports
The shared parts are in cli_rig.py.
"""

import os
import re
import signal
import subprocess

import cli_rig
from cli_rig import CLI, FIXTURE, SELECT, Cli_Case, wait_for


class Port_Case(Cli_Case):
    def board(self, *args):
        return self.socket_sim(*args)

    def produce(self, board, log, *args):
        return self.start("produce", FIXTURE, "--chip", "AT89S52", "--port", board.path,
                          "--log", log, *args)


class Ports(Port_Case):
    """A port in use is refused by every name it goes by, and says who holds
    it; nothing of the refused run reaches the board, and the job that holds
    it goes on as if nothing happened."""

    def test_a_port_in_use_by_any_name(self):
        board = self.board("--chip", "none")
        log = os.path.join(self.tmp, "units.csv")
        holder = self.produce(board, log)
        wait_for(lambda: "waiting for an AT89S52" in self.text(holder.out), "the waiting message")
        link = os.path.join(self.tmp, "programmer")
        os.symlink(board.path, link)
        doubled = "/" + board.path                                   # //dev/pts/N
        dotted = board.path.replace("/dev/", "/dev/../dev/", 1)      # /dev/../dev/pts/N
        held = re.escape("in use by another program (PID %d, orvane-cli)" % holder.pid)
        # Every slot mapped: auto asks none of the machine's own ports.
        slots = ["--com", "1=" + doubled]
        for n in range(2, 9):
            slots += ["--com", "%d=%s" % (n, os.path.join(self.tmp, "tty%d" % n))]
        other_log = os.path.join(self.tmp, "other.csv")

        def com(slot, name):
            return r"COM-%s \(%s\) is %s\.\n" % (slot, re.escape(name), held)

        cases = [
            # (arguments, what standard error says, in full)
            (["--port", link, "detect"], com(r"\d", link)),
            (["--port", doubled, "erase"], com(r"\d", doubled)),
            (["--port", dotted, "program", FIXTURE], com(r"\d", dotted)),
            (["--port", board.path, "identify"], com(r"\d", board.path)),
            (["--com", "3=" + link, "--port", "3", "blank"], com("3", link)),
            ([*slots, "--probe-all", "--port", "auto", "identify"],
             r"no programmer board answers on any free COM slot; COM-1 \(%s\) is %s\n"
             % (re.escape(doubled), held)),
            (["--port", link, "produce", FIXTURE, "--log", other_log],
             r"%s is %s\n" % (re.escape(link), held)),
        ]
        for args, text in cases:
            with self.subTest(args=args):
                r = self.cli("--chip", "AT89S52", *args)
                self.assertEqual(r.returncode, 3, r.stdout + r.stderr)
                self.assertRegex(r.stderr, "^orvane-cli: " + text + "$")
        r = self.ok(*slots, "--probe-all", "ports")
        self.assertRegex(r.stdout, r"COM-1\s+%s\s+%s\n" % (re.escape(doubled), held))
        r = self.cli("--json", "--chip", "AT89S52", "--port", link, "detect")
        result = [line for line in r.stdout.splitlines() if '"result"' in line]
        self.assertRegex(result[0], r'"error":"COM-\d \(%s\) is %s"' % (re.escape(link), held))

        # Nothing of theirs reached the board: the one "90" is the holder's,
        # all else its socket checks.
        sent = board.commands()
        self.assertEqual(sent.count("90"), 1)
        self.assertLessEqual({c for c in sent[1:] if not SELECT.match(c)}, {"03", "23", "07", "04"})
        # The holder never noticed: the chip put in now is programmed.
        self.control(board, "insert AT89S52")
        wait_for(lambda: len(self.records(log)) == 1, "the unit")
        self.assertEqual(self.records(log)[0]["result"], "PASS", self.text(holder.err))
        holder.send_signal(signal.SIGTERM)
        self.assertEqual(holder.wait(timeout=60), 143, self.text(holder.err))
        # With it gone, the port is free under any of its names.
        self.ok("--port", doubled, "identify")
        self.ok("--port", link, "identify")

    def test_what_is_no_serial_device(self):
        plain = os.path.join(self.tmp, "plain.txt")
        with open(plain, "w", newline="") as f:
            f.write("90\r")
        log = os.path.join(self.tmp, "units.csv")
        for path in ["/dev/null", plain, self.tmp]:
            for args, text in [
                    (["identify"], r"COM-\d \(%s\) is not a serial device\.\n"),
                    (["produce", FIXTURE, "--log", log], r"%s is not a serial device\n")]:
                with self.subTest(path=path, command=args[0]):
                    r = self.cli("--chip", "AT89S52", "--port", path, *args)
                    self.assertEqual(r.returncode, 3, r.stdout + r.stderr)
                    self.assertRegex(r.stderr, "^orvane-cli: " + text % re.escape(path) + "$")
        with open(plain, newline="") as f:
            self.assertEqual(f.read(), "90\r", "nothing is written to it")


class Stale_Line(Port_Case):
    """What the line holds when a port opens (the late reply of a run that was
    killed, a line the board never ended) is thrown away, for every command:
    the first command's answer is its own."""

    def test_the_first_answer_is_the_boards_own(self):
        log = os.path.join(self.tmp, "units.csv")
        cases = [
            # (what the line holds, simulator options, arguments, exit code, commands)
            ("Ok\\r", [], ["identify"], 0, ["90", "90", "91"]),
            ("Ok", [], ["identify"], 0, ["90", "90", "91"]),
            ("Ok\\r1E5206\\r", [], ["detect"], 0, None),
            # A stale identity is no board.
            ("KOV-ISP V2\\r", ["--silent"], ["identify"], 3, ["90"]),
            ("Ok\\r", [], ["produce", FIXTURE, "--count", "1", "--log", log], 0, None),
        ]
        for held, options, args, code, commands in cases:
            with self.subTest(held=held, command=args[0]):
                board = self.board(*options)
                self.control(board, "send " + held)
                r = self.cli("--chip", "AT89S52", "--port", board.path, *args)
                self.assertEqual(r.returncode, code, r.stdout + r.stderr)
                if code == 0:
                    self.assertNotIn("no programmer board answers", r.stderr)
                else:
                    self.assertIn("no programmer board answers", r.stderr)
                if commands is not None:
                    self.assertEqual(board.commands(), commands)


class Late_Replies(Port_Case):
    """A board whose replies a USB adapter's latency timer holds (16 ms as
    FTDI adapters come) is said once on standard error, with what it costs and
    what to do; one whose adapter hands them over at once is not."""

    def test_a_latency_timer_is_said_once(self):
        for latency, said in [(16, True), (1, False)]:
            with self.subTest(latency=latency):
                board = self.board("--chip", "AT89S2051", "--baud", "38400",
                                   "--reply-latency-ms", str(latency))
                r = self.cli("--chip", "AT89S2051", "--port", board.path, "program", FIXTURE)
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                notices = re.findall(r"^orvane-cli: warning: COM-\d \(%s\): the board's "
                                     r"replies come (\d+) ms later than the wire needs.*$"
                                     % re.escape(board.path), r.stderr, re.M)
                if said:
                    self.assertEqual(len(notices), 1, r.stderr)
                    self.assertIn(int(notices[0]), range(12, 20), r.stderr)
                    self.assertIn("latency timer to 1 ms", r.stderr)
                else:
                    self.assertEqual(notices, [], r.stderr)
                    self.assertNotIn("latency timer", r.stderr)


class Signals(Port_Case):
    """SIGTERM, SIGHUP and SIGQUIT end a run as Ctrl-C does: the exchange that
    runs ends, the board gets its "04", production logs the unit STOPPED and
    hands its number back; the exit code is 128 + the signal's number."""

    SIGNALS = [(signal.SIGTERM, 143, "SIGTERM"), (signal.SIGHUP, 129, "SIGHUP"),
               (signal.SIGQUIT, 131, "SIGQUIT")]

    def big_image(self):
        # 8 KB: the program step takes seconds on a board that writes slowly.
        return self.hex_file("big.hex", bytes((i * 7 + 1) & 0xFF for i in range(0x2000)))

    def test_a_single_command(self):
        image = self.big_image()
        for sig, code, name in self.SIGNALS + [(signal.SIGINT, 130, "Ctrl-C")]:
            with self.subTest(signal=name):
                board = self.sim("--write-delay-us", "3000")
                run = self.start("--chip", "AT89S52", "--port", board.path, "program", image)
                wait_for(lambda: any(c.startswith("11") for c in board.commands()), "programming")
                run.send_signal(sig)
                self.assertEqual(run.wait(timeout=60), code, self.text(run.err))
                sent = board.commands()
                writes = [c for c in sent if c.startswith("11")]
                self.assertLess(len(writes), 0x2000 // 8, "the program step was stopped")
                # The write that ran was answered; then the end command.
                self.assertTrue(sent[-2].startswith("11"), sent[-3:])
                self.assertEqual(sent[-1], "04")
                self.assertIn("Operation stopped.", self.text(run.out))
                self.assertIn("orvane-cli: interrupted%s\n" % ("" if sig == signal.SIGINT
                                                               else " by " + name),
                              self.text(run.err))

    def test_produce(self):
        for sig, code, name in self.SIGNALS:
            with self.subTest(signal=name):
                board = self.board("--chip", "none", "--write-delay-us", "3000")
                log = os.path.join(self.tmp, "units-%s.csv" % name)
                run = self.produce(board, log, "--serial", "0x1FF0:4:1000")
                self.control(board, "insert AT89S52")
                wait_for(lambda: any(c.startswith("11") for c in board.commands()), "programming")
                run.send_signal(sig)
                self.assertEqual(run.wait(timeout=60), code, self.text(run.err))
                self.assertEqual(board.commands()[-2:], ["07", "04"])
                [row] = self.records(log)
                self.assertEqual((row["result"], row["serial"], row["status"]),
                                 ("STOPPED", "1000", "stopped by %s after the program step" % name))
                # The chip holds the image with its number: spent, not handed back.
                with open(log + ".serial") as f:
                    self.assertIn("next 1001\n", f.read())
                self.assertFalse(os.path.exists(log + ".lock"), "the log's lock is left")
                self.assertIn("1 units: 0 passed, 0 failed, 1 stopped", self.text(run.out))

    def test_a_gang(self):
        image = self.big_image()
        boards = [self.sim("--write-delay-us", "3000") for _ in range(2)]
        run = self.start("--chip", "AT89S52", "--port", boards[0].path, "--port", boards[1].path,
                         "program", image)
        for board in boards:
            wait_for(lambda: any(c.startswith("11") for c in board.commands()), "programming")
        run.send_signal(signal.SIGTERM)
        self.assertEqual(run.wait(timeout=60), 143, self.text(run.err))
        for board in boards:
            sent = board.commands()
            self.assertLess(len([c for c in sent if c.startswith("11")]), 0x2000 // 8)
            self.assertEqual(sent[-1], "04")
        self.assertIn("program failed on 2 of 2 boards", self.text(run.err))

    def test_a_closed_output(self):
        """Standard output into a pipe whose reader has gone (| head -c1): the
        run stops as after SIGTERM, every board gets its "04", and the exit
        code is 141 (128 + SIGPIPE) with a line on standard error, never a
        death by SIGPIPE between two exchanges."""
        image = self.big_image()
        log = os.path.join(self.tmp, "units.csv")
        cases = [
            # (name, boards, arguments): --json writes a line at every percent
            # of a transfer, so a single program meets the closed pipe in it.
            ("program", 1, ["--json", "program", image]),
            ("gang", 2, ["program", image]),
            ("produce", 1, ["produce", image, "--log", log]),
        ]
        for name, count, args in cases:
            with self.subTest(command=name):
                boards = [self.sim("--write-delay-us", "3000") for _ in range(count)]
                ports = [a for board in boards for a in ("--port", board.path)]
                err_path = os.path.join(self.tmp, "err-%s.txt" % name)
                with open(err_path, "w") as err:
                    run = subprocess.Popen([CLI, "--config", self.config, "--chip", "AT89S52",
                                            *ports, *args], stdout=subprocess.PIPE,
                                           stderr=err, stdin=subprocess.DEVNULL,
                                           env=dict(os.environ, XDG_CONFIG_HOME=self.tmp))
                    head = subprocess.Popen(["head", "-c1"], stdin=run.stdout,
                                            stdout=subprocess.DEVNULL)
                    run.stdout.close()  # head alone reads it
                    code = run.wait(timeout=60)
                    head.wait(timeout=10)
                with open(err_path) as f:
                    said = f.read()
                self.assertEqual(code, 141, said)
                self.assertTrue(said.endswith("orvane-cli: stopped: standard output was closed\n"),
                                said)
                for board in boards:
                    wait_for(lambda: board.commands()[-1:] == ["04"], "the end command")
                if name == "program":
                    writes = [c for c in boards[0].commands() if c.startswith("11")]
                    self.assertLess(len(writes), 0x2000 // 8, "the program step was stopped")
        self.assertFalse(os.path.exists(log + ".lock"), "the log's lock is left")


if __name__ == "__main__":
    cli_rig.main()
