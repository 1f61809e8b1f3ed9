#!/usr/bin/python3
"""The shared parts of the orvane-cli tests: the simulated board, the image helpers and the
test case every group derives from.

The groups live in cli_*_test.py; run one with  /usr/bin/python3 cli_commands_test.py Commands
The programs come from $ORVANE_BIN, the sdcc fixture from $ORVANE_FIXTURE.
"""

import csv
import os
import re
import shutil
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


def crc_over(data, end):
    """A CRC-32 as the unit log and a job give it: of data[0..end], with that range."""
    return "%08X over 0000-%04X" % (zlib.crc32(data[:end + 1]), end)


class Cli_Case(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="orvane-cli-test-")
        self.sims = []
        # An empty settings file, so no defaults leak in from the machine.
        self.config = os.path.join(self.tmp, "none.kov")
        open(self.config, "w").close()

    def tearDown(self):
        for s in self.sims:
            s.stop()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def sim(self, *args):
        s = Sim(self.tmp, *args)
        self.sims.append(s)
        return s

    def socket_sim(self, *args):
        """A simulator whose flash can be read through its control FIFO."""
        fifo = os.path.join(self.tmp, "ctl%d" % len(self.sims))
        s = self.sim("--control", fifo, *args)
        s.fifo = fifo
        return s

    def control(self, board, command):
        """One line to a socket_sim's control FIFO, waited for in its trace."""
        with open(board.fifo, "w") as f:
            f.write(command + "\n")
        wait_for(lambda: "# " + command in board.lines(), command)

    def start(self, *args, cwd=None):
        """orvane-cli running in the background (in `cwd`, else here); its output goes to
        files."""
        self.runs = getattr(self, "runs", 0) + 1
        out = open(os.path.join(self.tmp, "out%d.txt" % self.runs), "w+")
        err = open(os.path.join(self.tmp, "err%d.txt" % self.runs), "w+")
        self.addCleanup(out.close)
        self.addCleanup(err.close)
        env = dict(os.environ, XDG_CONFIG_HOME=self.tmp)
        proc = subprocess.Popen([CLI, "--config", self.config, *args], stdout=out, stderr=err,
                                stdin=subprocess.DEVNULL, text=True, env=env, cwd=cwd)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        proc.out, proc.err = out, err
        return proc

    @staticmethod
    def text(stream):
        stream.seek(0)
        return stream.read()

    @staticmethod
    def records(log):
        """A unit log's rows; none while it is not there."""
        if not os.path.exists(log):
            return []
        with open(log, newline="") as f:
            return list(csv.DictReader(f))

    def flash(self, board):
        """What the chip in the socket of a socket_sim holds, 0 to its top."""
        self.dumps = getattr(self, "dumps", 0) + 1
        path = os.path.join(self.tmp, "flash%d.bin" % self.dumps)
        with open(board.fifo, "w") as f:
            f.write("dump %s\n" % path)
        wait_for(lambda: "# dump " + path in board.lines(), "the flash dump")
        with open(path, "rb") as f:
            return f.read()

    def cli(self, *args, timeout=120, cwd=None):
        # The COM slots remembered by these runs stay in the test's own folder.
        env = dict(os.environ, XDG_CONFIG_HOME=self.tmp)
        r = subprocess.run([CLI, "--config", self.config, *args], capture_output=True,
                           text=True, timeout=timeout, stdin=subprocess.DEVNULL, env=env, cwd=cwd)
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


def wait_for(condition, what, timeout=60):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.05)


def main():
    """Run the groups named on the command line from the calling test file."""
    if not (os.access(CLI, os.X_OK) and os.access(SIM, os.X_OK) and os.path.exists(FIXTURE)):
        sys.exit("set ORVANE_BIN to the folder of orvane-cli and orvane-board-sim, "
                 "and ORVANE_FIXTURE to a HEX file")
    unittest.main(argv=[sys.argv[0], *sys.argv[1:]], verbosity=2)
