#!/usr/bin/python3
"""The manual pages and the bash completion, as a user meets them.

Run one group:  /usr/bin/python3 docs_test.py Man_Pages
$ORVANE_BIN names the folder of the programs, $ORVANE_MAN_DIR that of the
built manual pages, $ORVANE_COMPLETION the completion script.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

BIN = os.path.abspath(os.environ.get("ORVANE_BIN", ""))
MAN_DIR = os.path.abspath(os.environ.get("ORVANE_MAN_DIR", ""))
COMPLETION = os.path.abspath(os.environ.get("ORVANE_COMPLETION", ""))
PROGRAMS = ["orvane", "orvane-cli", "orvane-board-sim"]


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, timeout=60,
                          stdin=subprocess.DEVNULL, **kw)


def help_text(program):
    r = run([os.path.join(BIN, program), "--help"])
    assert r.returncode == 0, r.stderr
    return r.stdout


def options_of(text):
    """Every option a --help text names: --long and -s ones."""
    longs = set(re.findall(r"(?<![\w-])--[a-z][a-z0-9-]*", text))
    shorts = set(re.findall(r"^\s+(-[a-zA-Z]),", text, re.M))
    return longs | shorts


def exit_codes_of(text):
    """The exit codes a --help text lists, after its "Exit" heading."""
    at = text.find("\nExit ")
    assert at >= 0, "the --help text lists no exit codes"
    section = text[at:]
    listed = re.findall(r"^\s+(\d+)\s{2}", section, re.M)
    if listed:
        return set(listed)
    return set(re.findall(r"(?<![\w-])(\d+)(?= (?:when|after|on)\b)", section))


class Man_Pages(unittest.TestCase):
    """Each page renders without a warning and names every option and exit code
    of its program's --help."""

    def render(self, program):
        env = dict(os.environ, LC_ALL="C", MANWIDTH="250", MANPAGER="cat", PAGER="cat")
        r = run(["man", "--warnings", "-l", os.path.join(MAN_DIR, program + ".1")], env=env)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, "", "groff warns about the page")
        return r.stdout

    def test_pages(self):
        version = run([os.path.join(BIN, "orvane-cli"), "--version"]).stdout.split()[-1]
        for program in PROGRAMS:
            with self.subTest(program=program):
                page = self.render(program)
                words = set(re.findall(r"(?<![\w-])-{1,2}[a-zA-Z][a-zA-Z0-9-]*", page))
                self.assertIn("NAME", page)
                self.assertIn(program, page.split("NAME", 1)[1].splitlines()[1])
                self.assertIn("ORVANE " + version, page)
                text = help_text(program)
                options = options_of(text)
                self.assertTrue(options)
                self.assertEqual(options - words, set(), "options the page leaves out")
                status = page.split("EXIT STATUS", 1)[1].split("\n\n\n", 1)[0]
                codes = set(re.findall(r"^\s+(\d+)\s", status, re.M))
                self.assertEqual(exit_codes_of(text) - codes, set(),
                                 "exit codes the page leaves out")

    def test_cli_page_names_every_command(self):
        page = self.render("orvane-cli")
        for command in ["chips", "ports", "identify", "detect", "erase", "blank", "read-lock",
                        "lock", "read", "program", "verify", "compare", "auto", "checksum",
                        "produce", "job", "help"]:
            self.assertRegex(page, r"(?m)^\s+%s\b" % re.escape(command))


class Completion(unittest.TestCase):
    """The completion of orvane-cli, driven as bash drives it: COMP_WORDS and
    COMP_CWORD set, the function that `complete -p` names called, COMPREPLY read."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="orvane-completion-")
        for name in ["blink.hex", "dump.BIN", "notes.txt", "old.ihx", "a.kov", "line.orvjob"]:
            open(os.path.join(self.tmp, name), "w").close()
        os.mkdir(os.path.join(self.tmp, "images"))

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def complete(self, line, program=None):
        program = program or os.path.join(BIN, "orvane-cli")
        script = r'''
source "$COMPLETION"
registration=$(complete -p orvane-cli)
function=${registration#*-F }; function=${function%% *}
read -ra COMP_WORDS <<< "$LINE"
COMP_WORDS=("$PROGRAM" "${COMP_WORDS[@]}")
[[ $LINE == *" " || -z $LINE ]] && COMP_WORDS+=("")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
"$function"
printf '%s\n' "$registration" "${COMPREPLY[@]}"
'''
        env = dict(os.environ, COMPLETION=COMPLETION, LINE=line, PROGRAM=program,
                   XDG_CONFIG_HOME=self.tmp)
        r = run(["bash", "--norc", "--noprofile", "-c", script], cwd=self.tmp, env=env)
        self.assertEqual(r.returncode, 0, r.stderr)
        lines = r.stdout.splitlines()
        self.assertEqual(lines[0], "complete -F _orvane_cli orvane-cli")
        return sorted(lines[1:])

    def test_table(self):
        chips = run([os.path.join(BIN, "orvane-cli"), "chips"]).stdout.splitlines()[1:]
        chips = [line.split()[0] for line in chips]
        cases = [
            ("", ["auto", "blank", "checksum", "chips", "compare", "detect", "erase", "help",
                  "identify", "job", "lock", "ports", "produce", "program", "read", "read-lock",
                  "store", "units", "verify"]),
            ("re", ["read", "read-lock"]),
            ("--f", ["--force", "--format"]),
            ("--no", ["--no-probe", "--no-verify", "--note"]),
            ("--chip ", sorted(chips)),
            ("--chip at89lp", ["AT89LP2052", "AT89LP4052"]),
            ("-c AT89S8", ["AT89S8252", "AT89S8253"]),
            ("--simulate = AT89S5", ["AT89S51", "AT89S52", "AT89S53"]),
            ("--simulate ", ["auto", "blank", "checksum", "chips", "compare", "detect", "erase",
                             "help", "identify", "job", "lock", "ports", "produce", "program",
                             "read", "read-lock", "store", "units", "verify"]),
            ("--st", ["--station", "--steps", "--store"]),
            ("store ", ["init"]),
            ("--pr", ["--probe-all"]),
            ("--chip AT89S52 compare ", ["blink.hex", "dump.BIN", "images", "old.ihx"]),
            ("--format ", ["bin", "hex"]),
            ("program ", ["blink.hex", "dump.BIN", "images", "old.ihx"]),
            ("--chip AT89S52 verify b", ["blink.hex"]),
            ("read d", ["dump.BIN"]),
            ("program blink.hex ", []),
            ("--config ", ["a.kov", "images"]),
            ("lock ", ["1", "2", "3"]),
            ("auto blink.hex --lock ", ["1", "2", "3"]),
            ("auto blink.hex --steps erase,b", ["erase,blank"]),
            ("help ve", ["verify"]),
            ("--se", ["--serial", "--serial-overwrite"]),
            ("produce --serial 0x1FF0:4:1 --log u.csv b", ["blink.hex"]),
            ("identify ", []),
            ("job ", ["create", "show"]),
            ("job c", ["create"]),
            ("job create ", ["images", "line.orvjob"]),
            ("job create new.orvjob ", ["blink.hex", "dump.BIN", "images", "old.ihx"]),
            ("job create new.orvjob blink.hex --chip AT89S52 --lock ", ["1", "2", "3"]),
            ("--chip AT89S52 job show ", ["images", "line.orvjob"]),
            ("produce --job ", ["images", "line.orvjob"]),
            ("job create a.orvjob blink.hex --no", ["--no-probe", "--no-verify", "--note"]),
        ]
        for line, expected in cases:
            with self.subTest(line=line):
                self.assertEqual(self.complete(line), expected)

    def test_offers_what_the_help_names(self):
        text = help_text("orvane-cli")
        options = {o for o in options_of(text) if o.startswith("--")}
        self.assertEqual(options - set(self.complete("--")), set(),
                         "options --help names and the completion leaves out")
        section = text.split("\nCommands:\n", 1)[1].split("\n\n", 1)[0]
        commands = set()
        for label in re.findall(r"^  ([a-z][^ ].*?)(?:  |$)", section, re.M):
            commands.update(entry.split()[0] for entry in label.split(" | "))
        self.assertIn("read-lock", commands)
        self.assertEqual(commands ^ set(self.complete("")), set())

    def test_ports_come_from_the_program(self):
        # The slots the program lists, mapped here as the settings would; a
        # stand-in program answers for the list so no device is touched.
        fake = os.path.join(self.tmp, "orvane-cli")
        with open(fake, "w") as f:
            f.write("#!/bin/sh\n"
                    "[ \"$1 $2\" = \"ports --no-probe\" ] || exit 2\n"
                    "echo 'COM-1  /dev/ttyUSB0                   there'\n"
                    "echo '       /dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0'\n"
                    "echo '       USB FTDI FT232R USB UART, serial A1 (0403:6001)  --port usb:A1'\n"
                    "echo 'COM-2  -                              no device'\n"
                    "echo 'COM-3  /dev/ttyS0                     there'\n")
        os.chmod(fake, 0o755)
        self.assertEqual(self.complete("--port ", program=fake),
                         sorted(["auto", "1", "/dev/ttyUSB0",
                                 "/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0", "usb:A1",
                                 "3", "/dev/ttyS0"]))
        self.assertEqual(self.complete("--port usb:", program=fake), ["usb:A1"])
        # As bash breaks the words at the colon: only what follows it is put
        # in, and the name is no command.
        self.assertEqual(self.complete("--port usb : ", program=fake), ["A1"])
        self.assertEqual(self.complete("--port usb : A", program=fake), ["A1"])
        self.assertEqual(self.complete("--port usb : A1 ", program=fake)[:3],
                         ["auto", "blank", "checksum"])
        # And the real program's list has the same shape.
        real = self.complete("-p ")
        self.assertIn("auto", real)


if __name__ == "__main__":
    if not (os.access(os.path.join(BIN, "orvane-cli"), os.X_OK) and os.path.isdir(MAN_DIR)
            and os.path.exists(COMPLETION)):
        sys.exit("set ORVANE_BIN, ORVANE_MAN_DIR and ORVANE_COMPLETION")
    unittest.main(argv=[sys.argv[0], *sys.argv[1:]], verbosity=2)
