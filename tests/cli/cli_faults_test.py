#!/usr/bin/python3
"""orvane-cli against the board simulator:
boards that fail on the wire, and the --json event stream.

Run one group:  /usr/bin/python3 cli_faults_test.py Fault_Matrix
The shared parts are in cli_rig.py.
"""

import json
import os
import subprocess
import time

import cli_rig
from cli_rig import CLI, FIXTURE, Cli_Case, Sim, crc, image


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
        # A garbled reply is no reply the board gives: it fails the operation,
        # naming the command (exit 1: the board is there, the chip is not known
        # to be right). A garbled signature still has six characters and is
        # asked for again; the firmware text of identify is not examined, only
        # found unreadable. Any answer to a blank check but "Ok" is the board's
        # word that the group holds data.
        "garbled": (lambda mid, before: ["--garble", str(mid)],
                    {"identify": 3, "detect": 0, "blank": (1, "Not Blank Chip!!!."),
                     "auto": (1, "Not Blank Chip!!!.")}, 1, "the board answered \"#"),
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
                said = text if code == default else ""
                if isinstance(code, tuple):
                    code, said = code
                cells.append((fault, name, args, options(mid, before), code, said))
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


class Board_Replies(Cli_Case):
    """A board that refuses a command ("?") or answers it with a line of another
    form: the operation fails with exit 1, naming the command; no success text
    of the step and no finding about the chip is printed; nothing but "04"
    follows on the wire, and its answer is read; the chip is as the board left
    it."""

    def test_table(self):
        data = bytes((i * 5 + 1) & 0xFF for i in range(0x100))
        hex_in = self.hex_file("in.hex", data)
        erased = self.hex_file("ff.hex", b"\xff" * 0x100)
        out = os.path.join(self.tmp, "out.hex")
        select = "010121000000"
        # Commands on a chip begin with the signature check: "90", the select
        # code, "03", "23", "07", "04"; the operation's own "03" is the 8th.
        cases = [
            # (simulator options, arguments, on stderr, the command answered
            #  wrongly, texts that must not be printed)
            (["--refuse", "10"], ["erase"], 'erase failed: the board refused 10 ("?")', "10",
             ["Erase Device Complete."]),
            (["--refuse", "01:2"], ["erase"],
             'erase failed: the board refused %s ("?")' % select, select, ["Erase Device Complete."]),
            (["--refuse", "03:2"], ["blank"], 'blank failed: the board refused 03 ("?")', "03",
             ["Blank Chip.", "Not Blank Chip!!!."]),
            # A refused blank check is the board's, not the chip's.
            (["--refuse", "28:6"], ["blank"],
             'blank failed: the board refused 28 at 0x0028 ("?")', "28",
             ["Blank Chip.", "Not Blank Chip!!!."]),
            (["--refuse", "11:3"], ["program", hex_in],
             'program failed: the board refused 11 at 0x0010 ("?")', "11",
             ["Program Chip Complete", "Verify"]),
            (["--garble", "11"], ["verify", erased],
             'verify failed: the board answered "#FFFFFFFFFFFFFFF" to 22 at 0x0008', "22",
             ["Verify Complete.", "CRC-32"]),
            (["--refuse", "24"], ["read", out], 'read failed: the board refused 24 ("?")', "24",
             ["Reading Complete.", "Saved", "CRC-32"]),
            (["--refuse", "14"], ["lock", "1"], 'lock failed: the board refused 1401 ("?")', "1401",
             ["Lock bit Complete."]),
            (["--refuse", "23"], ["erase"], 'signature check: the board refused 23 ("?")', "23",
             ["Device ID = ", "Erase Device"]),
            (["--refuse", "10"], ["auto", hex_in], 'auto failed: the board refused 10 ("?")', "10",
             ["Erase Device Complete.", "Blank", "Program", "Verify"]),
        ]
        for options, args, text, command, unsaid in cases:
            with self.subTest(options=options, command=args[0]):
                board = self.sim("--chip", "AT89S52", *options)
                r = self.cli("--port", board.path, "--chip", "AT89S52", *args)
                self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
                self.assertIn("orvane-cli: " + text + "\n", r.stderr)
                for said in unsaid:
                    self.assertNotIn(said, r.stdout)
                # Nothing after the exchange but the end command, whose answer
                # was read.
                sent = board.commands()
                last = max(i for i, c in enumerate(sent) if c.startswith(command))
                self.assertEqual(sent[last + 1:], ["04"])
                self.assertEqual(board.lines()[-2:], ["> 04", "< Ok"])
                board.stop()
                self.sims.remove(board)
        self.assertFalse(os.path.exists(out))

    def test_a_refused_erase_leaves_the_chip_as_it_was(self):
        board = self.socket_sim("--chip", "AT89S52", "--refuse", "10")
        data = bytes(range(0x40))
        port = ["--port", board.path, "--chip", "AT89S52"]
        self.ok(*port, "program", self.hex_file("in.hex", data))
        r = self.cli(*port, "erase")
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertEqual(r.stdout.splitlines()[-2:],
                         ["Erase Device Fail!!!.", 'The board refused 10 ("?").'])
        self.assertEqual(self.flash(board)[:0x40], data)


class End_Command(Cli_Case):
    """The last two commands of an operation on a board that answers them
    wrongly. Every end of programming mode refused ("?" to every "04") changes
    no exit code: each command passes as it would, and says on stderr that the
    board refused it; a program still reads back what it wrote. A "07" the
    board refuses fails the operation with exit 1, and the text of its success
    is never printed. A garbled answer to identify's "90" is shown as it came,
    and named as no identity."""

    # (command, arguments, the text of its success, the "07" that is its own)
    COMMANDS = [
        ("erase", ["erase"], "Erase Device Complete.", 2),
        ("blank", ["blank"], "Blank Chip.", 2),
        ("program", ["program", "IN"], "Verify Complete.", 2),
        ("verify", ["verify", "FF"], "Verify Complete.", 2),
        ("read", ["read", "OUT"], "Reading Complete.", 2),
        ("lock", ["lock", "1"], "Lock bit Complete.", 2),
        ("detect", ["detect"], "Device ID = 1E5206", 1),
        ("auto", ["auto", "IN"], "Verify Complete.", 2),
    ]
    REFUSED_END = ('orvane-cli: warning: the board refused the end of programming mode '
                   '("?" to 04)')

    def test_table(self):
        files = {"IN": self.hex_file("in.hex", bytes((i * 5 + 1) & 0xFF for i in range(0x100))),
                 "FF": self.hex_file("ff.hex", b"\xff" * 0x100)}
        for name, args, success, own in self.COMMANDS:
            for options in (["--refuse", "04"], ["--refuse", "07:%d" % own]):
                with self.subTest(command=name, options=options):
                    files["OUT"] = os.path.join(self.tmp, "out-%s.hex" % options[1][:2])
                    board = self.sim("--chip", "AT89S52", *options)
                    r = self.cli("--port", board.path, "--chip", "AT89S52",
                                 *[files.get(a, a) for a in args])
                    if options[1] == "04":
                        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                        self.assertIn(self.REFUSED_END, r.stderr)
                        self.assertEqual(r.stdout.count(success), 1, r.stdout)
                        self.assertNotIn("Fail", r.stdout + r.stderr)
                    else:
                        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
                        self.assertIn('orvane-cli: %s failed: the board refused 07 ("?")\n' % name,
                                      r.stderr)
                        # Nothing the command printed after the signature check
                        # (detect: after the connection) says it went through.
                        opening = "Connect Ready.\n" if name == "detect" else \
                            "Device ID = 1E5206\n"
                        printed = r.stdout.split(opening, 1)[1]
                        for said in (success, "Program Chip Complete", "Erase Device Complete.",
                                     "CRC-32", "Saved"):
                            self.assertNotIn(said, printed)
                    self.assertEqual(board.commands()[-1], "04")
                    board.stop()
                    self.sims.remove(board)

    def test_a_garbled_identity(self):
        # identify asks "90" again, then "91": the second "90" comes back garbled.
        board = self.sim("--chip", "AT89S52", "--garble", "2")
        r = self.cli("--port", board.path, "--chip", "AT89S52", "identify")
        self.assertEqual(r.returncode, 3, r.stdout + r.stderr)
        self.assertIn('orvane-cli: identify failed: The answer to 90, "#OV-ISP V2", is not the '
                      'board\'s identity ("KOV-ISP V2").\n', r.stderr)
        self.assertNotIn("Connect Ready.", r.stderr)
        self.assertEqual(board.commands(), ["90", "90"])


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
        r = self.cli("--json", "--port", board.path, "--chip", "AT89S52", "program", FIXTURE,
                     "--no-verify")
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
        self.assertEqual(result["verified"], False)
        self.assertEqual(result["port"], board.path)

        # By default the program reads back what it wrote: the verify's events
        # follow, and the result carries the CRC-32 of what the chip matched.
        r = self.cli("--json", "--port", board.path, "--chip", "AT89S52", "program", FIXTURE)
        events = self.parse(r)
        statuses = [e["text"] for e in events if e["event"] == "status"]
        self.assertEqual(statuses[-2:], ["Verify ...", "Verify Complete."])
        result = events[-1]
        self.assertEqual((result["ok"], result["exit"]), (True, 0))
        # The CRC-32 is the image's over its own range, the window's figure.
        image_crc = (crc(data[:code_end + 1]), "%04X" % code_end, "verified image")
        self.assertEqual((result["crc32"], result["crc_end"], result["crc_of"]), image_crc)

        r = self.cli("--json", "--port", board.path, "--chip", "AT89S52", "verify", FIXTURE)
        result = self.parse(r)[-1]
        self.assertEqual((result["crc32"], result["crc_end"], result["crc_of"]), image_crc)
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


if __name__ == "__main__":
    cli_rig.main()
