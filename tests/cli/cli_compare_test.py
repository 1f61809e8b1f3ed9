#!/usr/bin/python3
"""orvane-cli compare: the chip read over the image's range, every range that differs listed
with its bytes and its bits each way, as text and as JSON; exit 0 when equal, 1 when not. The
simulator's chip is filled through its control FIFO ("set ADDR BYTES")."""

import json

import cli_rig
from cli_rig import Cli_Case


def hexes(data):
    return "".join("%02X" % b for b in data)


class Compare(Cli_Case):
    def board(self, chip_bytes):
        """A board whose AT89S52 holds these bytes from 0 (FF after them)."""
        board = self.socket_sim("--chip", "AT89S52")
        if chip_bytes:
            self.control(board, "set 0 " + hexes(chip_bytes))
        board.new_commands()
        return board

    def compare(self, board, image, *extra):
        path = self.hex_file("image.hex", image)
        return self.cli("--port", board.path, "--chip", "AT89S52", *extra, "compare", path)

    def test_a_table_of_chips_and_images(self):
        image = bytes((a * 37 + 11) & 0xFF for a in range(0x40))
        # Programmed without an erase over an older program: old AND new.
        old = bytes((a * 91 + 5) & 0xFF for a in range(0x40))
        unerased = bytes(o & n for o, n in zip(old, image))
        scattered = bytearray(image)
        scattered[0x03] ^= 0x01   # 7A read as 7B: a 0 read as 1
        scattered[0x05] ^= 0x10   # two bytes apart: the same range
        scattered[0x30] ^= 0x80   # FB read as 7B: a 1 read as 0
        cases = [
            # name, the chip's bytes, the expected ranges (first, last, bytes, 0->1, 1->0)
            ("the same", image, []),
            ("blank chip", b"", None),  # every byte: computed below
            ("scattered bits", bytes(scattered), None),
            ("not erased", unerased, None),
        ]
        for name, chip, expected in cases:
            with self.subTest(name):
                board = self.board(chip)
                on_chip = chip + b"\xff" * (len(image) - len(chip))
                if expected is None:
                    expected = ranges_of(image, on_chip)
                r = self.compare(board, image, "--json")
                self.assertEqual(r.returncode, 1 if expected else 0, r.stdout + r.stderr)
                result = json.loads(r.stdout.splitlines()[-1])
                found = result["compare"]
                self.assertEqual(found["equal"], not expected)
                self.assertEqual(found["compared_to"], "003F")
                self.assertEqual([(int(g["first"], 16), int(g["last"], 16), g["bytes"],
                                   g["bits_0_to_1"], g["bits_1_to_0"]) for g in found["ranges"]],
                                 expected)
                # The whole range is read whatever differs: the traffic of a read over it,
                # and "07" only for a chip that matches.
                commands = board.new_commands()
                walk = commands[commands.index("160000"):]
                self.assertEqual(walk.count("22"), len(image) // 8)
                self.assertEqual(walk[-1], "04")
                self.assertEqual("07" in walk, not expected)

        # What the kinds of fault look like, as their ranges tell them.
        self.assertEqual(ranges_of(image, bytes(scattered)),
                         [(0x03, 0x05, 2, 0, 2), (0x30, 0x30, 1, 1, 0)])
        self.assertTrue(all(r[4] == 0 for r in ranges_of(image, unerased)),
                        "a chip not erased shows only bits 0->1")
        self.assertTrue(all(r[3] == 0 for r in ranges_of(image, b"\xff" * len(image))),
                        "a blank chip shows only bits 1->0")

    def test_the_text_lists_every_range(self):
        image = bytes(range(0x20))
        chip = bytearray(image)
        chip[0x02] = 0x00          # 02 -> 00: one bit 0->1
        chip[0x18] = 0xFF          # 18 -> FF: six bits 1->0
        board = self.board(bytes(chip))
        r = self.compare(board, image)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertIn("Compare: 2 bytes differ in 2 ranges (1 bit 0->1, 6 bits 1->0).", r.stdout)
        self.assertIn("RANGE      BYTES  BITS 0->1  BITS 1->0\n"
                      "0002-0002      1          1          0\n"
                      "0018-0018      1          0          6\n", r.stdout)
        self.assertIn("compare: the chip differs from", r.stderr)

        # Equal: exit 0 and the range it covered.
        self.control(board, "set 0 " + hexes(image))
        r = self.compare(board, image)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("Compare: the chip matches the image over 0000-001F.", r.stdout)
        self.assertNotIn("RANGE", r.stdout)

        # verify keeps its stop at the first difference.
        self.control(board, "set 2 00")
        board.new_commands()
        path = self.hex_file("image.hex", image)
        r = self.cli("--port", board.path, "--chip", "AT89S52", "verify", path)
        self.assertEqual(r.returncode, 1)
        commands = board.new_commands()
        self.assertEqual(commands[commands.index("160000"):].count("22"), 1)


def ranges_of(image, chip):
    """The ranges as the program groups them: differing bytes fewer than 8 equal bytes apart
    share one; bits counted from the chip to the image."""
    ranges = []
    for a, (want, got) in enumerate(zip(image, chip)):
        if want == got:
            continue
        up = bin(want & ~got & 0xFF).count("1")
        down = bin(got & ~want & 0xFF).count("1")
        if ranges and a - ranges[-1][1] <= 8:
            first, _, n, u, d = ranges[-1]
            ranges[-1] = (first, a, n + 1, u + up, d + down)
        else:
            ranges.append((a, a, 1, up, down))
    return ranges


if __name__ == "__main__":
    cli_rig.main()
