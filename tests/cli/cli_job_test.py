#!/usr/bin/python3
"""orvane-cli against the board simulator:
production job files (job create, job show) and the runs made from them (produce --job).

Run one group:  /usr/bin/python3 cli_job_test.py Produce_Job
The shared parts are in cli_rig.py and cli_produce_test.py.
"""

import json
import os
import shutil
import signal

import intelhex

import cli_rig
from cli_rig import FIXTURE, Cli_Case, crc, crc_over, image, wait_for
from cli_produce_test import Produce_Rig


def file_crc(path):
    """The file's checksum a job keeps: the CRC-32 of the file's bytes."""
    with open(path, "rb") as f:
        return crc(f.read())


def image_crc(path):
    """The image's CRC-32 as a job shows it: 0000 to its last data address."""
    if path.endswith(".bin"):
        with open(path, "rb") as f:
            data = f.read()
        return crc_over(data, len(data) - 1)
    data, end = image(path, 0xFFFF)
    return crc_over(data, end)


class Job_Rig(Produce_Rig):
    """A folder of jobs beside the images, and runs of produce whose units are
    taken with their flash."""

    def setUp(self):
        super().setUp()
        self.jobs = os.path.join(self.tmp, "jobs")
        os.mkdir(self.jobs)
        self.image = os.path.join(self.tmp, "blink.hex")
        shutil.copy(FIXTURE, self.image)

    def job_text(self, path):
        """A file's text (a job's, or any other)."""
        with open(path) as f:
            return f.read()

    def job_lines(self, path):
        """The job's keys and values."""
        lines = {}
        for line in self.job_text(path).splitlines():
            if line and not line.startswith("#"):
                key, value = line.split(" = ", 1)
                lines[key] = value
        return lines

    def edit_job(self, path, key, line):
        """The job with the line of `key` replaced by `line` (None: left out)."""
        text = self.job_text(path).splitlines()
        at = [i for i, l in enumerate(text) if l.startswith(key + " =")][0]
        if line is None:
            del text[at]
        else:
            text[at] = line
        with open(path, "w") as f:
            f.write("\n".join(text) + "\n")

    def launch(self, *args, cwd=None):
        """orvane-cli in the background with these arguments alone."""
        return Cli_Case.start(self, *args, cwd=cwd)

    def wire(self, board):
        """What went over the board's line: the trace without its control lines."""
        return [line for line in board.lines() if not line.startswith("# ")]

    def produce_units(self, args, log, board, inserts, cwd=None):
        """A run of produce with `args` that ends on its own (--count): a chip
        put in for each of `inserts` once the run waits for one, and taken out
        once its unit is logged. Answers the log's rows, the flash of each chip
        and the run's standard output."""
        run = self.launch(*args, cwd=cwd)
        flashes = []
        for k, insert in enumerate(inserts):
            wait_for(lambda: self.waiting(run, board) >= k + 1 or run.poll() is not None,
                     "the run to wait for chip %d" % (k + 1))
            self.assertIsNone(run.poll(), self.text(run.out) + self.text(run.err))
            self.control(board, insert)
            self.unit(run, log, k + 1)
            flashes.append(self.dump(board, "%s-%d.bin" % (os.path.basename(board.fifo), k)))
        self.assertEqual(run.wait(timeout=60), 0, self.text(run.out) + self.text(run.err))
        return self.records(log), flashes, self.text(run.out)


class Produce_Job(Job_Rig):
    """produce --job runs what the job holds, and refuses a job that does not
    hold up before anything reaches a board."""

    def test_a_job_runs_as_its_options_do_unit_for_unit(self):
        binary = os.path.join(self.tmp, "blink.bin")
        h = intelhex.IntelHex(FIXTURE)
        h.tobinfile(binary, start=0)
        inside = os.path.join(self.jobs, "inside.hex")  # kept relative in the job
        shutil.copy(FIXTURE, inside)
        ok = "insert AT89S52"
        bad = "insert AT89S52 fail-verify-at 10"  # the fixture has data there
        cases = [
            # (what, image, options, chips put in, the log beside the job)
            ("serial numbers, one unit failing", self.image,
             ["--serial", "0x1FF0:4:1000", "--count", "2"], [bad, ok, ok], False),
            ("lock and steps, BCD numbers by 3", inside,
             ["--steps", "erase,program,verify", "--lock", "2", "--serial", "0x1FF0:2:7:3:bcd",
              "--count", "2"], [ok, ok], True),
            ("a binary image, its bytes under the serial number", binary,
             ["--serial", "0x0010:2:500:1:le", "--serial-overwrite", "--count", "1"], [ok],
             False),
            ("no serial numbers, detect first", self.image,
             ["--steps", "detect,erase,blank,program,verify", "--count", "1"], [bad, ok], False),
            ("an image named .txt read as HEX", os.path.join(self.tmp, "blink.txt"),
             ["--format", "hex", "--count", "1"], [ok], False),
        ]
        shutil.copy(FIXTURE, os.path.join(self.tmp, "blink.txt"))
        skip = {"time", "seconds", "port"}
        for n, (what, image, options, inserts, beside) in enumerate(cases):
            with self.subTest(what):
                given_log = os.path.join(self.tmp, "given%d.csv" % n)
                given_board = self.board()
                rows, flashes, out = self.produce_units(
                    ["produce", image, "--chip", "AT89S52", "--port", given_board.path,
                     "--log", given_log, *options], given_log, given_board, inserts)

                job = os.path.join(self.jobs, "case%d.orvjob" % n)
                job_log = (os.path.join(self.jobs, "orvane-units.csv") if beside
                           else os.path.join(self.tmp, "job%d.csv" % n))
                made = self.cli("job", "create", job, image, "--chip", "at89s52", *options,
                                *([] if beside else ["--log", job_log]))
                self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
                self.assertIn("job written: %s (CRC-32 %s; file checksum %s)"
                              % (job, image_crc(image), file_crc(image)), made.stdout)
                lines = self.job_lines(job)
                self.assertEqual(lines["image"], "inside.hex" if image == inside else image)
                self.assertEqual(lines["log"], "orvane-units.csv" if beside else job_log)
                # Run from another folder: the job's paths are taken from its own.
                job_board = self.board()
                job_rows, job_flashes, job_out = self.produce_units(
                    ["produce", "--job", job, "--port", job_board.path], job_log, job_board,
                    inserts, cwd=self.jobs if n % 2 else "/")

                self.assertEqual(len(job_rows), len(rows))
                self.assertEqual([{k: v for k, v in r.items() if k not in skip}
                                  for r in job_rows],
                                 [{k: v for k, v in r.items() if k not in skip} for r in rows])
                self.assertEqual(job_flashes, flashes)
                self.assertEqual(out.splitlines()[-1].split(", mean")[0],
                                 job_out.splitlines()[-1].split(", mean")[0])
                if "--serial" in options:
                    with open(given_log + ".serial") as a, open(job_log + ".serial") as b:
                        self.assertEqual(a.read(), b.read())
        # The flash of a case with serial numbers: each passed chip its own number.
        self.assertGreater(len(flashes), 0)

    def test_a_job_that_does_not_hold_up_sends_nothing(self):
        board = self.board()
        log = os.path.join(self.jobs, "orvane-units.csv")
        job = os.path.join(self.jobs, "line.orvjob")
        made = self.cli("job", "create", job, self.image, "--chip", "AT89S52", "--serial",
                        "0x1FF0:4:1000")
        self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
        good = self.job_text(job)
        recorded = file_crc(self.image)

        def changed_image():
            with open(self.image, "a") as f:
                f.write("\n")  # a blank line more: the same image, another file
            return ("%s: the image changed since the job was made: file checksum %s recorded, "
                    "%s now" % (job, recorded, file_crc(self.image)))

        def moved_image():
            os.rename(self.image, self.image + ".old")
            return "%s: %s: no such file" % (job, self.image)

        def edit(key, line):
            return lambda: self.edit_job(job, key, line)

        cases = [
            ("a changed image", changed_image, None),
            ("a missing image", moved_image, None),
            ("an unknown key", edit("chip", "chips = AT89S52"),
             "%s: line 3: unknown key 'chips'" % job),
            ("an unknown chip", edit("chip", "chip = AT89X"),
             "%s: line 3: chip: unknown chip 'AT89X'" % job),
            ("a bad step", edit("steps", "steps = erase,burn"),
             "%s: line 8: steps: unknown step 'burn' (steps: detect,erase,blank,program,verify,"
             "lock)" % job),
            ("a newer format with keys of its own",
             lambda: (self.edit_job(job, "format", "format = 2\nfixture = clamp-4"),
                      self.edit_job(job, "chip", "chip = AT89S99")),
             "%s: this job is of format 2, made by a newer ORVANE; this ORVANE reads format 1"
             % job),
            ("a missing key", edit("image_crc32", None), "%s: the key 'image_crc32' is missing"
             % job),
            # A unit passes only once its chip has been read back.
            ("steps that never read back", edit("steps", "steps = erase,blank,program"),
             "%s: the steps erase,blank,program program the chip and never read it back: a unit "
             "passes only once its chip has been read back; add the verify step "
             "(erase,blank,program,verify)" % job),
            ("no job", lambda: os.remove(job), "%s: no such file" % job),
        ]
        for what, spoil, text in cases:
            with self.subTest(what):
                said = spoil()
                r = self.cli("produce", "--job", job, "--port", board.path)
                self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
                self.assertIn(text or said, r.stderr)
                self.assertEqual(self.wire(board), [], "nothing may reach the board")
                self.assertEqual(sorted(os.listdir(self.jobs)),
                                 [] if what == "no job" else ["line.orvjob"])
                # Put back for the next case.
                if os.path.exists(self.image + ".old"):
                    os.rename(self.image + ".old", self.image)
                shutil.copy(FIXTURE, self.image)
                with open(job, "w") as f:
                    f.write(good)
        self.assertFalse(os.path.exists(log))

        # What the job sets is not given beside it, nor the image.
        for args, text in [
                (["--steps", "erase,program"], "--steps can't be given with --job: the job sets it"),
                (["--chip", "AT89S52"], "--chip can't be given with --job: the job sets it"),
                (["--log", log], "--log can't be given with --job: the job sets it"),
                ([self.image], "produce --job takes no image file: the job names it")]:
            with self.subTest(args=args):
                r = self.cli("produce", "--job", job, "--port", board.path, *args)
                self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
                self.assertIn(text, r.stderr)
        self.assertEqual(self.wire(board), [])
        self.assertFalse(os.path.exists(log))

        # The job sound again: it runs, with the job's log beside it.
        run = self.launch("produce", "--job", job, "--port", board.path)
        self.control(board, "insert AT89S52")
        self.assertEqual(self.unit(run, log, 1)["serial"], "1000")
        run.send_signal(signal.SIGINT)
        self.assertEqual(run.wait(timeout=30), 130, self.text(run.err))


class Job_Create(Job_Rig):
    """job create writes a job only once everything in it holds, and replaces a
    job and nothing else; job show prints it and checks its image."""

    def test_a_job_is_written_with_its_paths_from_its_folder(self):
        os.mkdir(os.path.join(self.jobs, "images"))
        inside = os.path.join(self.jobs, "images", "blink.hex")
        shutil.copy(FIXTURE, inside)
        job = os.path.join(self.jobs, "line.orvjob")
        r = self.cli("job", "create", "jobs/line.orvjob", "jobs/images/blink.hex", "--chip",
                     "at89s52", "--steps", "erase,blank,program,verify", "--lock", "3",
                     "--serial", "0x1FF0:4:1000", "--count", "500", "--note",
                     "  board rev C, second batch ", cwd=self.tmp)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        # The image's CRC-32 as the window's Buffer line gives it, the file's
        # checksum (which locks the job to the file) beside it.
        self.assertEqual(r.stdout, "job written: jobs/line.orvjob (CRC-32 %s; file checksum %s)\n"
                         % (image_crc(inside), file_crc(inside)))
        self.assertRegex(r.stdout, r"CRC-32 [0-9A-F]{8} over 0000-01A6;")
        size = os.path.getsize(inside)
        self.assertEqual(self.job_text(job),
                         "# ORVANE production job: the chip, image, steps and serial numbers of a "
                         "run\n"
                         "format = 1\n"
                         "chip = AT89S52\n"
                         "image = images/blink.hex\n"
                         "image_size = %d\n"
                         "image_crc32 = %s\n"
                         "image_format = hex\n"
                         "steps = erase,blank,program,verify,lock\n"
                         "lock = 3\n"
                         "serial = 0x1FF0:4:1000:1:be\n"
                         "serial_overwrite = no\n"
                         "log = orvane-units.csv\n"
                         "count = 500\n"
                         "note = board rev C, second batch\n" % (size, file_crc(inside)))
        self.assertEqual(sorted(os.listdir(self.jobs)), ["images", "line.orvjob"])

        # Made again: replaced. An image and a log outside its folder: absolute.
        outside_log = os.path.join(self.tmp, "logs", "units.csv")
        os.mkdir(os.path.dirname(outside_log))
        r = self.cli("job", "create", "line.orvjob", "../blink.bin", "--chip", "AT89S52",
                     "--format", "hex", "--log", "../logs/units.csv", "--json", cwd=self.jobs)
        self.assertEqual(r.returncode, 2, r.stdout + r.stderr)  # no such file yet
        self.assertIn('"error":"../blink.bin: no such file"', r.stdout)
        shutil.copy(FIXTURE, os.path.join(self.tmp, "blink.bin"))
        r = self.cli("job", "create", "line.orvjob", "../blink.bin", "--chip", "AT89S52",
                     "--format", "hex", "--log", "../logs/units.csv", "--json", cwd=self.jobs)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        [event] = [json.loads(line) for line in r.stdout.splitlines()]
        self.assertEqual((event["event"], event["ok"], event["job"], event["image_crc32"],
                          event["crc32"]),
                         ("result", True, "line.orvjob", file_crc(FIXTURE), image_crc(FIXTURE)))
        lines = self.job_lines(job)
        self.assertEqual((lines["image"], lines["image_format"], lines["log"], lines["count"]),
                         (os.path.join(self.tmp, "blink.bin"), "hex", outside_log, "0"))
        for key in ["lock", "serial", "serial_overwrite", "note"]:
            self.assertNotIn(key, lines)

        # job show: the job, and whether its image is still the one recorded.
        r = self.cli("job", "show", job)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("  chip          AT89S52\n", r.stdout)
        self.assertIn("  count         until stopped\n", r.stdout)
        self.assertIn("  image         %s (hex, %d bytes, CRC-32 %s; file checksum %s)\n"
                      % (os.path.join(self.tmp, "blink.bin"), os.path.getsize(FIXTURE),
                         image_crc(FIXTURE), file_crc(FIXTURE)), r.stdout)
        self.assertIn("is the one the job recorded", r.stdout)
        with open(os.path.join(self.tmp, "blink.bin"), "a") as f:
            f.write(":00000001FF\n")
        r = self.cli("job", "show", job)
        self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
        self.assertIn("  chip          AT89S52\n", r.stdout)
        self.assertIn("%s: the image changed since the job was made: file checksum %s "
                      "recorded, %s now"
                      % (job, file_crc(FIXTURE), file_crc(os.path.join(self.tmp, "blink.bin"))),
                      r.stderr)
        # The image's CRC-32 is not shown for a file that is not the one recorded.
        self.assertNotIn(" over 0000-", r.stdout)

    def test_refusals_write_nothing(self):
        past = self.hex_file("past.hex", [0xAA], base=0x0800)
        notes = os.path.join(self.tmp, "notes.csv")
        with open(notes, "w") as f:
            f.write("what,ever\n")
        other_series = os.path.join(self.tmp, "other.csv")
        with open(other_series + ".serial", "w") as f:
            f.write("orvane-cli serial numbers\nfield 0x1FF0:4:1:1:be\nnext 9\n")
        # The image with CR-only line ends: its records are found as the image reads them.
        cr_only = os.path.join(self.tmp, "cr.hex")
        with open(self.image, "rb") as f, open(cr_only, "wb") as out:
            out.write(f.read().replace(b"\r\n", b"\n").replace(b"\n", b"\r"))
        job = os.path.join(self.jobs, "line.orvjob")
        chip = ["--chip", "AT89S52"]
        cases = [
            # (job, image, options, what stderr says)
            (job, self.image, [], "job create needs --chip NAME: a job names its chip"),
            (job, self.image, ["--chip", "AT89X"], "unknown chip 'AT89X' (the offered chips: "),
            (job, os.path.join(self.tmp, "none.hex"), chip,
             "%s: no such file" % os.path.join(self.tmp, "none.hex")),
            (job, past, ["--chip", "AT89S2051"],
             "holds data up to 0x0800, past the top of the AT89S2051 (0x07FF)"),
            (job, self.image, chip + ["--serial", "0x0000:2:1"],
             "has data at 0x0000-0x0001, where the serial number would go"),
            (job, cr_only, chip + ["--serial", "0x006D:2:1"],
             "has data at 0x006D-0x006E, where the serial number would go"),
            (job, self.image, chip + ["--serial", "0x1FF0:4:1", "--steps", "erase,verify"],
             "--serial needs the program step"),
            (job, self.image, ["--chip", "AT89S2051", "--lock", "3"],
             "the AT89S2051 has no Lock Bit3: use lock 1 or 2"),
            (job, self.image, chip + ["--steps", "erase,program,lock"],
             "the lock step needs a level: --lock 1|2|3"),
            (job, self.image, chip + ["--steps", "erase,program"],
             "the steps erase,program program the chip and never read it back"),
            (job, self.image, chip + ["--log", notes], "is not a unit log"),
            (job, self.image, chip + ["--log", os.path.join(self.tmp, "no", "u.csv")],
             "does not exist"),
            (job, self.image, chip + ["--serial", "0x1FF0:4:1000", "--log", other_series],
             "keeps the numbers of --serial 0x1FF0:4:1:1:be"),
            (job, self.image, chip + ["--log", job], "is the job file itself; give another --log"),
            (os.path.join(self.tmp, "no", "line.orvjob"), self.image, chip, "does not exist"),
            (self.jobs, self.image, chip, "%s: is a folder" % self.jobs),
        ]
        for job_path, image, options, text in cases:
            with self.subTest(options=options, job=job_path):
                r = self.cli("job", "create", job_path, image, *options)
                self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
                self.assertIn(text, r.stderr)
                self.assertEqual(os.listdir(self.jobs), [])
        self.assertFalse(os.path.exists(other_series))

        # Only a job is replaced: not the image, another file, the settings file.
        keep = {path: self.job_text(path) for path in (self.image, notes, self.config)}
        for job_path, text in [(self.image, "%s is the image file; not replaced." % self.image),
                               (notes, "%s exists and is no job file; not replaced." % notes),
                               (self.config, "%s is this program's settings file; not replaced."
                                % self.config)]:
            with self.subTest(job=job_path):
                r = self.cli("job", "create", job_path, self.image, *chip)
                self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
                self.assertIn(text, r.stderr)
        for path, text in keep.items():
            self.assertEqual(self.job_text(path), text)

        # Nor a file a running production keeps.
        board = self.board()
        log = os.path.join(self.tmp, "units.csv")
        run = self.start(log, "--port", board.path)
        wait_for(lambda: self.waiting(run, board) == 1, "the waiting message")
        for held, what in [(log, "log"), (log + ".serial", "serial-number state")]:
            with self.subTest(job=held):
                r = self.cli("job", "create", held, self.image, *chip)
                self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
                self.assertIn("%s is the %s of a running orvane-cli produce (PID %d); not "
                              "replaced." % (held, what, run.pid), r.stderr)
        self.assertFalse(os.path.exists(log + ".serial"))
        # A job whose log is that run's is made all the same: it is run later.
        r = self.cli("job", "create", job, self.image, *chip, "--log", log)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        run.send_signal(signal.SIGINT)
        self.assertEqual(run.wait(timeout=30), 130)

        # A job of a newer format is replaced, and says so when shown.
        with open(job, "w") as f:
            f.write("# a newer job\nformat = 7\nfixture = clamp\n")
        r = self.cli("job", "show", job)
        self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
        self.assertIn("%s: this job is of format 7, made by a newer ORVANE; this ORVANE reads "
                      "format 1" % job, r.stderr)
        self.assertEqual(self.cli("job", "create", job, self.image, *chip).returncode, 0)
        self.assertEqual(self.cli("job", "show", job).returncode, 0)


if __name__ == "__main__":
    cli_rig.main()
