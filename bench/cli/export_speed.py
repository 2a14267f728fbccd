#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Times the headless export of the generator's large plan archive as whole processes against
`unzip -p` of the same archive and against the inflate-and-parse floor (bench_inflatefloor), all
in one run, and reports the ratios. With --baseline, the same figures for another build of
korvata-designer (the one before a change), and a byte comparison of both builds' outputs for
every option set. Each round runs every program once, in turn, so that a slow spell of the
shared machine touches all figures of a round alike; the report gives the median of the rounds'
ratios and their spread (lowest to highest). With --cores, every round is repeated pinned to those
cores (taskset).

Run (release build):  bench/cli/export_speed.py build/release [--baseline OLD_BINARY]
                      [--rounds 7] [--cores 0,1]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

OPTION_SETS = [[], ["--group", "users"], ["--sort", "5"]]


def timed(command, cwd, stdout=subprocess.DEVNULL):
    start = time.perf_counter()
    subprocess.run(command, cwd=cwd, stdout=stdout, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def pinned(command, cores):
    return ["taskset", "-c", cores] + command if cores else command


def spread(values):
    return "%.2f (%.2f-%.2f)" % (statistics.median(values), min(values), max(values))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", help="the release build folder (with bin/)")
    parser.add_argument("--baseline", help="another korvata-designer binary to compare")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--cores", help="also run pinned to these cores, e.g. 0,1")
    parser.add_argument("--archive", help="a plans.zip to use instead of generating one")
    args = parser.parse_args()

    bin_dir = os.path.join(os.path.abspath(args.build), "bin")
    designers = {"after": os.path.join(bin_dir, "korvata-designer")}
    if args.baseline:
        designers["before"] = os.path.abspath(args.baseline)
    floor = os.path.join(bin_dir, "bench_inflatefloor")

    work = tempfile.mkdtemp(prefix="export_speed.")
    try:
        if args.archive:
            archive = os.path.abspath(args.archive)
            folder = os.path.dirname(archive)
        else:
            folder = os.path.join(work, "large")
            subprocess.run([os.path.join(bin_dir, "korvata-gen"), "--preset", "large", "--out",
                            folder], check=True, stdout=subprocess.DEVNULL)
            archive = os.path.join(folder, "plans.zip")

        # The outputs of both builds, byte for byte, for every option set (also pinned).
        for cores in [None, args.cores] if args.cores else [None]:
            for options in OPTION_SETS:
                outputs = {}
                for name, designer in designers.items():
                    path = os.path.join(work, "%s.csv" % name)
                    with open(path, "wb") as out:
                        timed(pinned([designer, "export"] + options + [archive], cores), folder,
                              stdout=out)
                    with open(path, "rb") as f:
                        outputs[name] = f.read()
                same = len(set(outputs.values())) == 1
                print("output %-16s %-8s %s (%d bytes)" %
                      (" ".join(options) or "(default)", "pinned" if cores else "",
                       "identical" if same else "DIFFERENT", len(outputs["after"])))
                if not same:
                    sys.exit(1)

        for cores in [None, args.cores] if args.cores else [None]:
            ratios = {}  # (program, options) -> per-round ratio against unzip
            floors = {}
            seconds = {}
            for _ in range(args.rounds):
                unzip = timed(pinned(["unzip", "-p", archive], cores), folder)
                floor_s = timed(pinned([floor, archive], cores), folder)
                ratios.setdefault(("floor", ""), []).append(floor_s / unzip)
                seconds.setdefault("unzip", []).append(unzip)
                seconds.setdefault("floor", []).append(floor_s)
                for name, designer in designers.items():
                    for options in OPTION_SETS:
                        t = timed(pinned([designer, "export"] + options + [archive], cores),
                                  folder)
                        key = (name, " ".join(options) or "(default)")
                        ratios.setdefault(key, []).append(t / unzip)
                        floors.setdefault(key, []).append(t / floor_s)
                        seconds.setdefault(key, []).append(t)
            print()
            print("%s, %d rounds; median (lowest-highest)" %
                  ("pinned to cores " + cores if cores else "all cores", args.rounds))
            print("  unzip -p: %.3f s   floor: %.3f s" %
                  (statistics.median(seconds["unzip"]), statistics.median(seconds["floor"])))
            print("  floor / unzip: %s" % spread(ratios[("floor", "")]))
            for key in sorted(k for k in ratios if k[0] != "floor"):
                print("  %-6s export %-13s %.3f s  / unzip %s  / floor %s" %
                      (key[0], key[1], statistics.median(seconds[key]), spread(ratios[key]),
                       spread(floors[key])))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
