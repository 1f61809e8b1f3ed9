#!/usr/bin/python3
"""orvane-cli against the board simulator on pseudo-terminals.

Run one group:  /usr/bin/python3 cli_test.py Commands
The programs come from $ORVANE_BIN, the sdcc fixture from $ORVANE_FIXTURE.
"""

import csv
import json
import os
import signal
import stat
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

import intelhex

BIN = os.environ.get("ORVANE_BIN", "")
CLI = os.path.join(BIN, "orvane-cli")
SIM = os.path.join(BIN, "orvane-board-sim")
FIXTURE = os.environ.get("ORVANE_FIXTURE", "")
IDENTITY = "KOV-ISP V2"
SELECT = re.compile(r"^0101[0-9A-F]{2}000000$")


class Sim:
    """One simulated board; its trace is read back one command line at a time."""

    def __init__(self, tmp, *args):
        fd, self.trace_path = tempfile.mkstemp(suffix=".trace", dir=tmp)
        os.close(fd)
        self.proc = subprocess.Popen([SIM, "--trace", self.trace_path, *args],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     text=True)
        self.path = self.proc.stdout.readline().strip()
        assert self.path.startswith("/"), "the simulator gave no device path"
        self.seen = 0

    def lines(self):
        if not os.path.exists(self.trace_path):
            return []
        with open(self.trace_path) as f:
            return f.read().splitlines()

    def commands(self):
        return [line[2:] for line in self.lines() if line.startswith("> ")]

    def new_lines(self):
        """The trace lines written since the last call: anything on the wire."""
        all_lines = self.lines()
        fresh = all_lines[getattr(self, "lines_seen", 0):]
        self.lines_seen = len(all_lines)
        return fresh

    def new_commands(self):
        """The commands sent since the last call."""
        all_commands = self.commands()
        fresh = all_commands[self.seen:]
        self.seen = len(all_commands)
        return fresh

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)
        self.proc.stdout.close()


def image(path, top):
    h = intelhex.IntelHex(path)
    h.padding = 0xFF
    return bytes(h.tobinarray(start=0, end=top)), h.maxaddr()


def crc(data):
    return "%08X" % zlib.crc32(data)


class Cli_Case(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="orvane-cli-test-")
        self.sims = []
        # An empty settings file, so no defaults leak in from the machine.
        self.config = os.path.join(self.tmp, "none.kov")

    def tearDown(self):
        for s in self.sims:
            s.stop()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def sim(self, *args):
        s = Sim(self.tmp, *args)
        self.sims.append(s)
        return s

    def cli(self, *args, timeout=120):
        # The COM slots remembered by these runs stay in the test's own folder.
        env = dict(os.environ, XDG_CONFIG_HOME=self.tmp)
        r = subprocess.run([CLI, "--config", self.config, *args], capture_output=True,
                           text=True, timeout=timeout, stdin=subprocess.DEVNULL, env=env)
        return r

    def ok(self, *args):
        r = self.cli(*args)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        return r

    def hex_file(self, name, data, base=0):
        h = intelhex.IntelHex()
        for i, b in enumerate(data):
            h[base + i] = b
        path = os.path.join(self.tmp, name)
        h.write_hex_file(path)
        return path


class Commands(Cli_Case):
    """Each command against one simulated AT89S52, with its output and the
    exact wire traffic the window sends for the same operation."""

    def test_session(self):
        board = self.sim("--chip", "AT89S52")
        port = ["--port", board.path, "--chip", "AT89S52"]
        top = 0x1FFF
        data, code_end = image(FIXTURE, top)

        r = self.ok(*port, "identify")
        self.assertEqual(r.stdout.splitlines(), [
            "Connect Ready.", "Identity: KOV-ISP V2", "Firmware Version : V2.1.0 (simulated)"])
        self.assertEqual(board.new_commands(), ["90", "90", "91"])

        r = self.ok(*port, "detect")
        self.assertEqual(r.stdout.splitlines(), ["Connect Ready.", "Device ID = 1E5206"])
        sent = board.new_commands()
        self.assertRegex(sent[1], SELECT)
        select = sent[1]
        self.assertEqual(sent, ["90", select, "03", "23", "07", "04"])

        # Every command on a chip first checks its signature with the
        # traffic of detect.
        check = ["90", select, "03", "23", "07", "04"]

        r = self.ok(*port, "erase")
        self.assertEqual(r.stdout.splitlines(), ["Connect Ready.", "Device ID = 1E5206",
                                                 "Erase Device .....", "Erase Device Complete."])
        self.assertEqual(board.new_commands(), check + [select, "03", "10", "07", "04"])

        r = self.ok(*port, "blank")
        self.assertEqual(r.stdout.splitlines(), ["Connect Ready.", "Device ID = 1E5206",
                                                 "Blank checking .....", "Blank Chip."])
        self.assertEqual(board.new_commands(),
                         check + [select, "03", "160000"] + ["28"] * 1024 + ["07", "04"])

        # program: the window's sequence, one "11" per 8 bytes up to the file's
        # end. Nothing was read back, so no CRC-32 is claimed for the chip.
        r = self.ok(*port, "program", FIXTURE)
        lines = r.stdout.splitlines()
        self.assertEqual(lines, ["Connect Ready.", "Device ID = 1E5206", "Program Chip ...",
                                 "Program Chip Complete"])
        groups = ["11" + data[a:a + 8].hex().upper() for a in range(0, code_end + 1, 8)]
        sent = board.new_commands()
        self.assertEqual(sent[:9], check + [select, "03", "160000"])
        self.assertEqual([s.upper() for s in sent[9:-2]], groups)
        self.assertEqual(sent[-2:], ["07", "04"])

        # verify: a pass gives the image's CRC-32, labelled with what the chip
        # was compared over.
        r = self.ok(*port, "verify", FIXTURE)
        self.assertIn("Verify Complete.", r.stdout)
        self.assertIn("Image CRC-32: %s  Sum: %04X  (0000-1FFF of the image; the chip matched "
                      "it over 0000-%04X)" % (crc(data), sum(data) & 0xFFFF, code_end | 7),
                      r.stdout)
        self.assertEqual(board.new_commands(),
                         check + [select, "03", "160000"] + ["22"] * (code_end // 8 + 1) +
                         ["07", "04"])

        # read: the whole chip, the lock byte, then the file; the CRC-32 is of
        # what was read, which is the programmed image.
        out = os.path.join(self.tmp, "read.hex")
        r = self.ok(*port, "read", out)
        self.assertIn("Reading Complete.", r.stdout)
        self.assertIn("Read CRC-32: %s" % crc(data), r.stdout)
        self.assertIn("as read from the chip", r.stdout)
        self.assertEqual(image(out, top)[0], data)
        self.assertEqual(board.new_commands(),
                         check + [select, "03", "160000"] + ["22"] * 1024 + ["24", "07", "04"])

        r = self.ok("--chip", "AT89S52", "checksum", FIXTURE)
        self.assertIn("CRC-32: %s  Sum: %04X" % (crc(data), sum(data) & 0xFFFF), r.stdout)
        self.assertEqual(board.new_commands(), [])

        # lock 2: the rules set Lock Bit1 too, so "1403"; read back, "07".
        r = self.ok(*port, "lock", "2")
        self.assertEqual(r.stdout.splitlines(), ["Connect Ready.", "Device ID = 1E5206",
                                                 "Lock bit process ......", "Lock bit Complete."])
        self.assertEqual(board.new_commands(), check + [select, "03", "1403", "24", "07", "04"])

        r = self.ok(*port, "read-lock")
        self.assertIn("Read Lock Bit Complete.", r.stdout)
        self.assertIn("Lock Bit1 = 1  Lock Bit2 = 1  Lock Bit3 = 0", r.stdout)
        self.assertEqual(board.new_commands(), check + [select, "03", "24", "04"])

        # -F leaves the check out.
        self.ok(*port, "-F", "erase")
        self.assertEqual(board.new_commands(), ["90", select, "03", "10", "07", "04"])

    def test_auto_run(self):
        board = self.sim("--chip", "AT89S51")
        data, code_end = image(FIXTURE, 0x0FFF)
        r = self.ok("--port", board.path, "--chip", "AT89S51", "auto", FIXTURE,
                    "--steps", "detect,erase,blank,program,verify", "--lock", "1")
        self.assertEqual(r.stdout.splitlines()[:-1], [
            "Connect Ready.", "Device ID = 1E5106", "Erase Device .....",
            "Erase Device Complete.", "Blank checking .....", "Blank Chip.",
            "Program Chip ...", "Program Chip Complete", "Verify ...", "Verify Complete.",
            "Lock bit process ......", "Lock bit Complete."])
        self.assertIn("CRC-32: %s" % crc(data), r.stdout.splitlines()[-1])
        sent = board.new_commands()
        # Every step opens with the select code and "03" and closes with "04".
        self.assertEqual(sent.count("03"), 6)
        self.assertEqual(sent.count("04"), 6)
        self.assertEqual(sent[-4:], ["1401", "24", "07", "04"])

        # A failed blank check stops the run before programming.
        r = self.cli("--port", board.path, "--chip", "AT89S51", "auto", FIXTURE,
                     "--steps", "blank,program")
        self.assertEqual(r.returncode, 1)
        self.assertIn("Not Blank Chip!!!.", r.stdout)
        self.assertNotIn("Program Chip", r.stdout)

    def test_chips_and_verbose(self):
        r = self.ok("chips")
        names = [line.split()[0] for line in r.stdout.splitlines()[1:]]
        self.assertEqual(names, ["AT89S2051", "AT89S4051", "AT89LP2052", "AT89LP4052",
                                 "AT89S51", "AT89S52", "AT89S53", "AT89S8252", "AT89S8253"])
        board = self.sim()
        r = self.ok("-v", "--port", board.path, "identify")
        self.assertIn("-> 90\n<- KOV-ISP V2\n", r.stderr)
        self.assertIn("-> 91\n<- V2.1.0 (simulated)\n", r.stderr)
        # What the driver said to the low-latency request: a pseudo-terminal has no such mode.
        self.assertIn("(%s): no low-latency mode on this device\n" % board.path, r.stderr)

    def test_simulate(self):
        r = self.ok("--simulate=AT89S8252", "--chip", "AT89S8252", "detect")
        self.assertIn("Device ID = 1E72", r.stdout)


class Exit_Codes(Cli_Case):
    """Exit codes as a table. Bad input is refused before the port is opened."""

    def test_table(self):
        board = self.sim("--chip", "AT89S52")
        wrong = self.sim("--identity", "KOV-ISP V3")
        data, _ = image(FIXTURE, 0x1FFF)
        good = self.hex_file("good.hex", data[:0x200])
        changed = bytearray(data[:0x200])
        changed[0x13] ^= 0xFF
        changed[0x15] ^= 0xFF
        mismatching = self.hex_file("mismatch.hex", bytes(changed))
        corrupt = os.path.join(self.tmp, "corrupt.hex")
        with open(good) as f:
            text = f.read().splitlines()
        text[2] = text[2][:-2] + ("00" if text[2][-2:] != "00" else "01")  # bad checksum
        with open(corrupt, "w") as f:
            f.write("\n".join(text) + "\n")
        too_big = self.hex_file("big.hex", b"\x01\x02", base=0x1000)
        port = ["--port", board.path, "--chip", "AT89S52"]

        # Program the chip first, so the verify below compares real data.
        self.ok(*port, "program", good)
        board.new_commands()

        cases = [
            # (arguments, exit code, text expected on stderr, board reached)
            ([*port, "frobnicate"], 2, "unknown command", False),
            (["--port", board.path, "--chip", "AT89X99", "detect"], 2, "unknown chip", False),
            ([*port, "program", os.path.join(self.tmp, "missing.hex")], 2, "no such file", False),
            ([*port, "program", corrupt], 2, "Line 3", False),
            (["--port", board.path, "--chip", "AT89S2051", "program", too_big], 2,
             "past the top", False),
            ([*port, "lock", "4"], 2, "1, 2 or 3", False),
            ([*port, "read", os.path.join(self.tmp, "no", "such", "dir.hex")], 2,
             "does not exist", False),
            ([*port, "auto", good, "--steps", "erase,flash"], 2, "unknown step", False),
            (["--port", "9", "--chip", "AT89S52", "detect"], 2, "slot", False),
            (["--chip", "AT89S52", "detect"], 3, "no port", False),
            (["--port", os.path.join(self.tmp, "ttyNONE"), "--chip", "AT89S52", "detect"], 3,
             "no such device", False),
            (["--port", wrong.path, "--chip", "AT89S52", "detect"], 3,
             "no programmer board answers", False),
            ([*port, "verify", mismatching], 1,
             "first mismatch at 0x0013: expected %02X, read %02X; 2 bytes differ"
             % (changed[0x13], data[0x13]), True),
            ([*port, "blank"], 1, "Not Blank Chip!!!.", True),
            (["--port", board.path, "--chip", "AT89S51", "detect"], 1,
             "Not Correct Device. [1E5206]", True),
            ([*port, "verify", good], 0, "", True),
        ]
        for args, code, text, reached in cases:
            with self.subTest(args=args):
                r = self.cli(*args)
                self.assertEqual(r.returncode, code, r.stdout + r.stderr)
                self.assertIn(text, r.stderr)
                sent = board.new_commands()
                if reached:
                    self.assertEqual(sent[0], "90")
                else:
                    self.assertEqual(sent, [], "nothing may reach the board")
        # The wrong board was asked who it is, once, and nothing else.
        self.assertEqual(wrong.commands(), ["90"])

    def test_lost_boards(self):
        """A board that never answers, and one whose cable is pulled mid-run:
        both exit 3, after one time-out each."""
        silent = self.sim("--silent")
        r = self.cli("--port", silent.path, "identify")
        self.assertEqual(r.returncode, 3)
        self.assertIn("no programmer board answers", r.stderr)

        pulled = self.sim("--hangup-after", "20")
        r = self.cli("--port", pulled.path, "--chip", "AT89S52", "program", FIXTURE)
        self.assertEqual(r.returncode, 3, r.stdout + r.stderr)
        self.assertIn("Program Chip Fail!!!", r.stdout)
        self.assertIn("the port closed during the operation", r.stderr)


class Bad_Input(Cli_Case):
    """Bad files, odd file types and outputs that must not be replaced: each is
    refused with exit 2 and a message naming the problem, before a single byte
    goes to the board, and nothing on disk changes."""

    def snapshot(self):
        state = {}
        for dirpath, dirnames, filenames in os.walk(self.tmp):
            for name in dirnames + filenames:
                path = os.path.join(dirpath, name)
                st = os.lstat(path)
                content = None
                if stat.S_ISREG(st.st_mode) and st.st_size < 1 << 20:
                    with open(path, "rb") as f:
                        content = f.read()
                state[path] = (stat.S_IFMT(st.st_mode), stat.S_IMODE(st.st_mode), content)
        return state

    def test_table(self):
        board = self.sim("--chip", "AT89S52")
        data, _ = image(FIXTURE, 0x1FFF)
        good = self.hex_file("good.hex", data[:0x100])
        with open(good) as f:
            good_text = f.read()

        def file(name, content=b""):
            path = os.path.join(self.tmp, name)
            with open(path, "wb") as f:
                f.write(content)
            return path

        def sparse(name, size):
            path = file(name)
            os.truncate(path, size)
            return path

        empty = file("empty.hex")
        text = file("notes.txt", b"Remember: erase before programming.\n")
        binary = file("image.dat", bytes(range(256)) * 16)
        cut = file("cut.hex", "".join(good_text.splitlines(True)[:-1]).encode())
        folder = os.path.join(self.tmp, "folder.hex")
        os.mkdir(folder)
        fifo = os.path.join(self.tmp, "pipe.hex")
        os.mkfifo(fifo)
        huge = sparse("huge.hex", 100 << 20)
        huge_config = sparse("huge.kov", 1 << 20)
        # Outputs that are not regular files: a FIFO, a link to one, and (as
        # root, who may make one) a character device node of our own.
        fifo_out = os.path.join(self.tmp, "out.fifo")
        os.mkfifo(fifo_out)
        link_to_fifo = os.path.join(self.tmp, "to-fifo.hex")
        os.symlink(fifo_out, link_to_fifo)
        node = None
        if os.geteuid() == 0:
            node = os.path.join(self.tmp, "null-node")
            os.mknod(node, 0o666 | stat.S_IFCHR, os.makedev(1, 3))
        # An output that can't be created: a folder without write access, or
        # for root, who passes every permission check, sysfs.
        if os.geteuid() == 0:
            unwritable = "/sys/orvane-cli-test.hex"
        else:
            locked = os.path.join(self.tmp, "locked")
            os.mkdir(locked, 0o555)
            unwritable = os.path.join(locked, "out.hex")

        port = ["--port", board.path, "--chip", "AT89S52"]
        cases = [
            # (arguments, text expected on stderr)
            ([*port, "program", empty], "empty.hex: The file holds no data records."),
            ([*port, "program", text], "notes.txt: The file holds no data records."),
            ([*port, "verify", binary], "image.dat: The file holds no data records."),
            ([*port, "program", cut], "cut.hex: The end-of-file record is missing"),
            ([*port, "auto", folder], "is a folder"),
            ([*port, "program", fifo], "pipe.hex: Not a regular file (a FIFO)"),
            ([*port, "program", "/dev/zero"], "/dev/zero: Not a regular file (a character device)"),
            ([*port, "program", huge], "huge.hex: File too large: 104857600 bytes, more than 16 MB"),
            (["--config", "/dev/zero", *port, "detect"],
             "settings file /dev/zero: Not a regular file (a character device)"),
            (["--config", fifo, *port, "erase"], "Not a regular file (a FIFO)"),
            (["--config", huge_config, *port, "erase"],
             "huge.kov: File too large: 1048576 bytes, more than 64 KB"),
            ([*port, "read", fifo_out], "out.fifo: can't be written: Not a regular file (a FIFO)"),
            ([*port, "read", link_to_fifo], "can't be written: Not a regular file (a FIFO)"),
            ([*port, "read", folder], "is a folder"),
            ([*port, "read", unwritable], "can't be written: "),
        ]
        if node:
            cases.append(([*port, "read", node],
                          "null-node: can't be written: Not a regular file (a character device)"))
        before = self.snapshot()
        for args, message in cases:
            with self.subTest(args=args):
                started = time.monotonic()
                r = self.cli(*args, timeout=30)
                self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
                self.assertIn(message, r.stderr)
                self.assertLess(time.monotonic() - started, 10)  # nothing waited on
                self.assertEqual(board.new_lines(), [], "not a byte may reach the board")
                self.assertEqual(self.snapshot(), before, "nothing on disk may change")
        if node:
            self.assertTrue(stat.S_ISCHR(os.lstat(node).st_mode))
        self.assertFalse(os.path.exists(unwritable))

    def test_saves_through_links_keeping_permissions(self):
        board = self.sim("--chip", "AT89S2051")
        data = bytes((i * 7) & 0xFF for i in range(0x800))
        self.ok("--port", board.path, "--chip", "AT89S2051", "program",
                self.hex_file("in.hex", data))
        real = os.path.join(self.tmp, "images", "chip.hex")
        os.mkdir(os.path.dirname(real))
        with open(real, "w") as f:
            f.write("old\n")
        os.chmod(real, 0o640)
        link = os.path.join(self.tmp, "latest.hex")
        os.symlink(os.path.join("images", "chip.hex"), link)
        self.ok("--port", board.path, "--chip", "AT89S2051", "read", link)
        self.assertTrue(os.path.islink(link))
        self.assertEqual(image(real, 0x7FF)[0], data)
        self.assertEqual(stat.S_IMODE(os.stat(real).st_mode), 0o640)
        self.assertEqual(sorted(os.listdir(os.path.dirname(real))), ["chip.hex"])


class Fault_Matrix(Cli_Case):
    """Every board fault against every command, and an empty socket, through
    orvane-cli: the exit code of each cell, the message that names the trouble,
    and no wait past one time-out. Exit 3 is the board's trouble (it did not
    answer, it went away, it is not there); exit 1 what the chip answered."""

    CHIP = "AT89S2051"
    # The command a mid-transfer fault hits, counted from 1 over the run's
    # traffic. Commands on a chip begin with the signature check: "90", the
    # select code, "03", "23", "07", "04"; then the select code, "03" and the
    # operation's own commands from the 9th on. identify sends "90", "90", "91";
    # detect "90", the select code, "03", "23".
    OPERATIONS = [
        # (name, arguments, mid-transfer command, hang-up before the chip command)
        ("identify", ["identify"], 3, 2),
        ("detect", ["detect"], 4, 3),
        ("erase", ["erase"], 9, 8),
        ("blank", ["blank"], 15, 8),     # the 6th "28": address 0x0028
        ("read", ["read", "OUT"], 15, 8),
        ("program", ["program", "IN"], 15, 8),
        ("verify", ["verify", "IN"], 15, 8),
        ("lock", ["lock", "1"], 10, 8),  # the read-back "24"
        ("auto", ["auto", "IN"], 20, 8),  # erase 7-11, then blank: a "28"
    ]
    # fault -> (simulator options for the operation's mid and hang-up commands,
    #           {operation: exit code} with a default, text on stderr)
    FAULTS = {
        "silent": (lambda mid, before: ["--silent"], {}, 3, "no programmer board answers"),
        "wrong identity": (lambda mid, before: ["--identity", "KOV-ISP V1"], {}, 3,
                           "no programmer board answers"),
        "dropped": (lambda mid, before: ["--drop", str(mid)], {}, 3,
                    "the board did not answer"),
        # A garbled reply is an answer: the erase's is not examined, detect and
        # lock ask again; elsewhere it fails the operation as the chip's.
        "garbled": (lambda mid, before: ["--garble", str(mid)],
                    {"identify": 3, "detect": 0, "erase": 0, "lock": 0}, 1, ""),
        "split": (lambda mid, before: ["--split", "--split-gap-us", "1000"], {}, 0, ""),
        "hung up": (lambda mid, before: ["--hangup-after", str(mid - 1)], {}, 3,
                    "the port closed during the operation"),
        "hung up before the chip command": (
            lambda mid, before: ["--hangup-after", str(before)], {}, 3,
            "the port closed during the operation"),
        "empty socket": (lambda mid, before: ["--chip", "none"],
                         {"identify": 0, "detect": 1}, 1,
                         "no AT89S2051 in the socket (signature FFFFFF)"),
    }

    def test_matrix(self):
        # What an erased chip holds, so that only a fault fails the verify.
        hex_in = self.hex_file("in.hex", b"\xff" * 0x800)
        cells = []
        for fault, (options, special, default, text) in self.FAULTS.items():
            for name, args, mid, before in self.OPERATIONS:
                code = special.get(name, default)
                cells.append((fault, name, args, options(mid, before), code,
                              text if code == default else ""))
        # One simulator each; most cells wait out one time-out, so they run
        # side by side.
        import concurrent.futures
        def run(cell):
            fault, name, args, options, code, text = cell
            board = Sim(self.tmp, "--chip", self.CHIP, *options) if "--chip" not in options \
                else Sim(self.tmp, *options)
            try:
                out = os.path.join(self.tmp, "%s-%s.hex" % (fault.replace(" ", "_"), name))
                argv = [a.replace("IN", hex_in).replace("OUT", out) if a in ("IN", "OUT") else a
                        for a in args]
                started = time.monotonic()
                r = subprocess.run([CLI, "--config", self.config, "--port", board.path,
                                    "--chip", self.CHIP, *argv], capture_output=True, text=True,
                                   timeout=60, stdin=subprocess.DEVNULL)
                return cell, r, time.monotonic() - started
            finally:
                board.stop()
        with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool:
            results = list(pool.map(run, cells))
        table = []
        for (fault, name, args, options, code, text), r, seconds in results:
            table.append("%-32s %-9s exit %d  %4.1f s" % (fault, name, r.returncode, seconds))
            with self.subTest(fault=fault, operation=name):
                self.assertEqual(r.returncode, code, r.stdout + r.stderr)
                self.assertIn(text, r.stderr)
                # One time-out is 3 to 4 seconds; the rest is room for a slow
                # machine running six cells at once.
                self.assertLess(seconds, 12)
                if code != 0:
                    self.assertNotIn("CRC-32", r.stdout)
        print("\n" + "\n".join(table))


class Json(Cli_Case):
    """--json: every line of standard output is one JSON object."""

    def parse(self, r):
        events = [json.loads(line) for line in r.stdout.splitlines()]
        self.assertTrue(events)
        self.assertEqual(events[-1]["event"], "result")
        self.assertEqual(sum(e["event"] == "result" for e in events), 1)
        return events

    def test_program_and_failures(self):
        board = self.sim("--chip", "AT89S52")
        data, code_end = image(FIXTURE, 0x1FFF)
        r = self.cli("--json", "--port", board.path, "--chip", "AT89S52", "program", FIXTURE)
        self.assertEqual(r.returncode, 0, r.stderr)
        events = self.parse(r)
        statuses = [e["text"] for e in events if e["event"] == "status"]
        self.assertEqual(statuses, ["Connect Ready.", "Device ID = 1E5206", "Program Chip ...",
                                    "Program Chip Complete"])
        progress = [e for e in events if e["event"] == "progress"]
        self.assertTrue(progress)
        self.assertEqual([p["percent"] for p in progress],
                         sorted(set(p["percent"] for p in progress)))
        self.assertEqual(progress[-1]["percent"], 100)
        self.assertEqual(progress[-1]["max"], code_end)
        result = events[-1]
        self.assertEqual((result["command"], result["ok"], result["exit"]), ("program", True, 0))
        self.assertNotIn("crc32", result)  # nothing was read back
        self.assertEqual(result["port"], board.path)

        r = self.cli("--json", "--port", board.path, "--chip", "AT89S52", "verify", FIXTURE)
        result = self.parse(r)[-1]
        self.assertEqual((result["crc32"], result["crc_of"]), (crc(data), "verified image"))
        self.assertEqual(result["verified_to"], "%04X" % (code_end | 7))

        changed = bytearray(data[:code_end + 1])
        changed[5] ^= 0x01
        r = self.cli("--json", "--port", board.path, "--chip", "AT89S52", "verify",
                     self.hex_file("changed.hex", bytes(changed)))
        self.assertEqual(r.returncode, 1)
        result = self.parse(r)[-1]
        self.assertEqual((result["ok"], result["exit"]), (False, 1))
        self.assertEqual(result["mismatch"]["address"], 5)
        self.assertEqual(result["mismatch"]["count"], 1)

        r = self.cli("--json", "--chip", "AT89S52", "nonsense")
        self.assertEqual(r.returncode, 2)
        self.assertEqual(self.parse(r)[-1]["exit"], 2)


class Gang(Cli_Case):
    """--port several times: every board at once, one result line per port."""

    def test_three_boards_one_faulty(self):
        good1 = self.sim("--chip", "AT89S52")
        empty = self.sim("--chip", "none")
        good2 = self.sim("--chip", "AT89S52")
        data, _ = image(FIXTURE, 0x1FFF)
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
            self.assertRegex(lines[s.path], r"\sOK\s+[0-9.]+ s\s+%s" % crc(data))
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

    def test_highest_code_wins(self):
        good = self.sim()
        wrong = self.sim("--identity", "nobody")
        r = self.cli("--port", good.path, "--port", wrong.path, "identify")
        self.assertEqual(r.returncode, 3)


class Auto_Port(Cli_Case):
    """--port auto asks every slot with "90" and takes the board."""

    def test_finds_the_board(self):
        wrong = self.sim("--identity", "SOMETHING ELSE")
        board = self.sim()
        maps = ["--com", "1=" + wrong.path, "--com", "2=/dev/null", "--com", "3=" + board.path]
        for n in range(4, 9):
            maps += ["--com", "%d=%s" % (n, os.path.join(self.tmp, "tty%d" % n))]
        r = self.ok(*maps, "--port", "auto", "identify")
        self.assertIn("Board found on COM-3 (%s)" % board.path, r.stdout)
        self.assertIn("Firmware Version : V2.1.0 (simulated)", r.stdout)
        self.assertEqual(wrong.commands(), ["90"])
        self.assertEqual(board.commands(), ["90", "90", "91"])

        r = self.ok(*maps, "ports")
        self.assertRegex(r.stdout, r"COM-1\s+%s\s+answers \"SOMETHING ELSE\"" % re.escape(wrong.path))
        self.assertRegex(r.stdout, r"COM-3\s+%s\s+board: KOV-ISP V2" % re.escape(board.path))

        # With the board's slot mapped elsewhere, nothing answers: exit 3.
        maps[5] = "3=/dev/null"
        r = self.cli(*maps, "--port", "auto", "identify")
        self.assertEqual(r.returncode, 3)
        self.assertIn("no programmer board answers on any COM slot", r.stderr)


class Binary_Images(Cli_Case):
    """.bin files (or --format bin) end to end: the bytes from address 0."""

    def test_program_verify_read(self):
        board = self.sim("--chip", "AT89S52")
        port = ["--port", board.path, "--chip", "AT89S52"]
        top = 0x1FFF
        data, code_end = image(FIXTURE, top)
        code = data[:code_end + 1]
        path = os.path.join(self.tmp, "blink.bin")
        with open(path, "wb") as f:
            f.write(code)

        r = self.ok(*port, "program", path)
        self.assertIn("Program Chip Complete", r.stdout)
        sent = board.new_commands()
        groups = ["11" + (code + b"\xff" * 8)[a:a + 8].hex().upper()
                  for a in range(0, len(code), 8)]
        # after the signature check (6 commands), the select code, "03", "160000"
        self.assertEqual([c.upper() for c in sent[9:-2]], groups)

        r = self.ok(*port, "verify", path)
        self.assertIn("Verify Complete.", r.stdout)
        board.new_commands()

        # Read back: the whole chip, byte for byte the file and then FF.
        out = os.path.join(self.tmp, "read.bin")
        r = self.ok(*port, "read", out)
        with open(out, "rb") as f:
            read = f.read()
        self.assertEqual(len(read), top + 1)
        self.assertEqual(read[:len(code)], code)
        self.assertEqual(read[len(code):], b"\xff" * (top + 1 - len(code)))
        # The same read as HEX holds the same image; the checksums agree.
        hex_out = os.path.join(self.tmp, "read.hex")
        self.ok(*port, "read", hex_out)
        self.assertEqual(image(hex_out, top)[0], read)
        sums = {self.ok("--chip", "AT89S52", "checksum", f).stdout
                for f in (path, out, hex_out, FIXTURE)}
        self.assertEqual(len(sums), 1, sums)
        self.assertIn("CRC-32: %s" % crc(read), sums.pop())

        # --format bin for a name that does not say so, in the automatic run too.
        odd = os.path.join(self.tmp, "blink.img")
        shutil.copy(path, odd)
        r = self.ok(*port, "auto", odd, "--format", "bin", "--steps", "erase,program,verify")
        self.assertIn("Verify Complete.", r.stdout)

    def test_bad_binary_files(self):
        board = self.sim("--chip", "AT89S2051")
        port = ["--port", board.path, "--chip", "AT89S2051"]
        fits = os.path.join(self.tmp, "fits.bin")
        too_big = os.path.join(self.tmp, "big.bin")
        empty = os.path.join(self.tmp, "empty.bin")
        huge = os.path.join(self.tmp, "huge.bin")
        for name, size in ((fits, 2048), (too_big, 2049), (empty, 0), (huge, 70000)):
            with open(name, "wb") as f:
                f.write(b"\x5a" * size)
        cases = [
            (["program", too_big], "past the top of the AT89S2051"),
            (["verify", too_big], "past the top"),
            (["program", empty], "no data"),
            (["program", huge], "too large"),
            (["checksum", too_big], "past the top"),
        ]
        for args, text in cases:
            with self.subTest(args=args):
                r = self.cli(*port, *args)
                self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
                self.assertIn(text, r.stderr)
                self.assertEqual(board.new_commands(), [], "nothing may reach the board")
        self.ok(*port, "program", fits)

    def test_help_and_version(self):
        r = self.ok("help", "read")
        self.assertTrue(r.stdout.startswith("Usage: orvane-cli [OPTIONS] read"), r.stdout)
        self.assertIn("OUT.bin", r.stdout)
        r = self.ok("--version")
        self.assertRegex(r.stdout, r"^orvane-cli \d+\.\d+\.\d+\n$")
        sim = subprocess.run([SIM, "--version"], capture_output=True, text=True, timeout=10)
        self.assertEqual(sim.stdout.split()[-1], r.stdout.split()[-1])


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


def wait_for(condition, what, timeout=60):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.05)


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
    if not (os.access(CLI, os.X_OK) and os.access(SIM, os.X_OK) and os.path.exists(FIXTURE)):
        sys.exit("set ORVANE_BIN to the folder of orvane-cli and orvane-board-sim, "
                 "and ORVANE_FIXTURE to a HEX file")
    unittest.main(argv=[sys.argv[0], *sys.argv[1:]], verbosity=2)
