#!/usr/bin/python3
"""orvane-cli against the board simulator:
several boards at once, the board found on its own, and the settings file.

Run one group:  /usr/bin/python3 cli_boards_test.py Gang
The shared parts are in cli_rig.py.
"""

import json
import os
import re
import subprocess

import cli_rig
from cli_rig import FIXTURE, Cli_Case, crc, image


class Gang(Cli_Case):
    """--port several times: every board at once, one result line per port."""

    def test_three_boards_one_faulty(self):
        good1 = self.sim("--chip", "AT89S52")
        empty = self.sim("--chip", "none")
        good2 = self.sim("--chip", "AT89S52")
        data, code_end = image(FIXTURE, 0x1FFF)
        data = data[:code_end + 1]
        args = ["--chip", "AT89S52", "--port", good1.path, "--port", empty.path,
                "--port", good2.path, "auto", FIXTURE]
        r = self.cli(*args)
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        lines = {}
        for line in (r.stdout + r.stderr).splitlines():
            for s in (good1, empty, good2):
                if re.search(re.escape(s.path) + r"\s+(OK|FAIL)", line):
                    lines[s.path] = line
        self.assertEqual(len(lines), 3, r.stdout + r.stderr)
        for s in (good1, good2):
            self.assertRegex(lines[s.path], r"\sOK\s+[0-9.]+ s\s+%s over 0000-%04X"
                             % (crc(data), code_end))
        # The empty socket is found before anything is written to it.
        self.assertRegex(lines[empty.path],
                         r"FAIL 1 .*no AT89S52 in the socket \(signature FFFFFF\)")
        self.assertNotIn("10", empty.commands())
        # Each board got the whole run for itself: the check, then four steps.
        for s in (good1, good2):
            self.assertEqual(s.commands()[0], "90")
            self.assertEqual(s.commands().count("04"), 5)
        self.assertEqual(empty.commands().count("04"), 1)

        r = self.cli("--json", *args)
        self.assertEqual(r.returncode, 1)
        events = [json.loads(line) for line in r.stdout.splitlines()]
        per_port = {e["port"]: e for e in events if e["event"] == "port_result"}
        self.assertEqual(set(per_port), {good1.path, empty.path, good2.path})
        self.assertEqual([per_port[s.path]["exit"] for s in (good1, empty, good2)], [0, 1, 0])
        self.assertEqual(per_port[good1.path]["crc32"], crc(data))
        self.assertEqual(events[-1]["event"], "result")
        self.assertEqual(events[-1]["exit"], 1)
        # Status events of the boards carry their port.
        self.assertTrue(any(e["event"] == "status" and e["port"] == empty.path for e in events))

    def test_written_not_verified_is_not_ok(self):
        # program --no-verify on two boards: exit 0, and each port's row says
        # WRITTEN, not OK, as nothing was read back.
        a, b = self.sim(), self.sim()
        r = self.cli("--chip", "AT89S52", "--port", a.path, "--port", b.path, "program",
                     FIXTURE, "--no-verify")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        for s in (a, b):
            self.assertRegex(r.stdout, re.escape(s.path) + r"\s+WRITTEN\s+[0-9.]+ s\s+-\s+"
                             r"Written, not verified\.")
        r = self.cli("--json", "--chip", "AT89S52", "--port", a.path, "--port", b.path,
                     "program", FIXTURE, "--no-verify")
        rows = [json.loads(line) for line in r.stdout.splitlines()]
        rows = [e for e in rows if e["event"] == "port_result"]
        self.assertEqual([e["verified"] for e in rows], [False, False])

    def test_highest_code_wins(self):
        good = self.sim()
        wrong = self.sim("--identity", "nobody")
        r = self.cli("--port", good.path, "--port", wrong.path, "identify")
        self.assertEqual(r.returncode, 3)


class Auto_Port(Cli_Case):
    """--port auto --probe-all asks every slot with "90" and takes the board (without
    --probe-all only USB serial adapters are asked: cli_usb_test.py)."""

    def test_finds_the_board(self):
        wrong = self.sim("--identity", "SOMETHING ELSE")
        board = self.sim()
        maps = ["--com", "1=" + wrong.path, "--com", "2=/dev/null", "--com", "3=" + board.path]
        for n in range(4, 9):
            maps += ["--com", "%d=%s" % (n, os.path.join(self.tmp, "tty%d" % n))]
        r = self.ok(*maps, "--probe-all", "--port", "auto", "identify")
        self.assertIn("Board found on COM-3 (%s)" % board.path, r.stdout)
        self.assertIn("Firmware Version : V2.1.0 (simulated)", r.stdout)
        self.assertEqual(wrong.commands(), ["90"])
        self.assertEqual(board.commands(), ["90", "90", "91"])

        r = self.ok(*maps, "--probe-all", "ports")
        self.assertRegex(r.stdout, r"COM-1\s+%s\s+answers \"SOMETHING ELSE\"" % re.escape(wrong.path))
        self.assertRegex(r.stdout, r"COM-3\s+%s\s+board: KOV-ISP V2" % re.escape(board.path))

        # With the board's slot mapped elsewhere, nothing answers: exit 3.
        maps[5] = "3=/dev/null"
        r = self.cli(*maps, "--probe-all", "--port", "auto", "identify")
        self.assertEqual(r.returncode, 3)
        self.assertIn("no programmer board answers on any COM slot", r.stderr)


class Settings(Cli_Case):
    """The settings file gives the port and the chip; it is never written."""

    def test_defaults_from_settings(self):
        board = self.sim("--chip", "AT89S8253")
        lines = ["ATMEL MCS-51 PROGRAMMER CONFIGURATION FILE", "COM PORT =  4", "DEVICE =  8",
                 "AUTO-RELOAD FILE = 1"] + ["X =  0"] * 10 + [""]
        text = "".join(line + "\r\n" for line in lines)
        with open(self.config, "w", newline="") as f:
            f.write(text)
        r = self.ok("--com", "4=" + board.path, "detect")
        self.assertIn("Device ID = 1E73", r.stdout)
        with open(self.config, newline="") as f:
            self.assertEqual(f.read(), text)
        # Options win over the file.
        r = self.cli("--com", "4=" + board.path, "--chip", "AT89S52", "detect")
        self.assertEqual(r.returncode, 1)

    def test_lines_out_of_range_are_said_once(self):
        boards = [self.sim("--chip", "AT89S52") for _ in range(2)]
        lines = ["ATMEL MCS-51 PROGRAMMER CONFIGURATION FILE", "COM PORT = 12", "DEVICE = 99",
                 "AUTO-RELOAD FILE = 1"] + ["X =  0"] * 10 + [""]
        with open(self.config, "w", newline="") as f:
            f.write("".join(line + "\r\n" for line in lines))
        said = ["warning: settings file " + self.config +
                ": line 2: COM PORT = 12 is not a COM slot (1 to 8, or 0 for none); ignored",
                "warning: settings file " + self.config +
                ": line 3: DEVICE = 99 is not a chip of the list (0 to "]
        # One board, then two (each port's child reads the same file): each
        # line is said once, and the run goes on without the defaults.
        for ports in ([boards[0]], boards):
            with self.subTest(boards=len(ports)):
                args = [a for b in ports for a in ("--port", b.path)]
                r = self.ok(*args, "--chip", "AT89S52", "detect")
                for text in said:
                    self.assertEqual(r.stderr.count(text), 1, r.stderr)
        # Without --chip the file gives none: the chip is asked for.
        r = self.cli("--port", boards[0].path, "erase")
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertIn("no chip given", r.stderr)

    def test_a_named_settings_file_must_be_there(self):
        board = self.sim("--chip", "AT89S52")
        missing = os.path.join(self.tmp, "typo.kov")
        r = subprocess.run([cli_rig.CLI, "--config", missing, "--port", board.path, "--chip",
                            "AT89S52", "erase"], capture_output=True, text=True, timeout=60,
                           stdin=subprocess.DEVNULL)
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertIn("settings file " + missing + ": no such file", r.stderr)
        self.assertEqual(board.commands(), [])


if __name__ == "__main__":
    cli_rig.main()
