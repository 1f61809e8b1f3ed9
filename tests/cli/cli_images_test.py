#!/usr/bin/python3
"""orvane-cli against the board simulator: .bin images end to end.

Run one group:  /usr/bin/python3 cli_images_test.py Binary_Images
The shared parts are in cli_rig.py.
"""

import os
import shutil
import subprocess

import cli_rig
from cli_rig import FIXTURE, SIM, Cli_Case, crc, image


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
        # after the signature check (6 commands), the select code, "03", "160000";
        # then "07", "04" and the read-back
        self.assertEqual([c.upper() for c in sent[9:9 + len(groups)]], groups)
        self.assertEqual(sent[9 + len(groups):9 + len(groups) + 2], ["07", "04"])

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
        # (Over the whole chip: a binary read reaches the chip's top, so its
        # own range is not the file's.)
        sums = {self.ok("--chip", "AT89S52", "checksum", f).stdout.splitlines()[0]
                for f in (path, out, hex_out, FIXTURE)}
        self.assertEqual(len(sums), 1, sums)
        self.assertIn("CRC-32 %s over 0000-1FFF" % crc(read), sums.pop())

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


if __name__ == "__main__":
    cli_rig.main()
