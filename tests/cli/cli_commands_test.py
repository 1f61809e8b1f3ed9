#!/usr/bin/python3
"""orvane-cli against the board simulator:
the commands one by one, and the exit code of every outcome.

Run one group:  /usr/bin/python3 cli_commands_test.py Commands
The shared parts are in cli_rig.py.
"""

import os

import cli_rig
from cli_rig import FIXTURE, SELECT, Cli_Case, crc, image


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
        # end, then the traffic of verify over the same range: what was read
        # back gives the CRC-32.
        r = self.ok(*port, "program", FIXTURE)
        lines = r.stdout.splitlines()
        self.assertEqual(lines, ["Connect Ready.", "Device ID = 1E5206", "Program Chip ...",
                                 "Program Chip Complete", "Verify ...", "Verify Complete.",
                                 "Image CRC-32 %s over 0000-%04X, sum %04X  (the chip matched it "
                                 "over 0000-%04X)"
                                 % (crc(data[:code_end + 1]), code_end,
                                    sum(data[:code_end + 1]) & 0xFFFF, code_end | 7)])
        groups = ["11" + data[a:a + 8].hex().upper() for a in range(0, code_end + 1, 8)]
        reads = [select, "03", "160000"] + ["22"] * (code_end // 8 + 1) + ["07", "04"]
        sent = board.new_commands()
        self.assertEqual(sent[:9], check + [select, "03", "160000"])
        self.assertEqual([s.upper() for s in sent[9:9 + len(groups)]], groups)
        self.assertEqual(sent[9 + len(groups):], ["07", "04"] + reads)

        # --no-verify: the writes alone, no CRC-32 claimed for the chip, and
        # the last line says nothing was read back.
        r = self.ok(*port, "program", FIXTURE, "--no-verify")
        self.assertEqual(r.stdout.splitlines(), lines[:4] + ["Written, not verified."])
        sent = board.new_commands()
        self.assertEqual(sent[-2:], ["07", "04"])
        self.assertNotIn("22", sent)

        # verify: a pass gives the image's CRC-32, labelled with what the chip
        # was compared over.
        r = self.ok(*port, "verify", FIXTURE)
        self.assertIn("Verify Complete.", r.stdout)
        self.assertIn("Image CRC-32 %s over 0000-%04X, sum %04X  (the chip matched it over "
                      "0000-%04X)" % (crc(data[:code_end + 1]), code_end,
                                      sum(data[:code_end + 1]) & 0xFFFF, code_end | 7),
                      r.stdout)
        self.assertEqual(board.new_commands(),
                         check + [select, "03", "160000"] + ["22"] * (code_end // 8 + 1) +
                         ["07", "04"])

        # read: the whole chip, the lock byte, then the file; the CRC-32 is of
        # what was read, which is the programmed image.
        out = os.path.join(self.tmp, "read.hex")
        r = self.ok(*port, "read", out)
        self.assertIn("Reading Complete.", r.stdout)
        self.assertIn("Read CRC-32 %s over 0000-1FFF" % crc(data), r.stdout)
        self.assertIn("the whole chip, as read", r.stdout)
        self.assertEqual(image(out, top)[0], data)
        self.assertEqual(board.new_commands(),
                         check + [select, "03", "160000"] + ["22"] * 1024 + ["24", "07", "04"])

        # checksum: the whole chip as Read Checksum sums it, and the image's
        # own range as program and verify give it.
        r = self.ok("--chip", "AT89S52", "checksum", FIXTURE)
        self.assertEqual(r.stdout.splitlines(), [
            "CRC-32 %s over 0000-1FFF, sum %04X  (AT89S52, the whole chip)"
            % (crc(data), sum(data) & 0xFFFF),
            "CRC-32 %s over 0000-%04X, sum %04X  (the image)"
            % (crc(data[:code_end + 1]), code_end, sum(data[:code_end + 1]) & 0xFFFF)])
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
        self.assertIn("CRC-32 %s over 0000-%04X" % (crc(data[:code_end + 1]), code_end),
                      r.stdout.splitlines()[-1])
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

    def test_a_board_that_closes_the_port_at_the_end_command(self):
        """The board takes the operation's last command and closes the port
        instead of answering its "04": what the operation did and checked
        stands, and that is said; an operation with more to do is cut short."""
        data = bytes(range(0x20))
        changed = self.hex_file("changed.hex", b"\x5a" + data[1:])
        written = self.hex_file("data.hex", data)
        # The signature check is commands 1-6, then the select code and "03".
        closed = "orvane-cli: The programmer board closed the port after the operation.\n"
        lost = "connection to the programmer board was lost"
        cases = [
            # (arguments, commands served before the end command, exit code,
            #  the last line on stdout, on stderr, not on stderr)
            (["erase"], 10, 0, "Erase Device Complete.", [closed], [lost]),
            # The chip holds FF: the first group read differs, and the verify
            # fails as ever.
            (["verify", changed], 10, 1, "Verify Fail!!!.",
             [closed, "first mismatch at 0x0000: expected 5A, read FF",
              "verify failed: Verify Fail!!!.\n"], [lost]),
            # The writes' "04" is not the last: the read-back never ran.
            (["program", written], 6 + 3 + 4 + 1, 3, "Port closed.",
             [lost, "program failed: the port closed during the operation (cable pulled or "
              "board gone): no answer to 04"], [closed]),
        ]
        for args, served, code, out, said, unsaid in cases:
            with self.subTest(command=args[0]):
                board = self.sim("--chip", "AT89S52", "--hangup-after", str(served))
                r = self.cli("--port", board.path, "--chip", "AT89S52", *args)
                self.assertEqual(r.returncode, code, r.stdout + r.stderr)
                self.assertEqual(r.stdout.splitlines()[-1], out)
                for text in said:
                    self.assertIn(text, r.stderr)
                for text in unsaid + ["did not open", "CRC-32"]:
                    self.assertNotIn(text, r.stderr + r.stdout)
                # The "04" went into the void.
                self.assertEqual(len(board.commands()), served)


class Program_Readback(Cli_Case):
    """program reads back what it wrote. A chip that was not erased takes every
    write ("Ok") and ends with a mix of old and new data: the read-back finds
    it, as verify does."""

    def test_over_old_data(self):
        board = self.socket_sim("--chip", "AT89S52")
        port = ["--port", board.path, "--chip", "AT89S52"]
        old = bytes([0x0F] * 0x10 + [0xFF] * 0x10)
        new = bytes([0xF0] * 0x20)
        self.ok(*port, "program", self.hex_file("old.hex", old))
        board.new_commands()

        r = self.cli(*port, "program", self.hex_file("new.hex", new))
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertIn("orvane-cli: verify: first mismatch at 0x0000: expected F0, read 00", r.stderr)
        self.assertIn("orvane-cli: program failed: Verify Fail!!!.", r.stderr)
        self.assertEqual(r.stdout.splitlines()[-3:],
                         ["Program Chip Complete", "Verify ...", "Verify Fail!!!."])
        self.assertNotIn("CRC-32", r.stdout)
        sent = board.new_commands()
        writes = [i for i, c in enumerate(sent) if c.startswith("11")]
        self.assertEqual(len(writes), 4)
        # The verify's traffic after the program's: it stops at the first
        # group that differs, with no "07".
        self.assertEqual(sent[writes[-1] + 1:],
                         ["07", "04", "010121000000", "03", "160000", "22", "04"])
        mix = bytes(a & b for a, b in zip(old, new))
        self.assertEqual(self.flash(board)[:0x20], mix)

        # --no-verify trusts the board's "Ok" to every write: exit 0 on the same
        # kind of chip, and no "22" after the writes.
        again = bytes([0x3C] * 0x20)
        r = self.ok(*port, "program", self.hex_file("again.hex", again), "--no-verify")
        self.assertEqual(r.stdout.splitlines()[-2:],
                         ["Program Chip Complete", "Written, not verified."])
        sent = board.new_commands()
        self.assertEqual(sent[-2:], ["07", "04"])
        self.assertNotIn("22", sent)
        self.assertEqual(self.flash(board)[:0x20], bytes(a & 0x3C for a in mix))

    def test_auto_reads_back_a_program_step(self):
        # auto with a program step and no verify step reads back what it
        # wrote, as program does: over old data it fails where the chip
        # differs, and a pass names the CRC-32 of what was read back.
        board = self.socket_sim("--chip", "AT89S52")
        port = ["--port", board.path, "--chip", "AT89S52"]
        old = bytes([0x0F] * 0x20)
        new = bytes([0xF0] * 0x20)
        self.ok(*port, "program", self.hex_file("old.hex", old))
        board.new_commands()
        r = self.cli(*port, "auto", "--steps", "program", self.hex_file("new.hex", new))
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertIn("orvane-cli: verify: first mismatch at 0x0000: expected F0, read 00", r.stderr)
        self.assertIn("22", board.new_commands())
        self.assertEqual(self.flash(board)[:0x20], bytes(0x20))

        self.ok(*port, "erase")
        r = self.ok(*port, "auto", "--steps", "program", self.hex_file("new.hex", new))
        self.assertEqual(r.stdout.splitlines()[-3:-1], ["Verify ...", "Verify Complete."])
        self.assertIn("CRC-32 %s over 0000-001F" % crc(new), r.stdout.splitlines()[-1])
        self.assertEqual(self.flash(board)[:0x20], new)


class Blank_Check(cli_rig.Cli_Case):
    """Only "Ok" to "28" is known to mean blank: any other answer is the
    board's word that the group holds data; "?" is a refusal."""

    def test_any_other_answer_is_not_blank(self):
        data = bytes([0x12] * 0x10)
        for answer in ("Not blank", "NG", "Not Blank"):
            with self.subTest(answer=answer):
                board = self.socket_sim("--chip", "AT89S52", "--not-blank", answer)
                port = ["--port", board.path, "--chip", "AT89S52"]
                self.ok(*port, "program", self.hex_file("data.hex", data))
                r = self.cli(*port, "blank")
                self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
                self.assertEqual(r.stdout.splitlines()[-1], "Not Blank Chip!!!.")
                self.assertIn("orvane-cli: blank failed: Not Blank Chip!!!.", r.stderr)
                self.assertNotIn("the board answered", r.stderr)
                board.stop()
                self.sims.remove(board)


if __name__ == "__main__":
    cli_rig.main()
