#!/usr/bin/python3
"""USB serial adapters by name (--port usb:..., --com N=usb:...), what ports shows of them, and
--port auto asking only them unless --probe-all. A sysfs tree of the test's own (named by
ORVANE_SYSFS_ROOT) stands in for /sys; its tty entries lead to simulated boards."""

import json
import os
import re
import termios

import cli_rig
from cli_rig import Cli_Case

FTDI = ("0403", "6001", "A50285BI", "FTDI", "FT232R USB UART")
FTDI_TWO = ("0403", "6001", "B7710Q", "FTDI", "FT232R USB UART")


class Fake_Sysfs:
    """class/tty/NAME -> the adapter's tty below its USB device, as Linux lays it out."""

    def __init__(self, root):
        self.root = root
        self.count = 0
        os.makedirs(os.path.join(root, "class", "tty"))

    def _tty(self, parent, name, device):
        entry = os.path.join(parent, "tty", name)
        os.makedirs(entry)
        rdev = os.stat(device).st_rdev
        with open(os.path.join(entry, "dev"), "w") as f:
            f.write("%d:%d\n" % (os.major(rdev), os.minor(rdev)))
        os.symlink(os.path.relpath(parent, entry), os.path.join(entry, "device"))
        klass = os.path.join(self.root, "class", "tty")
        os.symlink(os.path.relpath(entry, klass), os.path.join(klass, name))

    def usb(self, name, device, ids):
        self.count += 1
        usb = os.path.join(self.root, "devices", "pci0000:00", "usb1", "1-%d" % self.count)
        port = os.path.join(usb, "1-%d:1.0" % self.count, name)
        os.makedirs(port)
        for attribute, value in zip(("idVendor", "idProduct", "serial", "manufacturer",
                                     "product"), ids):
            with open(os.path.join(usb, attribute), "w") as f:
                f.write(value + "\n")
        self._tty(port, name, device)

    def builtin(self, name, device):
        port = os.path.join(self.root, "devices", "platform", "serial8250", name)
        os.makedirs(port)
        self._tty(port, name, device)


def termios_of(path):
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    try:
        return termios.tcgetattr(fd)
    finally:
        os.close(fd)


def set_odd_termios(path):
    """Settings another program may have left on a line: 9600 baud, canonical input with echo."""
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    try:
        attrs = termios.tcgetattr(fd)
        attrs[3] |= termios.ICANON | termios.ECHO
        attrs[4] = attrs[5] = termios.B9600
        attrs[6][termios.VMIN] = 5
        termios.tcsetattr(fd, termios.TCSANOW, attrs)
    finally:
        os.close(fd)


class Usb_Adapters(Cli_Case):
    def setUp(self):
        super().setUp()
        self.sysfs = Fake_Sysfs(os.path.join(self.tmp, "sys"))
        os.environ["ORVANE_SYSFS_ROOT"] = self.sysfs.root
        self.addCleanup(os.environ.pop, "ORVANE_SYSFS_ROOT", None)

    def test_auto_asks_only_the_usb_adapters_unless_probe_all(self):
        # A board on a built-in port, in the first slot, and one behind an FTDI adapter.
        builtin = self.sim()
        adapter = self.sim()
        set_odd_termios(builtin.path)
        found = termios_of(builtin.path)
        self.sysfs.builtin("ttyS4", builtin.path)
        self.sysfs.usb("ttyUSB0", adapter.path, FTDI)
        maps = ["--com", "1=" + builtin.path]

        r = self.ok(*maps, "--port", "auto", "identify")
        self.assertIn("Board found on COM-2 (%s)" % adapter.path, r.stdout)
        self.assertEqual(builtin.commands(), [], "a device that is no USB adapter is not asked")
        self.assertEqual(adapter.commands(), ["90", "90", "91"])

        r = self.ok(*maps, "ports")
        self.assertRegex(r.stdout, r"COM-1\s+%s\s+not asked \(no USB serial adapter; "
                                   r"--probe-all asks it\)" % re.escape(builtin.path))
        self.assertRegex(r.stdout, r"COM-2\s+%s\s+board: KOV-ISP V2\n\s+USB FTDI FT232R USB UART, "
                                   r"serial A50285BI \(0403:6001\)  --port usb:A50285BI"
                         % re.escape(adapter.path))
        self.assertEqual(builtin.commands(), [])

        # With --probe-all the built-in port is asked first, and left as it was found.
        r = self.ok(*maps, "--probe-all", "--port", "auto", "identify")
        self.assertIn("Board found on COM-1 (%s)" % builtin.path, r.stdout)
        self.assertEqual(builtin.commands(), ["90", "90", "91"])
        self.assertEqual(termios_of(builtin.path), found)

        # With no adapter that answers, the error counts what was not asked. Every slot
        # mapped: none of the machine's own ports comes in.
        other = self.sim("--identity", "SOMETHING ELSE")
        self.sysfs.usb("ttyUSB1", other.path, FTDI_TWO)
        maps = ["--com", "1=" + builtin.path, "--com", "2=usb:B7710Q"]
        for n in range(3, 9):
            maps += ["--com", "%d=%s" % (n, os.path.join(self.tmp, "tty%d" % n))]
        builtin.new_commands()
        r = self.cli(*maps, "--port", "auto", "identify")
        self.assertEqual(r.returncode, 3, r.stderr)
        self.assertIn("no programmer board answers on any USB serial adapter (1 other serial "
                      "device was not asked: --probe-all asks it too)", r.stderr)
        self.assertEqual(other.commands(), ["90"])
        self.assertEqual(builtin.new_commands(), [])

    def test_probing_leaves_every_port_as_it_was_found(self):
        # Neither answers as the board: each is opened, asked with "90" and closed again.
        others = [self.sim("--identity", "SOMETHING ELSE"), self.sim("--silent")]
        for n, other in enumerate(others):
            self.sysfs.usb("ttyUSB%d" % n, other.path, (FTDI, FTDI_TWO)[n])
            set_odd_termios(other.path)
        found = [termios_of(o.path) for o in others]
        for command in (["--port", "auto", "identify"], ["ports"]):
            with self.subTest(command=command):
                r = self.cli(*command)
                for n, other in enumerate(others):
                    self.assertEqual(termios_of(other.path), found[n], r.stdout + r.stderr)
                    self.assertIn("90", other.commands())

    def test_a_port_named_by_its_adapter(self):
        first = self.sim("--chip", "AT89S52")
        second = self.sim("--chip", "AT89S52")
        self.sysfs.usb("ttyUSB0", first.path, FTDI)
        self.sysfs.usb("ttyUSB1", second.path, FTDI_TWO)

        r = self.ok("--port", "usb:B7710Q", "--chip", "AT89S52", "--json", "detect")
        result = json.loads(r.stdout.splitlines()[-1])
        self.assertEqual(result["port"], second.path)
        self.assertEqual(first.commands(), [])
        self.assertIn("23", second.commands())

        r = self.ok("--port", "usb:0403:6001:A50285BI", "identify")
        self.assertEqual(first.new_commands(), ["90", "90", "91"])

        # A slot mapped to an adapter, in the command line and a gang.
        r = self.ok("--com", "5=usb:A50285BI", "--port", "5", "identify")
        self.assertEqual(first.new_commands(), ["90", "90", "91"])
        r = self.ok("--port", "usb:A50285BI", "--port", "usb:B7710Q", "--chip", "AT89S52",
                    "detect")
        self.assertRegex(r.stdout, r"usb:A50285BI\s+OK")
        self.assertRegex(r.stdout, r"usb:B7710Q\s+OK")

        # Two adapters of the kind, none of that serial, and a malformed name. The
        # adapters are named in the order of their devices.
        both = "; ".join("%s: FTDI FT232R USB UART, serial %s (0403:6001)" % pair
                         for pair in sorted([(first.path, "A50285BI"), (second.path, "B7710Q")]))
        for port, code, said in (
                ("usb:0403:6001", 3, "usb:0403:6001 names 2 adapters (%s); name one by its "
                 "serial number" % both),
                ("usb:NOPE", 3, "no USB serial adapter usb:NOPE is plugged in (there are "),
                ("usb:04x3:6001", 2, "'usb:04x3:6001': the vendor and product ids are four hex "
                 "digits each")):
            with self.subTest(port=port):
                r = self.cli("--port", port, "--chip", "AT89S52", "erase")
                self.assertEqual(r.returncode, code, r.stderr)
                self.assertIn(said, r.stderr)
        self.assertNotIn("10", first.commands() + second.commands(), "nothing was erased")

    def test_probe_all_goes_with_auto_and_ports(self):
        r = self.cli("--port", "1", "--probe-all", "identify")
        self.assertEqual(r.returncode, 2)
        self.assertIn("--probe-all belongs to --port auto and the ports command", r.stderr)
        r = self.cli("--probe-all", "chips")
        self.assertEqual(r.returncode, 2)


if __name__ == "__main__":
    cli_rig.main()
