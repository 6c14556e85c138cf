#!/usr/bin/env python3
"""Side-by-side benchmarks of Orvanta against the tools a user would reach for.

  run_benchmarks.py index   source index vs `find -printf ''`, a listing-only
                            floor, and a plain name -> path map
  run_benchmarks.py run     a whole 10,000-name run through the window vs one
                            `cp` of the same files

Each round runs every contender once, in turn, on a warm cache; the figures
are medians over the rounds, and ratios are taken round by round, so a
machine that drifts affects both sides alike. Peak memory is the process's
maximum resident set as the kernel accounts it (through GNU time).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def timed(command):
    """Runs command under GNU time; returns (wall seconds, peak resident KiB, stdout).

    GNU time reads the peak from the kernel's accounting of the finished
    process; started from a small process, it is not inflated by this script.
    """
    start = time.perf_counter()
    process = subprocess.run(["/usr/bin/time", "-f", "%M", *command], capture_output=True)
    wall = time.perf_counter() - start
    if process.returncode != 0:
        sys.exit(f"failed: {command[:3]}...: {process.stderr.decode()[-500:]}")
    peak = int(process.stderr.decode().strip().splitlines()[-1])
    return wall, peak, process.stdout.decode()


def ensure_tree(data, sized):
    tree = os.path.join(data, "tree")
    if not os.path.isdir(tree):
        subprocess.run([sys.executable, os.path.join(HERE, "make_tree.py"), tree, "--sized", str(sized)], check=True)
    return tree


def report(rows, ratios):
    print(f"{'contender':<28}{'median wall s':>14}{'min':>9}{'max':>9}{'peak MiB':>10}")
    for name, (walls, peaks) in rows.items():
        print(f"{name:<28}{statistics.median(walls):>14.4f}{min(walls):>9.4f}{max(walls):>9.4f}"
              f"{max(peaks) / 1024:>10.1f}")
    for label, values in ratios.items():
        print(f"{label:<40} median {statistics.median(values):.3f}  (min {min(values):.3f}, max {max(values):.3f})")


def bench_index(args):
    tree = ensure_tree(args.data, args.sized)
    tool = os.path.join(args.build, "bench", "bench_index")
    contenders = {
        "orvanta index": [tool, "index", tree],
        "find -printf ''": ["find", tree, "-printf", ""],
        "listing floor (getdents)": [tool, "floor", tree],
        "plain map name->path": [tool, "plainmap", tree],
    }
    rows = {name: ([], []) for name in contenders}
    heap = {}
    for _ in range(2):  # warm the cache
        for command in contenders.values():
            timed(command)
    for _ in range(args.rounds):
        for name, command in contenders.items():
            wall, peak, output = timed(command)
            rows[name][0].append(wall)
            rows[name][1].append(peak)
            if "heap_bytes=" in output:
                heap[name] = int(output.split("heap_bytes=")[1])
    walls = {name: values[0] for name, values in rows.items()}
    ratios = {
        "index / find": [a / b for a, b in zip(walls["orvanta index"], walls["find -printf ''"])],
        "index / listing floor": [a / b for a, b in zip(walls["orvanta index"], walls["listing floor (getdents)"])],
    }
    report(rows, ratios)
    print(f"heap held after the build: index {heap['orvanta index'] / 2**20:.2f} MiB, "
          f"plain map {heap['plain map name->path'] / 2**20:.2f} MiB, "
          f"ratio {heap['orvanta index'] / heap['plain map name->path']:.3f}")
    base_index = statistics.median(rows["orvanta index"][1]) - statistics.median(rows["listing floor (getdents)"][1])
    base_map = statistics.median(rows["plain map name->path"][1]) - statistics.median(rows["listing floor (getdents)"][1])
    print(f"peak resident above the listing floor: index {base_index / 1024:.2f} MiB, "
          f"plain map {base_map / 1024:.2f} MiB, ratio {base_index / base_map:.3f}")


def bench_run(args):
    tree = ensure_tree(args.data, args.sized)
    names_file = os.path.join(args.data, "names.txt")
    with open(names_file) as names:
        wanted = set(names.read().split())
    # cp is given the found files' paths directly; it does no searching.
    paths = []
    for folder, _, files in os.walk(tree):
        paths.extend(os.path.join(folder, name) for name in files if name in wanted)
    assert len(paths) == len(wanted), "every name must be found once"
    dest = os.path.join(args.data, "dest")
    tool = os.path.join(args.build, "bench", "bench_run")
    contenders = {
        "orvanta run (window)": [tool, tree, dest, names_file],
        "cp (one process)": ["cp", "-t", dest, "--", *paths],
    }
    rows = {name: ([], []) for name in contenders}
    for round_number in range(args.rounds + 1):
        for name, command in contenders.items():
            shutil.rmtree(dest, ignore_errors=True)
            os.mkdir(dest)
            subprocess.run(["sync"], check=True)
            wall, peak, output = timed(command)
            if name.startswith("orvanta") and "10000 / 10000" not in output:
                sys.exit(f"run did not copy every name: {output}")
            if round_number > 0:  # the first round warms the cache
                rows[name][0].append(wall)
                rows[name][1].append(peak)
    shutil.rmtree(dest, ignore_errors=True)
    walls = {name: values[0] for name, values in rows.items()}
    report(rows, {"orvanta run / cp": [a / b for a, b in zip(walls["orvanta run (window)"], walls["cp (one process)"])]})


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("which", choices=["index", "run"])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--data", default="/var/tmp/orvanta-bench", help="where the generated tree lives")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--sized", type=int, default=10_000, help="files with 10-400 KB of bytes")
    args = parser.parse_args()
    os.makedirs(args.data, exist_ok=True)
    {"index": bench_index, "run": bench_run}[args.which](args)


if __name__ == "__main__":
    main()
