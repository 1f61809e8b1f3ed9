#!/usr/bin/python3
"""orvane-cli with a station database (produce --store, store init, units) against the board
simulator: SQLite on one bench, and Debian's PostgreSQL server started for the test in a folder
of its own (its socket there, no TCP port) with two stations sharing it.

Run one group:  /usr/bin/python3 cli_store_test.py Store_Sqlite
The shared parts are in cli_rig.py and cli_produce_test.py.
"""

import csv
import glob
import io
import json
import os
import pwd
import re
import shutil
import signal
import socket
import sqlite3
import subprocess
import tempfile
import time
import unittest

import cli_rig
from cli_produce_test import Produce_Rig
from cli_rig import FIXTURE, crc_over, image, wait_for

SERIAL = "0x1FF0:4:1000:1:be"


class Store_Sqlite(Produce_Rig):
    """One bench on an SQLite file: store init, produce --store, units, and what is refused."""

    def store_run(self, store, *args):
        return Cli_Case_start(self, "produce", FIXTURE, "--chip", "AT89S52", "--serial", SERIAL,
                              "--store", store, *args)

    def test_a_bench_on_sqlite(self):
        db = os.path.join(self.tmp, "line.db")
        store = "sqlite:" + db
        board = self.board()
        # Nothing is made by a run: the store is made once, and made again changes nothing.
        r = self.cli("produce", FIXTURE, "--chip", "AT89S52", "--port", board.path,
                     "--store", store)
        self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
        self.assertIn("%s: no such file (orvane-cli store init %s makes the station database)"
                      % (db, store), r.stderr)
        self.assertFalse(os.path.exists(db))
        self.assertIn("the station database %s is made (schema 1)" % store,
                      self.ok("store", "init", store).stdout)
        self.assertIn("the station database %s has schema 1 already; nothing changed" % store,
                      self.ok("store", "init", store).stdout)

        run = self.store_run(store, "--port", board.path, "--station", "bench-1", "--count", "2")
        for n in range(2):
            self.control(board, "insert AT89S52")
            wait_for(lambda: self.text(run.out).count(": PASS") > n or run.poll() is not None,
                     "unit %d" % (n + 1))
            self.assertEqual(self.dump(board, "chip%d.bin" % n), self.programmed(1000 + n))
        self.assertEqual(run.wait(timeout=60), 0, self.text(run.err))
        self.assertIn("; store: %s as station bench-1" % store, self.text(run.out))
        self.assertFalse(os.path.exists("orvane-units.csv"))

        rows = list(csv.DictReader(io.StringIO(self.ok("units", store, "--csv").stdout)))
        self.assertEqual([(r["unit"], r["station"], r["port"], r["serial"], r["result"])
                          for r in rows],
                         [("1", "bench-1", board.path, "1000", "PASS"),
                          ("2", "bench-1", board.path, "1001", "PASS")])
        self.assertEqual(list(rows[0]), ["time", "station", "port", "unit", "serial", "signature",
                                         "crc32", "steps", "result", "seconds", "fail_address",
                                         "status"])
        # The chip's CRC-32 over the image's range.
        self.assertEqual(rows[0]["crc32"], crc_over(self.programmed(1000), image(FIXTURE, 0)[1]))
        events = [json.loads(line) for line in self.ok("--json", "units", store).stdout.splitlines()]
        self.assertEqual([(e["event"], e.get("serial")) for e in events],
                         [("unit", "1000"), ("unit", "1001"), ("result", None)])
        day = rows[0]["time"][:10]
        self.assertIn("%s  bench-1  %s  2 passed, 0 failed, yield 100.0 %%" % (day, board.path),
                      self.ok("units", store, "--yield").stdout)
        self.assertEqual(self.ok("units", store, "--since", "2999-01-01", "--csv").stdout
                         .splitlines()[1:], [])

        # Another image on the same serial numbers is another job: refused
        # before any port opens. A newer schema is left alone.
        sent = len(board.commands())
        other = self.hex_file("other.hex", b"\x02\x00\x30")
        r = self.cli("produce", other, "--chip", "AT89S52", "--port", board.path, "--serial",
                     SERIAL, "--store", store)
        self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
        self.assertIn("%s keeps the serial numbers %s for the AT89S52 with the image of CRC-32 "
                      % (store, SERIAL), r.stderr)
        with sqlite3.connect(db) as c:
            c.execute("UPDATE orvane_schema SET version = 7")
        for args in (["store", "init", store], ["units", store],
                     ["produce", FIXTURE, "--chip", "AT89S52", "--port", board.path, "--store",
                      store]):
            with self.subTest(args=args[0]):
                r = self.cli(*args)
                self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
                self.assertIn("has schema 7, made by a newer ORVANE; this ORVANE knows schema 1",
                              r.stderr)
        self.assertEqual(len(board.commands()), sent, "nothing may reach the board")

    def test_one_run_per_station_name(self):
        one_run_per_station(self, "sqlite:" + os.path.join(self.tmp, "line.db"))

    def test_no_password_on_the_command_line_nor_in_a_job(self):
        board = self.board()
        job = os.path.join(self.tmp, "line.orvjob")
        cases = [
            ["produce", FIXTURE, "--chip", "AT89S52", "--port", board.path, "--store",
             "postgresql://line:secret@db/production"],
            ["produce", FIXTURE, "--chip", "AT89S52", "--port", board.path, "--store",
             "postgresql://line@db/production?password=secret"],
            ["job", "create", job, FIXTURE, "--chip", "AT89S52", "--store",
             "postgresql://line:secret@db/production"],
        ]
        for args in cases:
            with self.subTest(args=args[-1]):
                r = self.cli(*args)
                self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
                self.assertIn("the connection string holds a password; a password never goes "
                              "into the store's name (nor onto the command line or into a job "
                              "file): put it in ~/.pgpass (or the file PGPASSFILE names), or in "
                              "PGPASSWORD", r.stderr)
        self.assertFalse(os.path.exists(job))
        # A job keeps the store; produce --job runs on it; one edited to hold
        # a password is refused.
        store = "sqlite:" + os.path.join(self.tmp, "line.db")
        self.ok("store", "init", store)
        self.ok("job", "create", job, FIXTURE, "--chip", "AT89S52", "--serial", SERIAL,
                "--store", store, "--count", "1")
        self.assertIn("  store         " + store, self.ok("job", "show", job).stdout)
        run = Cli_Case_start(self, "produce", "--job", job, "--port", board.path,
                             "--station", "op")
        self.control(board, "insert AT89S52")
        self.assertEqual(run.wait(timeout=60), 0, self.text(run.err))
        self.assertIn(",op,%s,1,1000," % board.path, self.ok("units", store, "--csv").stdout)
        r = self.cli("produce", "--job", job, "--port", board.path, "--store", store)
        self.assertIn("--store can't be given with --job: the job sets it", r.stderr)
        with open(job) as f:
            text = f.read()
        with open(job, "w") as f:
            f.write(text.replace("store = " + store, "store = postgresql://l:pw@db/line"))
        r = self.cli("produce", "--job", job, "--port", board.path)
        self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
        self.assertIn("store: a password never goes into a job file: put it in ~/.pgpass",
                      r.stderr)


def Cli_Case_start(case, *args):
    """orvane-cli in the background, without the --log produce's rig adds."""
    return cli_rig.Cli_Case.start(case, *args)


def one_run_per_station(case, store):
    """Two runs under one station name on `store`: the second is refused before any port opens,
    with who holds the name, and the first's unit under way stays its own; another name runs
    beside it; once the first is killed, its name is free and its number in a unit retired."""
    case.ok("store", "init", store)

    def station(name, board):
        return Cli_Case_start(case, "produce", FIXTURE, "--chip", "AT89S52", "--serial", SERIAL,
                              "--store", store, "--station", name, "--port", board.path)

    def programming(board):
        board.new_commands()
        case.control(board, "insert AT89S52")
        wait_for(lambda: any(c.startswith("11") for c in board.new_commands()),
                 "programming on " + board.path)

    # Slow writes: the unit is under way, its number pending, while the second run starts.
    slow, other = case.board("--write-delay-us", "3000"), case.board()
    first = station("bench-1", slow)
    wait_for(lambda: case.waiting(first, slow) == 1, "the first run waiting")
    programming(slow)
    r = case.cli("produce", FIXTURE, "--chip", "AT89S52", "--serial", SERIAL, "--store", store,
                 "--station", "bench-1", "--port", other.path, timeout=30)
    case.assertEqual(r.returncode, 2, r.stdout + r.stderr)
    held = re.search(r"station bench-1 is already running on the station database %s \(host "
                     r"(.*), PID (\d+), since (\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)\): "
                     r"stop that run, or give this one another --station" % re.escape(store),
                     r.stderr)
    case.assertIsNotNone(held, r.stderr)
    case.assertEqual((held.group(1), int(held.group(2))), (socket.gethostname(), first.pid))
    case.assertEqual(other.commands(), [], "nothing may reach the board")
    # The first run's unit passes with its number: the refused run took nothing from it.
    wait_for(lambda: ": PASS" in case.text(first.out) or first.poll() is not None,
             "the first run's unit")
    case.assertIsNone(first.poll(), case.text(first.err))
    case.assertEqual(case.dump(slow, "first.bin"), case.programmed(1000))
    rows = list(csv.DictReader(io.StringIO(case.ok("units", store, "--csv").stdout)))
    case.assertEqual([(u["station"], u["serial"], u["result"]) for u in rows],
                     [("bench-1", "1000", "PASS")])

    # Another station name runs beside it.
    beside = station("bench-2", other)
    wait_for(lambda: case.waiting(beside, other) == 1 or beside.poll() is not None,
             "bench-2 waiting")
    case.assertIsNone(beside.poll(), case.text(beside.err))

    # The first killed in the middle of a unit: its name is free for the next run of bench-1,
    # which retires the number the killed unit held.
    programming(slow)
    first.send_signal(signal.SIGKILL)
    first.wait(timeout=10)
    again = station("bench-1", slow)
    wait_for(lambda: "serial 1001 was in a unit on %s when the last run ended" % slow.path
             in case.text(again.err) or again.poll() is not None, "the killed unit retired")
    case.assertIsNone(again.poll(), case.text(again.err))
    for run in (again, beside):
        run.send_signal(signal.SIGINT)
        case.assertEqual(run.wait(timeout=60), 130, case.text(run.err))
    rows = list(csv.DictReader(io.StringIO(case.ok("units", store, "--csv").stdout)))
    case.assertEqual([(u["station"], u["serial"], u["result"]) for u in rows],
                     [("bench-1", "1000", "PASS"), ("bench-1", "1001", "ABORTED")])


class Postgres:
    """Debian's PostgreSQL server in a folder of its own, as the postgres user when the test
    runs as root; its socket in that folder, no TCP port."""

    def __init__(self):
        found = sorted(glob.glob("/usr/lib/postgresql/*/bin/initdb"))
        self.bin = os.path.dirname(found[-1]) if found else None
        self.folder = None

    def missing(self):
        """Why the server can't run here at all, or None."""
        if not self.bin:
            return "Debian's postgresql is not installed (scripts/deps installs it)"
        plugins = glob.glob("/usr/lib/*/qt6/plugins/sqldrivers/libqsqlpsql.so")
        if not plugins:
            return "Qt's PostgreSQL driver is not installed (libqt6sql6-psql)"
        if os.geteuid() == 0:
            try:
                pwd.getpwnam("postgres")
            except KeyError:
                return "no postgres user to run the server as"
        return None

    def run(self, *args, check=True):
        user = ["runuser", "-u", "postgres", "--"] if os.geteuid() == 0 else []
        return subprocess.run(user + list(args), check=check, capture_output=True, text=True,
                              timeout=120, stdin=subprocess.DEVNULL)

    def make(self):
        self.folder = tempfile.mkdtemp(prefix="orvane-pg-")
        if os.geteuid() == 0:
            entry = pwd.getpwnam("postgres")
            os.chown(self.folder, entry.pw_uid, entry.pw_gid)
        self.data = os.path.join(self.folder, "data")
        self.run(os.path.join(self.bin, "initdb"), "-D", self.data, "--auth=trust", "-U",
                 "postgres", "-E", "UTF8", "--no-sync")
        self.start()
        self.sql("CREATE ROLE orvane LOGIN")
        self.sql("CREATE DATABASE line OWNER orvane")

    def start(self):
        self.run(os.path.join(self.bin, "pg_ctl"), "-D", self.data, "-l",
                 os.path.join(self.folder, "server.log"), "-w", "-o",
                 "-k %s -c listen_addresses='' -c fsync=off" % self.folder, "start")

    def stop(self):
        self.run(os.path.join(self.bin, "pg_ctl"), "-D", self.data, "-m", "fast", "-w", "stop",
                 check=False)

    def remove(self):
        if self.folder:
            self.stop()
            shutil.rmtree(self.folder, ignore_errors=True)

    def sql(self, statement, database="postgres"):
        """Rows of one statement as the superuser, each a tuple of texts."""
        r = self.run(os.path.join(self.bin, "psql"), "-h", self.folder, "-U", "postgres", "-d",
                     database, "-At", "-F", "\t", "-c", statement)
        return [tuple(line.split("\t")) for line in r.stdout.splitlines()]

    def store(self, database="line"):
        return "postgresql://orvane@/%s?host=%s" % (database, self.folder)


class Store_Postgresql(Produce_Rig):
    """Two stations, two boards each, on one PostgreSQL database: 40 units, a station killed in
    the middle of a unit and started again, the server stopped in the middle of the run and
    started again. In the end every number is in one chip and in the store once."""

    UNITS = 40

    @classmethod
    def setUpClass(cls):
        cls.pg = Postgres()
        why = cls.pg.missing()
        if why:
            raise unittest.SkipTest(why)
        cls.pg.make()

    @classmethod
    def tearDownClass(cls):
        cls.pg.remove()

    def passes(self):
        """PASS records in the store, by port."""
        return dict((port, int(n)) for port, n in self.pg.sql(
            "SELECT port, COUNT(*) FROM orvane_units WHERE result = 'PASS' GROUP BY port",
            "line"))

    def station(self, name, boards):
        ports = [a for b in boards for a in ("--port", b.path)]
        return Cli_Case_start(self, "produce", FIXTURE, "--chip", "AT89S52", "--serial", SERIAL,
                              "--store", self.pg.store(), "--station", name, *ports)

    def test_one_run_per_station_name(self):
        # A database of its own: the other case counts every unit of its own.
        self.pg.sql("CREATE DATABASE stations OWNER orvane")
        one_run_per_station(self, self.pg.store("stations"))

    def test_two_stations_a_killed_station_and_a_stopped_server(self):
        store = self.pg.store()
        self.assertIn("is made (schema 1)", self.ok("store", "init", store).stdout)
        self.assertIn("has schema 1 already; nothing changed",
                      self.ok("store", "init", store).stdout)
        # A1 programs slowly, so the test can kill station A in its program step.
        a1, a2 = self.board("--write-delay-us", "1500"), self.board()
        b1, b2 = self.board(), self.board()
        boards = {"A": [a1, a2], "B": [b1, b2]}
        runs = {name: self.station(name, bs) for name, bs in boards.items()}
        chips = []  # the flash of every chip taken out after its unit passed
        in_socket = {}  # board path -> the store's passes on its port when the chip went in
        self.up = True

        def tend(goal, only=None):
            """As a person at the line: a chip whose pass the store holds comes out, a fresh one
            goes into an empty socket, until `goal` chips passed."""
            if not self.up:
                return
            passes = self.passes()
            for s in [b for name, bs in boards.items() for b in bs if only in (None, name)]:
                if s.path in in_socket:
                    if passes.get(s.path, 0) > in_socket[s.path]:
                        chips.append(self.dump(s, "chip%d.bin" % len(chips)))
                        del in_socket[s.path]
                elif len(chips) + len(in_socket) < goal:
                    in_socket[s.path] = passes.get(s.path, 0)
                    self.control(s, "insert AT89S52")

        def run_until(goal, what, only=None):
            def done():
                tend(goal, only)
                for name, run in runs.items():
                    self.assertIsNone(run.poll(), "station %s ended: %s" % (
                        name, self.text(run.err)))
                return len(chips) >= goal
            wait_for(done, what, timeout=240)

        run_until(10, "the first 10 units")

        # Station A is killed in the middle of a unit on A1: its number was
        # taken before the program step and may be in the chip.
        while a1.path in in_socket:
            tend(10)
            time.sleep(0.05)
        a1.new_commands()
        in_socket[a1.path] = self.passes().get(a1.path, 0)
        self.control(a1, "insert AT89S52")
        wait_for(lambda: any(c.startswith("11") for c in a1.new_commands()), "A1 programming")
        [(killed,)] = self.pg.sql("SELECT number FROM orvane_serials WHERE state = 'pending' AND "
                                  "station = 'A' AND port = '%s'" % a1.path, "line")
        runs["A"].send_signal(signal.SIGKILL)
        runs["A"].wait(timeout=10)
        # The chip stays in; A started again retires the number and programs
        # the chip again with another.
        runs["A"] = self.station("A", boards["A"])
        wait_for(lambda: "serial %s was in a unit on %s when the last run ended" % (killed, a1.path)
                 in self.text(runs["A"].err), "the killed unit's number retired")
        run_until(24, "24 units")

        # The server stops in the middle of the run: each station stops before
        # its next unit, saying why; nothing recorded is lost.
        before = self.pg.sql("SELECT unit, station, port, serial, result FROM orvane_units "
                             "ORDER BY unit", "line")
        while len(in_socket) < 4:  # every socket busy, so both stations meet the stop
            tend(self.UNITS)
            time.sleep(0.05)
        self.pg.stop()
        self.up = False
        for name, run in runs.items():
            self.assertEqual(run.wait(timeout=120), 4, self.text(run.err))
            err = self.text(run.err)
            self.assertIn("the station database %s can't be reached" % store, err, name)
            self.assertIn("start the station again once it is back", err, name)
        self.pg.start()
        self.up = True
        self.assertEqual(self.pg.sql("SELECT unit, station, port, serial, result FROM "
                                     "orvane_units ORDER BY unit", "line")[:len(before)], before)
        # Chips the stations did not record stay in their sockets; started
        # again, the stations program them (again) and carry on.
        for s in in_socket:
            in_socket[s] = self.passes().get(s, 0)
        runs = {name: self.station(name, bs) for name, bs in boards.items()}
        run_until(self.UNITS, "all %d units" % self.UNITS)
        for run in runs.values():
            run.send_signal(signal.SIGINT)
        for name, run in runs.items():
            self.assertEqual(run.wait(timeout=60), 130, self.text(run.err))

        # Every number once among the chips and once in the store.
        units = self.pg.sql("SELECT unit, station, port, serial, result, crc32 FROM orvane_units "
                            "ORDER BY unit", "line")
        self.assertEqual([int(u[0]) for u in units], list(range(1, len(units) + 1)))
        passed = {}
        for unit in units:
            if unit[4] == "PASS":
                self.assertNotIn(unit[3], passed, "serial %s passed twice" % unit[3])
                passed[unit[3]] = unit
        in_chips = [str(int.from_bytes(flash[0x1FF0:0x1FF4], "big")) for flash in chips]
        self.assertEqual(len(chips), self.UNITS)
        self.assertEqual(sorted(in_chips), sorted(passed))
        for number, flash in zip(in_chips, chips):
            self.assertEqual(flash, self.programmed(int(number)), number)
            self.assertEqual(crc_over(flash, image(FIXTURE, 0)[1]), passed[number][5])
        serials = dict(self.pg.sql("SELECT number, state FROM orvane_serials", "line"))
        self.assertEqual(sorted(n for n, state in serials.items() if state == "passed"),
                         sorted(passed))
        # The killed unit's number: never in a chip, never again in a unit,
        # aborted in the store and listed as such.
        self.assertEqual(serials[killed], "aborted")
        self.assertNotIn(killed, in_chips)
        self.assertEqual([(u[1], u[2], u[4]) for u in units if u[3] == killed],
                         [("A", a1.path, "ABORTED")])
        self.assertNotIn("pending", serials.values())
        self.assertIn("  A  %s  ABORTED  serial %s" % (a1.path, killed),
                      self.ok("units", store).stdout)
        yields = [json.loads(line) for line in
                  self.ok("--json", "units", store, "--yield").stdout.splitlines()]
        self.assertEqual(sum(e["passed"] for e in yields if e["event"] == "yield"), self.UNITS)
        self.assertEqual({e["station"] for e in yields if e["event"] == "yield"}, {"A", "B"})

    def test_a_number_set_free_by_hand_is_not_handed_out_again(self):
        """The store changed outside ORVANE: a passed number set free, the next number set back.
        The station takes no number a unit holds: it stops, saying both facts, and the chip in
        its socket never gets the number."""
        self.pg.sql("CREATE DATABASE edited OWNER orvane")
        store = self.pg.store().replace("/line?", "/edited?")
        self.ok("store", "init", store)
        board = self.board()

        def station():
            return Cli_Case_start(self, "produce", FIXTURE, "--chip", "AT89S52", "--serial",
                                  SERIAL, "--store", store, "--station", "S", "--port",
                                  board.path, "--count", "1")
        run = station()
        self.control(board, "insert AT89S52")
        self.assertEqual(run.wait(timeout=60), 0, self.text(run.err))
        self.assertEqual(self.dump(board, "first.bin"), self.programmed(1000))
        cases = [
            ("a passed number set free",
             "UPDATE orvane_serials SET state = 'free' WHERE number = 1000",
             "says serial 1000 is free, but unit 1 lists 1000 as PASS"),
            ("the next number set back",
             "UPDATE orvane_serials SET state = 'passed' WHERE number = 1000; "
             "UPDATE orvane_series SET next_number = 1000",
             "says the next new serial number is 1000, but unit 1 lists 1000 as PASS"),
        ]
        for name, edit, refused in cases:
            with self.subTest(name):
                self.pg.sql(edit, "edited")
                run = station()
                self.control(board, "insert AT89S52")
                self.assertEqual(run.wait(timeout=60), 4, self.text(run.err))
                self.assertIn("the station database %s %s: it is not handed out again"
                              % (store, refused), self.text(run.err))
                flash = self.dump(board, "%s.bin" % name.replace(" ", "-"))
                self.assertEqual(flash[0x1FF0:0x1FF4], b"\xff" * 4, "the chip got a number")
        self.assertEqual(self.pg.sql("SELECT serial FROM orvane_units WHERE result = 'PASS'",
                                     "edited"), [("1000",)])


if __name__ == "__main__":
    cli_rig.main()
