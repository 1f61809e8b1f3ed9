#!/usr/bin/python3
"""A long production run without --serial on a board whose signature reads bounce at random
(FFFFFF, no reply, a changed digit), with a person at the bench who leaves each chip in for a
while after its unit, takes it out and puts in the next, now slowly, now at once. Not part of
the test suite: it takes a few minutes.

    ORVANE_BIN=build/bin ORVANE_FIXTURE=tests/data/fixture/blink.hex \\
        /usr/bin/python3 tests/cli/produce_bounce_check.py [--chips 30] [--bounce 20] \\
        [--kinds fng] [--seed N]

It prints the figures (chips, PASS lines, chips logged PASS twice, PASS chips that do not hold
the image) and exits 1 when a chip was logged PASS twice or a PASS chip does not hold the image.
"""

import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import cli_rig
from cli_rig import CLI, FIXTURE, Sim, image, wait_for

TOP = 0x1FFF  # an AT89S52


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--chips", type=int, default=30)
    parser.add_argument("--bounce", type=int, default=20, help="per cent of signature reads")
    parser.add_argument("--kinds", default="fng", help="of f (FFFFFF), n (no reply), g")
    parser.add_argument("--seed", type=int, default=None)
    args = parser.parse_args()
    if not (os.access(CLI, os.X_OK) and os.path.exists(FIXTURE)):
        sys.exit("set ORVANE_BIN to the folder of orvane-cli and orvane-board-sim, "
                 "and ORVANE_FIXTURE to a HEX file")
    seed = args.seed if args.seed is not None else random.SystemRandom().randrange(1 << 32)
    rng = random.Random(seed)
    data, _ = image(FIXTURE, TOP)
    tmp = tempfile.mkdtemp(prefix="orvane-bounce-")
    config = os.path.join(tmp, "none.kov")
    open(config, "w").close()
    fifo = os.path.join(tmp, "ctl")
    board = Sim(tmp, "--chip", "none", "--control", fifo, "--bounce",
                "%d:%d" % (args.bounce, seed), "--bounce-kinds", args.kinds)
    log = os.path.join(tmp, "units.csv")
    out = open(os.path.join(tmp, "out.txt"), "w+")
    run = subprocess.Popen([CLI, "--config", config, "produce", FIXTURE, "--chip", "AT89S52",
                            "--port", board.path, "--log", log], stdout=out,
                           stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, text=True,
                           env=dict(os.environ, XDG_CONFIG_HOME=tmp))

    def control(command):
        with open(fifo, "w") as f:
            f.write(command + "\n")
        wait_for(lambda: "# " + command in board.lines(), command)

    def records():
        return cli_rig.Cli_Case.records(log)

    def reads():
        return board.commands().count("23")

    per_chip = []  # (the results of the units logged while it was in, its flash)
    try:
        for chip in range(args.chips):
            before = len(records())
            control("insert AT89S52")
            wait_for(lambda: len(records()) > before, "the unit of chip %d" % (chip + 1),
                     timeout=120)
            # Left in for a while after its unit, as the person gets to it.
            linger = rng.choice([0, 2, 6, 12, 20])
            start = reads()
            wait_for(lambda: reads() >= start + linger, "polls with the chip in", timeout=300)
            path = os.path.join(tmp, "chip%d.bin" % chip)
            control("remove " + path)
            with open(path, "rb") as f:
                flash = f.read()
            # The next chip at once, or after a few seconds; a unit that was
            # still running when the chip came out is logged by then.
            time.sleep(rng.choice([0, 0, 0.3, 1.0, 2.5]))
            per_chip.append((before, flash))
    finally:
        run.send_signal(signal.SIGINT)
        run.wait(timeout=60)
        board.stop()

    rows = records()
    out.seek(0)
    text = out.read()
    twice = 0
    not_image = 0
    for i, (before, flash) in enumerate(per_chip):
        until = per_chip[i + 1][0] if i + 1 < len(per_chip) else len(rows)
        results = [r["result"] for r in rows[before:until]]
        passes = results.count("PASS")
        twice += passes > 1
        not_image += passes > 0 and flash != data
    print("seed %d, bounce %d %% of signature reads (%s)" % (seed, args.bounce, args.kinds))
    print("chips %d, units logged %d, PASS lines %d, chips logged PASS twice %d, "
          "PASS chips not holding the image %d, said still in %d times"
          % (len(per_chip), len(rows), text.count(": PASS"), twice, not_image,
             text.count("still the chip that")))
    shutil.rmtree(tmp, ignore_errors=True)
    return 1 if twice or not_image else 0


if __name__ == "__main__":
    sys.exit(main())
