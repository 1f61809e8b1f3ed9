#!/usr/bin/python3
"""orvane-cli against the board simulator:
bad command lines, files and ports, refused before the board is touched.

Run one group:  /usr/bin/python3 cli_input_test.py Bad_Input
The shared parts are in cli_rig.py.
"""

import os
import stat
import subprocess
import time

import cli_rig
from cli_rig import CLI, FIXTURE, Cli_Case, image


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
        # A data record that lost its colon, and two records at odds.
        good_lines = good_text.splitlines(True)
        colonless = file("colonless.hex",
                         "".join(good_lines[:10] + [good_lines[10][1:]] + good_lines[11:]).encode())
        clash = file("clash.hex", "".join(good_lines[:2] + [
            ":01000000" + ("%02X" % (data[0] ^ 0xFF)) +
            ("%02X" % ((-(1 + (data[0] ^ 0xFF))) & 0xFF)) + "\n"] + good_lines[2:]).encode())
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
            ([*port, "auto", colonless],
             "colonless.hex: Line 11: not a record (it does not start with ':')."),
            ([*port, "program", clash],
             "clash.hex: Line 3: other data for 0x0000 than line 1 gives."),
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


if __name__ == "__main__":
    cli_rig.main()
