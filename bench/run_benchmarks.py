#!/usr/bin/env python3
"""Side-by-side benchmarks of Orvanta against the tools a user would reach for.

  run_benchmarks.py index   source index vs `find -printf ''`, a listing-only
                            floor, and a plain name -> path map
  run_benchmarks.py run     a whole 10,000-name run through the window vs one
                            `cp` of the same files
  run_benchmarks.py reduce  photo reduction vs djpeg decoding the photo to RGB
                            (the floor of any RGB path), Python's PIL, vips,
                            ImageMagick and a codec floor (decode + encode only)
  run_benchmarks.py reduce-run
                            200 photos reduced through the window vs PIL in one
                            process and in a pool of one process per core, vips
                            under parallel -j cores, mogrify, djpeg to RGB, the
                            codec floor (RGB decode + encode) and the codec's
                            least (planes decoded + planes encoded) on every
                            core, and the run with one worker
  run_benchmarks.py reduce-run --camera
                            40 camera photos (12-18 MP, baseline 4:2:0, a fifth
                            stored sideways) against the peers on every core
  run_benchmarks.py share   a source on a slow share (every request waits 1 ms,
                            then 5 ms): the index vs `find` and `fd -j 16`, and
                            a 500-name run vs `fd -j 16` then `xargs -P 16 cp`
  run_benchmarks.py deliver 500 names from a local tree into a folder on a slow
                            share (1 ms, then 5 ms a request) vs `xargs -P 16 cp`
                            of their known paths
  run_benchmarks.py share-photos
                            the 40 camera photos reduced to 1920 off a slow
                            share (5 ms, then 20 ms a request, each 128 KB read
                            included) onto the local disk, against the same run
                            from a local copy (the cores alone) and `xargs -P 16
                            cp` off the share (the link alone); with each one's
                            CPU seconds, the run's wall against its own CPU
                            seconds spread over the cores, and the cores the
                            run kept busy in each 0.1 s at its start and end,
                            off the share and from the local copy
  run_benchmarks.py share-reads
                            how fast photos come off that share at 20 ms: one
                            read through the page cache, with WILLNEED, in 4
                            ranges at once, past the cache; 16 at once through
                            the cache and past it, and when the first is whole
  run_benchmarks.py samba-photos
                            the same three (and an earlier build's run)
                            through a real Samba share (smbnetfs and GVfs,
                            tests/with_samba.sh)
  run_benchmarks.py wine-photos
                            20 photos of 16 MP reduced to 1920 through the
                            window by the Windows build under Wine, against the
                            Linux build (--windows-build), start-up removed on
                            both sides
  run_benchmarks.py samba   a real Samba share on the loopback address, through
                            smbnetfs and through GVfs (tests/with_samba.sh):
                            500 names pulled out of 2,000 files in 40 folders
                            vs `fd -j 16` then `xargs -P 16 cp`; 500 names
                            delivered onto it vs `xargs -P 16 cp` and `rsync`;
                            and the same delivery with the server stopped for
                            5 s one second in, against the delivery without

  run_benchmarks.py scale   every contender confined by taskset to 2 cores,
                            half the machine's and all of them, side by side
                            each round: the 40 camera photos and 200 photos
                            against a Pillow pool, `vips resize` under xargs
                            -P and the codec's least; 10,000 names onto a RAM
                            disk against `fdfind -j N` + `xargs -P N cp` +
                            `sync -f`; with --share, photos off the slow
                            share at 5 and 20 ms against the cores alone and
                            the link alone

With --earlier-build DIR, the run, share, deliver, reduce-run,
share-photos, samba-photos and scale benchmarks run an
earlier build's bench_run too, side by side, and give the ratio of this
build to it.

Each round runs every contender once, in turn, on a warm cache; the figures
are medians over the rounds, and ratios are taken round by round, so a
machine that drifts affects both sides alike. Peak memory is the process's
maximum resident set as the kernel accounts it (through GNU time).
"""
import argparse
import concurrent.futures
import contextlib
import fcntl
import itertools
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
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


def tree_memory_kib(pid, source="status", field="VmRSS:"):
    """A memory figure of a process and all its descendants added up, in
    KiB: the resident memory by default; with ("smaps_rollup", "Pss:") the
    proportional memory, pages they share counted once between them."""
    total = 0
    try:
        with open(f"/proc/{pid}/{source}") as figures:
            total += next((int(line.split()[1]) for line in figures if line.startswith(field)), 0)
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children") as children:
                total += sum(tree_memory_kib(int(child), source, field) for child in children.read().split())
    except (FileNotFoundError, ProcessLookupError, StopIteration):
        pass
    return total


def tree_cpu(pid, seen):
    """Updates seen (pid -> CPU seconds so far) for a process and all its
    descendants; a process that has ended keeps the last value read."""
    try:
        seen[pid] = cpu_seconds(pid)
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children") as children:
                for child in children.read().split():
                    tree_cpu(int(child), seen)
    except (FileNotFoundError, ProcessLookupError):
        pass


def busy_timeline(command, step=0.1):
    """Runs command once: the cores its processes kept busy in each step of
    its run (1.0 is one core throughout)."""
    seen, samples, last = {}, [], 0.0
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    before = time.perf_counter()
    while process.poll() is None:
        time.sleep(step)
        tree_cpu(process.pid, seen)
        now, used = time.perf_counter(), sum(seen.values())
        samples.append((used - last) / (now - before))
        last, before = used, now
    return samples


def tree_peak(command, source="status", field="VmRSS:"):
    """Runs command once; the peak of its whole process tree's resident
    memory (or the figure tree_memory_kib is given), sampled every 10 ms,
    in KiB (helper processes included)."""
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    peak = 0
    while process.poll() is None:
        peak = max(peak, tree_memory_kib(process.pid, source, field))
        time.sleep(0.01)
    return peak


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


def earlier_contender(args, run_arguments):
    """The same run by an earlier build's bench_run, where one is given."""
    if not args.earlier_build:
        return {}
    return {"earlier build's run": [os.path.join(args.earlier_build, "bench", "bench_run"), *run_arguments]}


def earlier_ratio(walls):
    if "earlier build's run" not in walls:
        return {}
    return {"run / earlier build's run": [a / b for a, b in zip(walls["orvanta run (window)"],
                                                                walls["earlier build's run"])]}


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
        # The run syncs the destination's file system before its final box.
        "cp + sync (one process)": ["sh", "-c", 'cp -t "$0" -- "$@" && sync', dest, *paths],
    }
    contenders.update(earlier_contender(args, [tree, dest, names_file]))
    rows = {name: ([], []) for name in contenders}
    for round_number in range(args.rounds + 1):
        for name, command in contenders.items():
            shutil.rmtree(dest, ignore_errors=True)
            os.mkdir(dest)
            subprocess.run(["sync"], check=True)
            wall, peak, output = timed(command)
            if name.startswith(("orvanta", "earlier")) and "10000 / 10000" not in output:
                sys.exit(f"run did not copy every name: {output}")
            if round_number > 0:  # the first round warms the cache
                rows[name][0].append(wall)
                rows[name][1].append(peak)
    shutil.rmtree(dest, ignore_errors=True)
    walls = {name: values[0] for name, values in rows.items()}
    ratios = {"orvanta run / (cp + sync)": [a / b for a, b in zip(walls["orvanta run (window)"],
                                                                    walls["cp + sync (one process)"])]}
    ratios.update(earlier_ratio(walls))
    report(rows, ratios)


PHOTO_SOURCES = [
    "/usr/share/backgrounds/mate/abstract/Elephants_5640x3172.jpg",
    "/usr/share/backgrounds/mate/abstract/Elephants_3840x2160.jpg",
    "/usr/share/backgrounds/mate/nature/Storm.jpg",
    "/usr/share/backgrounds/mate/nature/Wood.jpg",
    "/usr/share/backgrounds/mate/nature/Blinds.jpg",
    "/usr/share/backgrounds/mate/nature/Dune.jpg",
]
SYSTEM_PYTHON = "/usr/bin/python3"  # Debian's, which has python3-pil

PIL_SCRIPT = """
import sys
from PIL import Image, ImageOps
src, dst, w, h = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
im = ImageOps.exif_transpose(Image.open(src))
im.resize((w, h), Image.LANCZOS).save(dst, quality=90)
"""


def install_photo_peers():
    """The photos and the peers come from Debian's packages."""
    wanted = ["mate-backgrounds", "python3-pil", "libvips-tools", "imagemagick", "libjpeg-turbo-progs", "parallel"]
    missing = [p for p in wanted
               if subprocess.run(["dpkg-query", "-W", "-f=${Status}", p], capture_output=True, text=True)
               .stdout.find("install ok installed") < 0]
    if missing:
        sudo = [] if os.geteuid() == 0 else ["sudo"]
        subprocess.run(sudo + ["apt-get", "install", "-y", "--no-install-recommends", *missing], check=True)


def prepare_photos(data):
    """The mate-backgrounds photos, plus the 17.9 MP one re-encoded as cameras
    write it (baseline, 4:2:0, quality 92) and a copy stored sideways with
    EXIF orientation 6."""
    install_photo_peers()
    folder = os.path.join(data, "photos")
    os.makedirs(folder, exist_ok=True)
    for path in PHOTO_SOURCES:
        target = os.path.join(folder, os.path.basename(path))
        if not os.path.exists(target):
            shutil.copy(path, target)
    camera = os.path.join(folder, "camera_17mp.jpg")
    sideways = os.path.join(folder, "camera_17mp_sideways.jpg")
    if not os.path.exists(sideways):
        subprocess.run([SYSTEM_PYTHON, "-c", f"""
from PIL import Image
im = Image.open({PHOTO_SOURCES[0]!r}).convert("RGB")
im.save({camera!r}, quality=92, subsampling=2, progressive=False)
exif = Image.Exif()
exif[0x0112] = 6
im.transpose(Image.ROTATE_90).save({sideways!r}, quality=92, subsampling=2, progressive=False, exif=exif)
"""], check=True)
    return [os.path.join(folder, os.path.basename(p)) for p in PHOTO_SOURCES] + [camera, sideways]


CAMERA_SIZES = [(4000, 3000), (4240, 2832), (4608, 3456), (5184, 3456), (4896, 3264)]


def camera_photos(data):
    """40 photos as cameras write them: 12 to 18 MP, baseline, 4:2:0,
    quality 92, every fifth stored sideways (EXIF 6); cut and scaled from
    the mate-backgrounds photos."""
    photos = prepare_photos(data)
    folder = os.path.join(data, "camera_photos")
    os.makedirs(folder, exist_ok=True)
    made = [os.path.join(folder, f"C{i:02d}.jpg") for i in range(40)]
    if not all(os.path.exists(p) for p in made):
        subprocess.run([SYSTEM_PYTHON, "-c", f"""
from PIL import Image
sources = {photos!r}
sizes = {CAMERA_SIZES!r}
for i, target in enumerate({made!r}):
    im = Image.open(sources[i % len(sources)]).convert("RGB")
    w, h = sizes[i % len(sizes)]
    # A different part of the picture each time, scaled to the camera's size.
    cut = 0.8 + 0.04 * (i % 5)
    cw, ch = int(im.width * cut), int(im.height * cut)
    left, top = (im.width - cw) * (i % 3) // 2, (im.height - ch) * (i % 2)
    im = im.crop((left, top, left + cw, top + ch)).resize((w, h), Image.BICUBIC)
    if i % 5 == 4:
        exif = Image.Exif()
        exif[0x0112] = 6
        im.transpose(Image.ROTATE_90).save(target, quality=92, subsampling=2, progressive=False, exif=exif)
    else:
        im.save(target, quality=92, subsampling=2, progressive=False)
"""], check=True)
    return made


def photo_geometry(path):
    """(stored width, stored height, EXIF orientation) read with PIL."""
    output = subprocess.run([SYSTEM_PYTHON, "-c", f"""
from PIL import Image
im = Image.open({path!r})
print(im.width, im.height, im.getexif().get(0x0112, 1))
"""], check=True, capture_output=True, text=True).stdout.split()
    return int(output[0]), int(output[1]), int(output[2])


def target_size(width, height, mode, value):
    """The program's size rule, for the peers to produce the same sizes."""
    if mode == "percent":
        ratio = value / 100.0
        return max(1, int(width * ratio)), max(1, int(height * ratio))
    if width >= height:
        return value, max(1, int(height * (value / width)))
    return max(1, int(width * (value / height))), value


def bench_reduce(args):
    photos = prepare_photos(args.data)
    tool = os.path.join(args.build, "bench", "bench_reduce")
    out = os.path.join(args.data, "reduced")
    os.makedirs(out, exist_ok=True)
    names = ["orvanta", "djpeg", "codec floor", "PIL", "vips --gap 0", "ImageMagick"]
    # Each tool's start-up on an empty job, to compare the photos' work alone.
    startup_commands = {
        "orvanta": [tool, "baseline"],
        "djpeg": ["djpeg", "-version"],
        "codec floor": [tool, "baseline"],
        "PIL": [SYSTEM_PYTHON, "-c", "from PIL import Image, ImageOps"],
        "vips --gap 0": ["vips", "--version"],
        "ImageMagick": ["convert", "-version"],
    }
    startup = {name: statistics.median(timed(command)[0] for _ in range(args.rounds + 2))
               for name, command in startup_commands.items()}
    work_rows = []
    totals = {name: 0.0 for name in names}
    peaks = {name: 0 for name in names}
    camera_peaks = {}
    _, baseline_peak, _ = timed([tool, "baseline"])
    print(f"{'photo / mode':<42}" + "".join(f"{n:>14}" for n in names) + "   (median wall s)")
    for photo in photos:
        width, height, orientation = photo_geometry(photo)
        sideways = orientation in (5, 6, 7, 8)
        upright = (height, width) if sideways else (width, height)
        for mode, value in (("pixel", 1920), ("percent", 50)):
            w, h = target_size(*upright, mode, value)
            stored_w, stored_h = (h, w) if sideways else (w, h)
            dest = lambda name: os.path.join(out, f"{name}.jpg")
            commands = {
                "orvanta": [tool, "reduce", photo, dest("orvanta"), mode, str(value)],
                # Decoding to RGB alone, pixels thrown away: the floor of any RGB path.
                "djpeg": ["djpeg", "-outfile", "/dev/null", photo],
                "codec floor": [tool, "floor", photo, dest("floor"), str(w), str(h)],
                "PIL": [SYSTEM_PYTHON, "-c", PIL_SCRIPT, photo, dest("pil"), str(w), str(h)],
                "vips --gap 0": ["vips", "resize", photo, dest("vips") + "[Q=90]", str(stored_w / width),
                                 "--vscale", str(stored_h / height), "--kernel", "lanczos3", "--gap", "0"],
                "ImageMagick": ["convert", photo, "-auto-orient", "-filter", "Lanczos", "-resize", f"{w}x{h}!",
                                "-quality", "90", dest("magick")],
            }
            walls = {name: [] for name in names}
            for round_number in range(args.rounds + 1):
                for name in names:
                    wall, peak, _ = timed(commands[name])
                    if round_number > 0:  # the first round warms the cache
                        walls[name].append(wall)
                        peaks[name] = max(peaks[name], peak)
                        if os.path.basename(photo) == "camera_17mp.jpg":
                            camera_peaks[name] = max(camera_peaks.get(name, 0), peak)
            medians = {name: statistics.median(values) for name, values in walls.items()}
            for name in names:
                totals[name] += medians[name]
            label = f"{os.path.basename(photo)} {mode} {value} -> {w}x{h}"
            print(f"{label:<42}" + "".join(f"{medians[n]:>14.3f}" for n in names))
            work_rows.append((label, {n: medians[n] - startup[n] for n in names}))
    print(f"{'total':<42}" + "".join(f"{totals[n]:>14.3f}" for n in names))
    print(f"{'ratio to orvanta':<42}" + "".join(f"{totals[n] / totals['orvanta']:>14.2f}" for n in names))
    print(f"{'orvanta / djpeg (total)':<42}{totals['orvanta'] / totals['djpeg']:>14.2f}")
    print(f"{'peak MiB (largest photo)':<42}" + "".join(f"{peaks[n] / 1024:>14.1f}" for n in names))
    print(f"{'peak MiB (camera_17mp.jpg)':<42}" + "".join(f"{camera_peaks[n] / 1024:>14.1f}" for n in names))
    print()
    print(f"{'start-up on an empty job':<42}" + "".join(f"{startup[n]:>14.3f}" for n in names))
    print(f"{'photo / mode, start-up removed':<42}" + "".join(f"{n:>14}" for n in names))
    work_totals = {n: 0.0 for n in names}
    for label, work in work_rows:
        print(f"{label:<42}" + "".join(f"{work[n]:>14.3f}" for n in names))
        for n in names:
            work_totals[n] += work[n]
    print(f"{'total, start-up removed':<42}" + "".join(f"{work_totals[n]:>14.3f}" for n in names))
    print(f"{'ratio to orvanta':<42}" + "".join(f"{work_totals[n] / work_totals['orvanta']:>14.2f}" for n in names))
    print(f"orvanta's peak on camera_17mp.jpg above its own baseline ({baseline_peak / 1024:.1f} MiB): "
          f"{(camera_peaks['orvanta'] - baseline_peak) / 1024:.1f} MiB")


PIL_POOL_SCRIPT = """
import sys
from multiprocessing import Pool
from PIL import Image, ImageOps

def reduce(line):
    src, dst, w, h = line.split()
    im = ImageOps.exif_transpose(Image.open(src))
    im.resize((int(w), int(h)), Image.LANCZOS).save(dst, quality=90)

if __name__ == "__main__":
    with Pool(int(sys.argv[2])) as pool:
        pool.map(reduce, open(sys.argv[1]).read().splitlines(), chunksize=1)
"""

PIL_BATCH_SCRIPT = """
import sys
from PIL import Image, ImageOps
for line in open(sys.argv[1]):
    src, dst, w, h = line.split()
    im = ImageOps.exif_transpose(Image.open(src))
    im.resize((int(w), int(h)), Image.LANCZOS).save(dst, quality=90)
"""


def ratio_row(label, values):
    print(f"{label:<52} median {statistics.median(values):.3f}  (min {min(values):.3f}, max {max(values):.3f})")


def photo_set(data, camera):
    """The tree of 200 photos (or, camera, of the 40 camera photos), its
    names file, the folder the runs write into and the jobs: (source,
    upright target size, stored target size, stored size) of each photo,
    reduced to 1920 on the longer side."""
    photos = camera_photos(data) if camera else prepare_photos(data)
    count = 40 if camera else 200
    prefix = "camera_" if camera else "photo_"
    tree = os.path.join(data, prefix + "tree")
    if not os.path.isdir(tree):
        for i in range(count):
            folder = os.path.join(tree, f"day_{i // 25:02d}")
            os.makedirs(folder, exist_ok=True)
            shutil.copy(photos[i % len(photos)], os.path.join(folder, f"P{i:04d}.jpg"))
    sources = sorted(os.path.join(folder, name) for folder, _, files in os.walk(tree) for name in files)
    names_file = os.path.join(data, prefix + "names.txt")
    with open(names_file, "w") as out:
        out.write("\n".join(os.path.basename(path) for path in sources) + "\n")
    geometry = {photo: photo_geometry(photo) for photo in photos}
    jobs = []
    for source in sources:
        width, height, orientation = geometry[photos[int(os.path.basename(source)[1:5]) % len(photos)]]
        sideways = orientation in (5, 6, 7, 8)
        w, h = target_size(*((height, width) if sideways else (width, height)), "pixel", 1920)
        jobs.append((source, (w, h), (h, w) if sideways else (w, h), (width, height)))
    return photos, geometry, tree, names_file, os.path.join(data, prefix + "dest"), jobs


def write_photo_lists(lists, dest, jobs, cores):
    """The peers' lists of the jobs: for PIL, for vips (one command a line,
    and its arguments alone for xargs), every source, and the codec's lists,
    one for each of cores processes."""
    os.makedirs(lists, exist_ok=True)
    with open(os.path.join(lists, "pil.txt"), "w") as out:
        for source, (w, h), _, _ in jobs:
            out.write(f"{source} {os.path.join(dest, os.path.basename(source))} {w} {h}\n")
    with open(os.path.join(lists, "vips.txt"), "w") as out, open(os.path.join(lists, "vips_args.txt"), "w") as bare:
        for source, _, (w, h), (width, height) in jobs:
            arguments = (f"resize {source} {os.path.join(dest, os.path.basename(source))}[Q=90] {w / width} "
                         f"--vscale {h / height} --kernel lanczos3")
            out.write(f"vips {arguments}\n")
            bare.write(f"{arguments}\n")
    with open(os.path.join(lists, "sources.txt"), "w") as out:
        out.write("\n".join(job[0] for job in jobs) + "\n")
    with open(os.path.join(lists, "least.txt"), "w") as out:
        for source, _, (w, h), _ in jobs:
            out.write(f"{source} {os.path.join(dest, os.path.basename(source))} {w} {h}\n")
    for core in range(cores):
        with open(os.path.join(lists, f"floor{core}.txt"), "w") as out:
            for source, _, (w, h), _ in jobs[core::cores]:
                out.write(f"{source} {os.path.join(dest, os.path.basename(source))} {w} {h}\n")


def bench_reduce_run(args):
    """200 photos through the window, against the tools a user would run over
    the same photos, each in one process, and against the codec's own floor
    on every core. With --camera: 40 camera photos, against the peers that
    use every core and the codec alone."""
    photos, geometry, tree, names_file, dest, jobs = photo_set(args.data, args.camera)
    count = len(jobs)
    sources = [job[0] for job in jobs]
    lists = os.path.join(args.data, ("camera_" if args.camera else "photo_") + "lists")
    cores = os.cpu_count()
    write_photo_lists(lists, dest, jobs, cores)
    run_tool = os.path.join(args.build, "bench", "bench_run")
    reduce_tool = os.path.join(args.build, "bench", "bench_reduce")
    floor_all = " & ".join(f"{reduce_tool} floor-list {os.path.join(lists, f'floor{core}.txt')}"
                           for core in range(cores)) + " & wait"
    contenders = {
        "orvanta (window, all cores)": [run_tool, tree, dest, names_file, "pixel", "1920"],
        "orvanta, one worker": [run_tool, tree, dest, names_file, "pixel", "1920", "--workers", "1"],
        "orvanta, photos in-process": [run_tool, tree, dest, names_file, "pixel", "1920", "--in-process"],
        "PIL, one process": [SYSTEM_PYTHON, "-c", PIL_BATCH_SCRIPT, os.path.join(lists, "pil.txt")],
        f"PIL, pool of {cores} processes": [SYSTEM_PYTHON, "-c", PIL_POOL_SCRIPT, os.path.join(lists, "pil.txt"),
                                            str(cores)],
        f"vips resize, parallel -j {cores}": ["parallel", "-j", str(cores), "--will-cite", "-a",
                                              os.path.join(lists, "vips.txt")],
        f"djpeg to RGB, {cores} at a time": ["sh", "-c", f'xargs -P {cores} -I{{}} djpeg -outfile /dev/null {{}} < "$0"',
                                             os.path.join(lists, "sources.txt")],
        "mogrify (all cores)": ["mogrify", "-path", dest, "-auto-orient", "-filter", "Lanczos",
                                "-resize", "1920x1920", "-quality", "90", *sources],
        f"codec floor x {cores} processes": ["sh", "-c", floor_all],
        f"codec's least x {cores} processes": [reduce_tool, "least-pool", os.path.join(lists, "least.txt"), str(cores)],
    }
    if args.earlier_build:
        contenders["earlier build's run"] = [os.path.join(args.earlier_build, "bench", "bench_run"), tree, dest,
                                             names_file, "pixel", "1920"]
    if args.camera:
        for slow in ("orvanta, one worker", "orvanta, photos in-process", "PIL, one process", "mogrify (all cores)",
                     f"codec floor x {cores} processes"):
            del contenders[slow]
    rows = {name: ([], []) for name in contenders}
    for round_number in range(args.rounds + 1):
        for name, command in contenders.items():
            shutil.rmtree(dest, ignore_errors=True)
            os.mkdir(dest)
            wall, peak, output = timed(command)
            if name.startswith(("orvanta", "earlier")) and f"{count} / {count}" not in output:
                sys.exit(f"run did not reduce every photo: {output}")
            if round_number > 0:  # the first round warms the cache
                rows[name][0].append(wall)
                rows[name][1].append(peak)
    shutil.rmtree(dest, ignore_errors=True)
    largest = max(photos, key=lambda p: geometry[p][0] * geometry[p][1])
    single_peaks = [timed([reduce_tool, "reduce", largest, os.path.join(args.data, "one.jpg"), "pixel", "1920"])[1]
                    for _ in range(3)]
    walls = {name: values[0] for name, values in rows.items()}
    ours = walls["orvanta (window, all cores)"]
    report(rows, {})
    for name in contenders:
        if name != "orvanta (window, all cores)":
            ratio_row(f"{name} / orvanta", [b / a for a, b in zip(ours, walls[name])])
    single = max(single_peaks) / 1024
    shutil.rmtree(dest, ignore_errors=True)
    os.mkdir(dest)
    whole = tree_peak(contenders["orvanta (window, all cores)"]) / 1024
    shutil.rmtree(dest, ignore_errors=True)
    print(f"peak memory of the run, all its processes together: {whole:.1f} MiB (largest single process "
          f"{max(rows['orvanta (window, all cores)'][1]) / 1024:.1f} MiB); one photo alone "
          f"({os.path.basename(largest)}) {single:.1f} MiB; bound {cores} x {single:.1f} + 32 = {cores * single + 32:.1f} MiB")


def core_sets():
    """The cores a confined contender may use: 2, half the machine's and all
    of them (those this script may use), each once."""
    allowed = sorted(os.sched_getaffinity(0))
    counts = sorted({min(2, len(allowed)), max(1, len(allowed) // 2), len(allowed)})
    return [allowed[:n] for n in counts]


def confined(cpus, command):
    return ["taskset", "-c", ",".join(map(str, cpus)), *command]


def scale_rounds(contenders, rounds, prepare, check):
    """contenders: {(label, cores): command}. Every one once a round, after
    a round to warm up, each after prepare(); check(label, output) may stop
    the benchmark. Their walls by key."""
    walls = {key: [] for key in contenders}
    for round_number in range(rounds + 1):
        for key, command in contenders.items():
            prepare()
            wall, _, output = timed(command)
            check(key[0], output)
            if round_number > 0:
                walls[key].append(wall)
    return walls


def scale_report(walls, sets, ours, peers):
    """Each contender's median wall at every core count, its speed-up from
    the fewest cores, and each peer's time against ours, round by round."""
    counts = [len(cpus) for cpus in sets]
    labels = [ours] + peers
    print(f"{'median wall s (min-max)':<44}" + "".join(f"{str(n) + ' cores':>24}" for n in counts))
    for label in labels:
        cells = [walls[(label, n)] for n in counts]
        print(f"{label:<44}" + "".join(f"{statistics.median(c):>9.3f} ({min(c):.3f}-{max(c):.3f})" for c in cells))
    for label in labels:
        for n in counts[1:]:
            ratio_row(f"{label}: speed-up {counts[0]} -> {n} cores",
                      [a / b for a, b in zip(walls[(label, counts[0])], walls[(label, n)])])
    for peer in peers:
        for n in counts:
            ratio_row(f"{peer} / {ours}, {n} cores", [p / o for p, o in zip(walls[(peer, n)], walls[(ours, n)])])


def scale_photos(args, camera, sets):
    photos, geometry, tree, names_file, dest, jobs = photo_set(args.data, camera)
    count = len(jobs)
    run_tool = os.path.join(args.build, "bench", "bench_run")
    reduce_tool = os.path.join(args.build, "bench", "bench_reduce")
    lists = os.path.join(args.data, ("camera_" if camera else "photo_") + "lists")
    most = max(len(cpus) for cpus in sets)
    write_photo_lists(lists, dest, jobs, most)
    empty = os.path.join(lists, "empty.txt")
    open(empty, "w").close()
    contenders = {}
    for cpus in sets:
        n = len(cpus)
        contenders[("orvanta", n)] = confined(cpus, [run_tool, tree, dest, names_file, "pixel", "1920"])
        # Every one's photos on the disk at its end, as the run's are when
        # its final box says so: each peer ends with `sync -f`.
        synced = f' && sync -f "{dest}"'
        contenders[("PIL pool", n)] = confined(cpus, ["sh", "-c", f'"$0" -c "$1" "$2" {n}' + synced, SYSTEM_PYTHON,
                                                      PIL_POOL_SCRIPT, os.path.join(lists, "pil.txt")])
        contenders[("vips resize, xargs -P", n)] = confined(
            cpus, ["sh", "-c", f'xargs -P {n} -L 1 vips < "$0"' + synced, os.path.join(lists, "vips_args.txt")])
        # The codec's processes take the photos one at a time, as the pool does.
        contenders[("the codec's least", n)] = confined(
            cpus, ["sh", "-c", '"$0" least-pool "$1" "$2"' + synced, reduce_tool, os.path.join(lists, "least.txt"),
                   str(n)])
        # Each one's start-up on an empty job, to compare the photos' work
        # alone: the window and the module; the interpreter and its pool;
        # the codec's processes. vips starts once a photo: that is its work.
        contenders[("start-up: orvanta", n)] = confined(cpus, [run_tool, tree, dest, empty, "pixel", "1920"])
        contenders[("start-up: PIL pool", n)] = confined(cpus, [SYSTEM_PYTHON, "-c", PIL_POOL_SCRIPT, empty, str(n)])
        contenders[("start-up: the codec's least", n)] = confined(cpus, [reduce_tool, "least-pool", empty, str(n)])
        if args.earlier_build:
            contenders[("earlier build", n)] = confined(cpus, [os.path.join(args.earlier_build, "bench", "bench_run"),
                                                               tree, dest, names_file, "pixel", "1920"])

    def fresh():
        shutil.rmtree(dest, ignore_errors=True)
        os.mkdir(dest)

    def check(label, output):
        if label in ("orvanta", "earlier build") and f"{count} / {count}" not in output:
            sys.exit(f"run did not reduce every photo: {output}")

    walls = scale_rounds(contenders, args.rounds, fresh, check)
    print(f"--- {count} photos reduced to 1920 ---")
    peers = ["PIL pool", "vips resize, xargs -P", "the codec's least"]
    scale_report({key: value for key, value in walls.items() if not key[0].startswith("start-up")}, sets, "orvanta",
                 peers + (["earlier build"] if args.earlier_build else []))
    print(f"--- the same, each one's start-up on an empty job taken off, round by round ---")
    work = {}
    for (label, n), values in walls.items():
        if label.startswith("start-up"):
            continue
        startup = walls.get((f"start-up: {label}", n), [0.0] * len(values))
        work[(label, n)] = [w - u for w, u in zip(values, startup)]
    for label in ("orvanta", "PIL pool", "the codec's least"):
        print(f"start-up of {label}: " + ", ".join(
            f"{statistics.median(walls[(f'start-up: {label}', len(cpus))]):.3f} s on {len(cpus)} cores" for cpus in sets))
    scale_report({key: value for key, value in work.items() if key[0] != "earlier build"}, sets, "orvanta", peers)
    for cpus in sets:
        fresh()
        peak = tree_peak(contenders[("orvanta", len(cpus))], "smaps_rollup", "Pss:") / 1024
        print(f"orvanta on {len(cpus)} cores: the run's processes together at most {peak:.1f} MiB (Pss)")
    shutil.rmtree(dest, ignore_errors=True)


def scale_copies(args, sets):
    tree = ensure_tree(args.data, args.sized)
    names_file = os.path.join(args.data, "names.txt")
    with open(names_file) as names:
        wanted = len(names.read().split())
    # Onto a RAM disk: the file system is not what is measured.
    dest = tempfile.mkdtemp(dir="/dev/shm")
    listing = os.path.join(args.data, "scale_listing.txt")
    run_tool = os.path.join(args.build, "bench", "bench_run")
    contenders = {}
    for cpus in sets:
        n = len(cpus)
        peer = (f'fdfind -j {n} -u -t f . "$0" > "$1" && '
                'awk -F/ \'NR==FNR{w[$0];next} ($NF in w)\' "$2" "$1" | '
                f'xargs -d "\\n" -P {n} -n 32 cp -t "$3" && sync -f "$3"')
        contenders[("orvanta", n)] = confined(cpus, [run_tool, tree, dest, names_file])
        contenders[("fdfind + xargs cp + sync", n)] = confined(cpus, ["sh", "-c", peer, tree, listing, names_file,
                                                                      dest])
        if args.earlier_build:
            contenders[("earlier build", n)] = confined(cpus, [os.path.join(args.earlier_build, "bench", "bench_run"),
                                                               tree, dest, names_file])
    two = sets[0]
    contenders[("orvanta --workers 16", len(two))] = confined(two, [run_tool, tree, dest, names_file,
                                                                    "--workers", "16"])

    def fresh():
        shutil.rmtree(dest, ignore_errors=True)
        os.mkdir(dest)

    def check(label, output):
        if label.startswith(("orvanta", "earlier")) and f"{wanted} / {wanted}" not in output:
            sys.exit(f"run did not copy every name: {output}")

    walls = scale_rounds(contenders, args.rounds, fresh, check)
    print(f"--- {wanted} names out of a tree of 200,000 files, onto a RAM disk ---")
    scale_report(walls, sets, "orvanta", ["fdfind + xargs cp + sync"] + (["earlier build"] if args.earlier_build else []))
    ratio_row(f"orvanta --workers 16 / orvanta, {len(two)} cores",
              [a / b for a, b in zip(walls[("orvanta --workers 16", len(two))], walls[("orvanta", len(two))])])
    shutil.rmtree(dest, ignore_errors=True)


def scale_share_photos(args, sets):
    tree, names_file, paths_file, mount, dest, slowfs, run_tool, count = share_photo_setup(args)
    contenders = {}
    for cpus in sets:
        n = len(cpus)
        contenders[("off the share", n)] = confined(cpus, [run_tool, mount, dest, names_file, "pixel", "1920"])
        contenders[("the cores alone", n)] = confined(cpus, [run_tool, tree, dest, names_file, "pixel", "1920"])
    # The link alone does not depend on the cores.
    contenders[("the link alone", 0)] = ["sh", "-c", 'xargs -d "\\n" -P 16 -n 4 cp -t "$1" < "$0"', paths_file, dest]

    def check(label, output):
        if label != "the link alone" and f"{count} / {count}" not in output:
            sys.exit(f"run did not reduce every photo: {output}")

    for delay in PHOTO_SHARE_DELAYS_US:
        # The share's server, another machine in truth, is not confined.
        with slow_share(slowfs, tree, mount, delay):
            walls = scale_rounds(contenders, args.rounds, lambda: fresh_dest(dest), check)
        print(f"--- {count} camera photos off a share whose every request waits {delay / 1000:g} ms ---")
        link = walls[("the link alone", 0)]
        for cpus in sets:
            n = len(cpus)
            ours, cores = walls[("off the share", n)], walls[("the cores alone", n)]
            print(f"{n} cores: off the share {statistics.median(ours):.3f} s, the cores alone "
                  f"{statistics.median(cores):.3f} s, the link alone {statistics.median(link):.3f} s")
            ratio_row(f"  run / max(cores alone, link alone), {n} cores",
                      [o / max(c, l) for o, c, l in zip(ours, cores, link)])
    shutil.rmtree(dest, ignore_errors=True)


def bench_scale(args):
    """Every contender confined by taskset to 2 cores, half the machine's and
    all of them, side by side in each round: photos (40 camera photos and
    200 photos) against a Pillow pool, vips under xargs and the codec's
    least; plain copies against fdfind, xargs cp and sync; and, with
    --share, photos off the slow share at 5 and 20 ms."""
    sets = core_sets()
    print("core counts: " + ", ".join(str(len(cpus)) for cpus in sets))
    if args.only in (None, "photos"):
        install_photo_peers()
        scale_photos(args, True, sets)
        scale_photos(args, False, sets)
    if args.only in (None, "copies"):
        scale_copies(args, sets)
    if args.share or args.only == "share":
        scale_share_photos(args, sets)


SHARE_DELAYS_US = [1000, 5000]
# The kernel keeps what FUSE answered for a second; every contender starts
# after it has expired, so each asks the share anew.
FUSE_CACHE_SECONDS = 1.1


def share_tree(data):
    """The folder of the share benchmarks and, in it, their tree of 20,000
    files (500 of 10-400 KB, whose names are in names.txt)."""
    share = os.path.join(data, "share")
    tree = os.path.join(share, "tree")
    if not os.path.isdir(tree):
        subprocess.run([sys.executable, os.path.join(HERE, "make_tree.py"), tree, "--files", "20000",
                        "--folders", "2000", "--distinct", "15000", "--sized", "500"], check=True)
    return share, tree


@contextlib.contextmanager
def slow_share(slowfs, root, mount, delay):
    """root served at mount by orvanta-slowfs, waiting delay microseconds in
    every request, with many threads answering as a server."""
    server = subprocess.Popen([slowfs, root, mount, str(delay), "-f", "-o", "max_threads=64"])
    try:
        while not os.path.ismount(mount):
            time.sleep(0.05)
        yield server
    finally:
        subprocess.run(["fusermount3", "-u", mount])
        server.wait()


def bench_share(args):
    """The source served by orvanta-slowfs, a FUSE file system of the tests
    that waits in every request, with many threads answering as a server."""
    share, tree = share_tree(args.data)
    names_file = os.path.join(share, "names.txt")
    mount = os.path.join(share, "mnt")
    dest = os.path.join(share, "dest")
    listing = os.path.join(share, "listing.txt")
    os.makedirs(mount, exist_ok=True)
    slowfs = os.path.join(args.build, "tests", "orvanta-slowfs")
    index_tool = os.path.join(args.build, "bench", "bench_index")
    run_tool = os.path.join(args.build, "bench", "bench_run")
    # The peer finds every file with fd, keeps the lines whose last part is
    # a wanted name, and copies them 16 at a time.
    pair = ('fdfind -j 16 -u -t f . "$0" > "$1" && '
            'awk -F/ \'NR==FNR{w[$0];next} ($NF in w)\' "$2" "$1" | xargs -d "\\n" -P 16 -n 32 cp -t "$3" && sync')
    contenders = {
        "orvanta index": ([index_tool, "index", mount], False),
        "find -printf ''": (["find", mount, "-printf", ""], False),
        "fd -j 16": (["sh", "-c", 'fdfind -j 16 -u -t f . "$0" > /dev/null', mount], False),
        "orvanta run (window)": ([run_tool, mount, dest, names_file], True),
        "fd -j 16 + xargs -P 16 cp": (["sh", "-c", pair, mount, listing, names_file, dest], True),
    }
    for name, command in earlier_contender(args, [mount, dest, names_file]).items():
        contenders[name] = (command, True)
    for delay in SHARE_DELAYS_US:
        with slow_share(slowfs, tree, mount, delay):
            rows = {name: ([], []) for name in contenders}
            for round_number in range(args.rounds + 1):
                for name, (command, copies) in contenders.items():
                    if copies:
                        shutil.rmtree(dest, ignore_errors=True)
                        os.mkdir(dest)
                    time.sleep(FUSE_CACHE_SECONDS)
                    wall, peak, output = timed(command)
                    if "run" in name and name.startswith(("orvanta", "earlier")) and "500 / 500" not in output:
                        sys.exit(f"run did not copy every name: {output}")
                    if copies and len(os.listdir(dest)) < 500:
                        sys.exit(f"{name} did not copy every name")
                    if round_number > 0:
                        rows[name][0].append(wall)
                        rows[name][1].append(peak)
        walls = {name: values[0] for name, values in rows.items()}
        print(f"--- every request waits {delay / 1000:g} ms ---")

        def ratio(a, b):
            return [x / y for x, y in zip(walls[a], walls[b])]

        ratios = {"index / fd -j 16": ratio("orvanta index", "fd -j 16"),
                  "index / find": ratio("orvanta index", "find -printf ''"),
                  "run / (fd -j 16 + xargs -P 16 cp)": ratio("orvanta run (window)", "fd -j 16 + xargs -P 16 cp")}
        ratios.update(earlier_ratio(walls))
        report(rows, ratios)
    shutil.rmtree(dest, ignore_errors=True)


def bench_deliver(args):
    """The other direction: 500 names from a local tree delivered into a
    folder on a share (orvanta-slowfs waiting in every request), against
    `xargs -P 16 cp` of the same files' known paths, which does not even
    flush them."""
    share, tree = share_tree(args.data)
    names_file = os.path.join(share, "names.txt")
    with open(names_file) as names:
        wanted = set(line.strip() for line in names if line.strip())
    known = {}
    for folder, _, files in os.walk(tree):
        for name in files:
            if name in wanted and name not in known:
                known[name] = os.path.join(folder, name)
    paths_file = os.path.join(share, "deliver_paths.txt")
    with open(paths_file, "w") as out:
        out.write("\n".join(sorted(known.values())) + "\n")
    mount = os.path.join(share, "deliver_mnt")
    backing = os.path.join(share, "deliver_backing")
    os.makedirs(mount, exist_ok=True)
    os.makedirs(backing, exist_ok=True)
    slowfs = os.path.join(args.build, "tests", "orvanta-slowfs")
    run_tool = os.path.join(args.build, "bench", "bench_run")
    dest = os.path.join(mount, "dest")
    contenders = {
        "orvanta run (window)": [run_tool, tree, dest, names_file],
        "xargs -P 16 cp": ["sh", "-c", 'xargs -d "\\n" -P 16 -n 32 cp -t "$1" < "$0"', paths_file, dest],
    }
    contenders.update(earlier_contender(args, [tree, dest, names_file]))
    for delay in SHARE_DELAYS_US:
        with slow_share(slowfs, backing, mount, delay):
            rows = {name: ([], []) for name in contenders}
            for round_number in range(args.rounds + 1):
                for name, command in contenders.items():
                    # Emptied behind the share's back, which is quicker.
                    shutil.rmtree(os.path.join(backing, "dest"), ignore_errors=True)
                    os.mkdir(os.path.join(backing, "dest"))
                    time.sleep(FUSE_CACHE_SECONDS)
                    wall, peak, output = timed(command)
                    if name.startswith(("orvanta", "earlier")) and f"{len(wanted)} / {len(wanted)}" not in output:
                        sys.exit(f"run did not copy every name: {output}")
                    if len(os.listdir(os.path.join(backing, "dest"))) < len(known):
                        sys.exit(f"{name} did not copy every name")
                    if round_number > 0:
                        rows[name][0].append(wall)
                        rows[name][1].append(peak)
        walls = {name: values[0] for name, values in rows.items()}
        print(f"--- every request waits {delay / 1000:g} ms: {len(wanted)} names delivered ---")
        ratios = {"run / xargs -P 16 cp": [a / b for a, b in zip(walls["orvanta run (window)"], walls["xargs -P 16 cp"])]}
        ratios.update(earlier_ratio(walls))
        report(rows, ratios)
    shutil.rmtree(os.path.join(backing, "dest"), ignore_errors=True)


def samba_tree(data):
    """2,000 files in 40 folders, 500 of them of 10-400 KB (their names in
    samba_names.txt), made once beside the benchmarks' other trees."""
    folder = os.path.join(data, "samba")
    tree = os.path.join(folder, "tree")
    if not os.path.isdir(tree):
        subprocess.run([sys.executable, os.path.join(HERE, "make_tree.py"), tree, "--files", "2000",
                        "--folders", "40", "--distinct", "2000", "--sized", "500"], check=True)
    return folder, tree


def samba_server_stop():
    with open(os.environ["ORVANTA_SAMBA_PIDFILE"]) as pid_file:
        pid = int(pid_file.read())
    subprocess.run(["kill", str(pid)])
    subprocess.run(["pkill", "-KILL", "-P", str(pid)])
    while subprocess.run(["kill", "-0", str(pid)], capture_output=True).returncode == 0:
        time.sleep(0.05)


def samba_server_start():
    subprocess.run(["smbd", "-D", "-s", os.environ["ORVANTA_SAMBA_CONF"]], check=True)
    while subprocess.run(["smbclient", "-N", "//127.0.0.1/nas", "-c", "ls"], capture_output=True).returncode != 0:
        time.sleep(0.1)


PHOTO_SHARE_DELAYS_US = [5000, 20000]


def share_photo_tree(data):
    """The folder of the photos-off-a-share benchmarks and, in it, the tree
    of the 40 camera photos the share serves."""
    photos = camera_photos(data)
    folder = os.path.join(data, "share_photos")
    tree = os.path.join(folder, "tree")
    if not os.path.isdir(tree):
        os.makedirs(tree)
        for i, photo in enumerate(photos):
            shutil.copy(photo, os.path.join(tree, f"S{i:02d}.jpg"))
    return folder, tree


def share_photo_setup(args):
    """The share photos' tree, its names file, the paths of its photos on
    the share's mount, the mount, the folder the runs write into, the slow
    file system, the run and the photos' count."""
    folder, tree = share_photo_tree(args.data)
    names_file = os.path.join(folder, "names.txt")
    with open(names_file, "w") as out:
        out.write("\n".join(sorted(os.listdir(tree))) + "\n")
    paths_file = os.path.join(folder, "paths.txt")
    mount = os.path.join(folder, "mnt")
    dest = os.path.join(folder, "dest")
    os.makedirs(mount, exist_ok=True)
    with open(paths_file, "w") as out:
        out.write("\n".join(os.path.join(mount, name) for name in sorted(os.listdir(tree))) + "\n")
    slowfs = os.path.join(args.build, "tests", "orvanta-slowfs")
    run_tool = os.path.join(args.build, "bench", "bench_run")
    count = len(os.listdir(tree))
    return tree, names_file, paths_file, mount, dest, slowfs, run_tool, count


def bench_share_photos(args):
    """Camera photos pulled off a slow share and reduced, against the slower
    of the cores alone (the same run from a local copy) and the link alone
    (`xargs -P 16 cp` off the share): a run that keeps both busy at once
    takes about the larger of the two."""
    tree, names_file, paths_file, mount, dest, slowfs, run_tool, count = share_photo_setup(args)
    contenders = {
        "orvanta off the share": [run_tool, mount, dest, names_file, "pixel", "1920"],
        "orvanta from a local copy (the cores alone)": [run_tool, tree, dest, names_file, "pixel", "1920"],
        "xargs -P 16 cp off the share (the link alone)":
            ["sh", "-c", 'xargs -d "\\n" -P 16 -n 4 cp -t "$1" < "$0"', paths_file, dest],
    }
    if args.earlier_build:
        contenders["earlier build off the share"] = [os.path.join(args.earlier_build, "bench", "bench_run"), mount,
                                                     dest, names_file, "pixel", "1920"]
    for delay in PHOTO_SHARE_DELAYS_US:
        with slow_share(slowfs, tree, mount, delay) as server:
            rows, cpus = photo_rounds(contenders, dest, count, args.rounds, lambda: cpu_seconds(server.pid))
            busy = {}
            for name in ("orvanta off the share", "orvanta from a local copy (the cores alone)"):
                fresh_dest(dest)
                busy[name] = busy_timeline(contenders[name])
        walls = {name: values[0] for name, values in rows.items()}
        print(f"--- every request waits {delay / 1000:g} ms: {count} camera photos ---")
        ours = walls["orvanta off the share"]
        cores = walls["orvanta from a local copy (the cores alone)"]
        link = walls["xargs -P 16 cp off the share (the link alone)"]
        ratios = {"run / max(cores alone, link alone)": [o / max(c, l) for o, c, l in zip(ours, cores, link)],
                  "run / (cores alone + link alone)": [o / (c + l) for o, c, l in zip(ours, cores, link)]}
        if args.earlier_build:
            ratios["run / earlier build's run"] = [o / e for o, e in zip(ours, walls["earlier build off the share"])]
        report(rows, ratios)
        # Where a run's wall stands against the CPU it needs: its CPU
        # seconds (helpers and the share's server included) spread over
        # every core is as fast as it could end.
        cores = os.cpu_count()
        print("CPU seconds, median (its processes + the share's server):")
        for name, values in cpus.items():
            print(f"  {name:<46} {statistics.median(o for o, _ in values):.3f} + "
                  f"{statistics.median(s for _, s in values):.3f}")
        floor = [w / ((o + s) / cores) for w, (o, s) in zip(ours, cpus["orvanta off the share"])]
        print(f"{'run / (its CPU seconds / cores)':<40} median {statistics.median(floor):.3f}  "
              f"(min {min(floor):.3f}, max {max(floor):.3f})")
        # Where a run off the share stands idle against one from a local
        # copy: at its start (the first photos being read) or at its end.
        print("cores busy per 0.1 s, one round more (start ... end):")
        for name, samples in busy.items():
            print(f"  {name:<46} {' '.join(f'{b:.1f}' for b in samples[:5])} ... "
                  f"{' '.join(f'{b:.1f}' for b in samples[-3:])}")
    shutil.rmtree(dest, ignore_errors=True)


def read_range(path, start, length, advice):
    """Reads length bytes of path from start in 1 MiB reads, as the program
    reads a photo ahead, with the kernel given advice first (or, for the
    advice "direct", with the reads past the page cache); bytes read."""
    fd = os.open(path, os.O_RDONLY)
    try:
        for flag in advice:
            if flag == "direct":
                fcntl.fcntl(fd, fcntl.F_SETFL, fcntl.fcntl(fd, fcntl.F_GETFL) | os.O_DIRECT)
            else:
                os.posix_fadvise(fd, 0, 0, flag)
        done = 0
        while done < length:
            got = len(os.pread(fd, min(1 << 20, length - done), start + done))
            if got == 0:
                break
            done += got
        return done
    finally:
        os.close(fd)


def bench_share_reads(args):
    """How fast photos come off the slow share at 20 ms a request: one photo
    read through the page cache (1 MiB reads, POSIX_FADV_SEQUENTIAL), with
    POSIX_FADV_WILLNEED besides, in 4 ranges at once, and past the cache (as
    the program reads off a FUSE client); then 16 photos at once, through
    the cache and past it, and when the first of them is whole.
    Before a run off the share can reduce anything, its first photo must be
    whole: this is how long that takes, whatever order the reads go in."""
    folder, tree = share_photo_tree(args.data)
    mount = os.path.join(folder, "mnt")
    os.makedirs(mount, exist_ok=True)
    names = sorted(os.listdir(tree))
    sequential = [os.POSIX_FADV_SEQUENTIAL]
    ways = {
        "one photo through the cache": (1, sequential),
        "one photo, WILLNEED besides": (1, sequential + [os.POSIX_FADV_WILLNEED]),
        "one photo in 4 ranges at once": (4, sequential),
        "one photo past the cache": (1, ["direct"]),
    }
    rates = {name: [] for name in ways}
    at_once = {"through the cache": sequential, "past the cache": ["direct"]}
    first_whole = {way: [] for way in at_once}
    all_whole = {way: [] for way in at_once}
    together = {way: [] for way in at_once}
    turns = itertools.cycle(names)
    slowfs = os.path.join(args.build, "tests", "orvanta-slowfs")
    with slow_share(slowfs, tree, mount, 20000), concurrent.futures.ThreadPoolExecutor(16) as pool:
        for _ in range(args.rounds):
            for name, (ranges, advice) in ways.items():
                photo = next(turns)
                path, size = os.path.join(mount, photo), os.path.getsize(os.path.join(tree, photo))
                step = -(-size // ranges)
                time.sleep(FUSE_CACHE_SECONDS)
                start = time.perf_counter()
                got = sum(pool.map(lambda k: read_range(path, k * step, min(step, size - k * step), advice),
                                   range(ranges)))
                rates[name].append(got / 1e6 / (time.perf_counter() - start))
            for way, advice in at_once.items():
                paths = [os.path.join(mount, next(turns)) for _ in range(16)]
                time.sleep(FUSE_CACHE_SECONDS)
                start = time.perf_counter()
                ends = [pool.submit(lambda p: (read_range(p, 0, 1 << 40, advice), time.perf_counter()), path)
                        for path in paths]
                done = [end.result() for end in ends]
                first_whole[way].append(min(t for _, t in done) - start)
                all_whole[way].append(max(t for _, t in done) - start)
                together[way].append(sum(n for n, _ in done) / 1e6 / all_whole[way][-1])
    for way in at_once:
        rates[f"16 photos at once {way}, in all"] = together[way]
    print(f"--- every request waits 20 ms: photos read off the share, {args.rounds} rounds ---")
    for name, values in rates.items():
        print(f"{name + ', MB/s':<56} median {statistics.median(values):6.1f}  (min {min(values):.1f}, "
              f"max {max(values):.1f})")
    for way in at_once:
        for name, values in ((f"16 photos at once {way}, first whole after s", first_whole[way]),
                             (f"16 photos at once {way}, all whole after s", all_whole[way])):
            print(f"{name:<56} median {statistics.median(values):6.3f}  (min {min(values):.3f}, "
                  f"max {max(values):.3f})")


def cpu_seconds(pid):
    """The CPU a running process has used so far, user and system."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def children_cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def fresh_dest(dest):
    """dest emptied, once the kernel has forgotten what FUSE answered."""
    shutil.rmtree(dest, ignore_errors=True)
    os.mkdir(dest)
    time.sleep(FUSE_CACHE_SECONDS)


def processes_cpu_seconds(names):
    """The CPU that the running processes of those names have used so far."""
    total = 0.0
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/comm") as comm:
                if comm.read().strip() not in names:
                    continue
            total += cpu_seconds(int(entry))
        except OSError:
            continue
    return total


def photo_rounds(contenders, dest, count, rounds, server_cpu=None):
    """Each contender once a round into an empty dest, after a round to warm
    up: their walls and peaks, and their CPU seconds with the share server's
    (server_cpu, where given, says how much it has used so far). Every one
    must bring all count photos, and a run (ours or an earlier build's) must
    have reduced them all."""
    rows = {name: ([], []) for name in contenders}
    cpus = {name: [] for name in contenders}
    for round_number in range(rounds + 1):
        for name, command in contenders.items():
            fresh_dest(dest)
            own, server = children_cpu_seconds(), server_cpu() if server_cpu else 0.0
            wall, peak, output = timed(command)
            own = children_cpu_seconds() - own
            server = server_cpu() - server if server_cpu else 0.0
            if ("orvanta" in name or "earlier" in name) and f"{count} / {count}" not in output:
                sys.exit(f"run did not reduce every photo: {output}")
            if len(os.listdir(dest)) < count:
                sys.exit(f"{name} did not bring every photo")
            if round_number > 0:
                rows[name][0].append(wall)
                rows[name][1].append(peak)
                cpus[name].append((own, server))
    return rows, cpus


def bench_samba(args):
    """Starts the share (tests/with_samba.sh) and runs the rounds inside it."""
    if shutil.which("rsync") is None:
        subprocess.run(["apt-get", "install", "-y", "-q", "--no-install-recommends", "rsync"], check=True)
    samba_tree(args.data)
    inside = "samba-photos-inside" if args.which == "samba-photos" else "samba-inside"
    if inside == "samba-photos-inside":
        camera_photos(args.data)
    earlier = ["--earlier-build", args.earlier_build] if args.earlier_build else []
    subprocess.run(["bash", os.path.join(HERE, "..", "tests", "with_samba.sh"), sys.executable, __file__,
                    inside, "--build", args.build, "--data", args.data, "--rounds", str(args.rounds)] + earlier,
                   check=True)


# Samba's server and the processes of its clients, whose CPU a pull off the
# share costs besides its own.
SAMBA_SIDE_PROCESSES = {"smbd", "smbd[127.0.0.1]", "smbnetfs", "gvfsd-fuse", "gvfsd-smb", "gvfsd"}


def bench_samba_photos_inside(args):
    """The 40 camera photos reduced off a real Samba share, through smbnetfs
    and GVfs, against the same run from a local copy and `xargs -P 16 cp`
    off the share, round by round."""
    photos = camera_photos(args.data)
    folder = os.path.join(args.data, "samba_photos")
    tree = os.path.join(folder, "tree")
    os.makedirs(tree, exist_ok=True)
    for i, photo in enumerate(photos):
        target = os.path.join(tree, f"S{i:02d}.jpg")
        if not os.path.exists(target):
            shutil.copy(photo, target)
    names_file = os.path.join(folder, "names.txt")
    with open(names_file, "w") as out:
        out.write("\n".join(sorted(os.listdir(tree))) + "\n")
    server_side = os.environ["ORVANTA_SAMBA_SHARE"]
    shutil.copytree(tree, os.path.join(server_side, "photos"), dirs_exist_ok=True)
    run_tool = os.path.join(args.build, "bench", "bench_run")
    dest = os.path.join(folder, "dest")
    count = len(photos)
    for client, variable in [("smbnetfs", "ORVANTA_SMBNETFS_SHARE"), ("GVfs", "ORVANTA_GVFS_SHARE")]:
        shared = os.path.join(os.environ[variable], "photos")
        paths_file = os.path.join(folder, "paths.txt")
        with open(paths_file, "w") as out:
            out.write("\n".join(os.path.join(shared, name) for name in sorted(os.listdir(tree))) + "\n")
        contenders = {
            "orvanta off the share": [run_tool, shared, dest, names_file, "pixel", "1920"],
            "orvanta from a local copy (the cores alone)": [run_tool, tree, dest, names_file, "pixel", "1920"],
            "xargs -P 16 cp off the share (the link alone)":
                ["sh", "-c", 'xargs -d "\\n" -P 16 -n 4 cp -t "$1" < "$0"', paths_file, dest],
        }
        if args.earlier_build:
            contenders["earlier build off the share"] = [os.path.join(args.earlier_build, "bench", "bench_run"),
                                                         shared, dest, names_file, "pixel", "1920"]
        # The server and the share's client run on this machine's cores
        # too, where a NAS would serve them itself.
        rows, cpus = photo_rounds(contenders, dest, count, args.rounds,
                                  lambda: processes_cpu_seconds(SAMBA_SIDE_PROCESSES))
        walls = {name: values[0] for name, values in rows.items()}
        ours, cores, link = (walls["orvanta off the share"], walls["orvanta from a local copy (the cores alone)"],
                             walls["xargs -P 16 cp off the share (the link alone)"])
        ratios = {"run / max(cores alone, link alone)": [o / max(c, l) for o, c, l in zip(ours, cores, link)]}
        if args.earlier_build:
            ratios["run / earlier build's run"] = [o / e for o, e in zip(ours, walls["earlier build off the share"])]
        print(f"--- {client}: {count} camera photos reduced off the share ---")
        report(rows, ratios)
        print("CPU seconds, median (its processes + the server and the share's client):")
        for name, values in cpus.items():
            print(f"  {name:<46} {statistics.median(o for o, _ in values):.3f} + "
                  f"{statistics.median(s for _, s in values):.3f}")
    shutil.rmtree(dest, ignore_errors=True)


def bench_samba_inside(args):
    folder, tree = samba_tree(args.data)
    names_file = os.path.join(folder, "names.txt")
    with open(names_file) as names:
        wanted = [line.strip() for line in names if line.strip()]
    wanted_set = set(wanted)
    server_side = os.environ["ORVANTA_SAMBA_SHARE"]
    run_tool = os.path.join(args.build, "bench", "bench_run")
    local_dest = os.path.join(folder, "dest")
    listing = os.path.join(folder, "listing.txt")
    paths_file = os.path.join(folder, "paths.txt")
    with open(paths_file, "w") as out:
        for top, _, files in os.walk(tree):
            out.writelines(os.path.join(top, name) + "\n" for name in files if name in wanted_set)
    # The tree on the share, written on the server's side.
    shutil.copytree(tree, os.path.join(server_side, "tree"), dirs_exist_ok=True)
    pull_peer = ('fdfind -j 16 -u -t f . "$0" > "$1" && '
                 'awk -F/ \'NR==FNR{w[$0];next} ($NF in w)\' "$2" "$1" | xargs -d "\\n" -P 16 -n 32 cp -t "$3" && sync')
    for client, variable in [("smbnetfs", "ORVANTA_SMBNETFS_SHARE"), ("GVfs", "ORVANTA_GVFS_SHARE")]:
        mount = os.environ[variable]
        share_tree_path = os.path.join(mount, "tree")
        share_dest = os.path.join(mount, "dest")
        server_dest = os.path.join(server_side, "dest")

        def fresh_local():
            shutil.rmtree(local_dest, ignore_errors=True)
            os.mkdir(local_dest)

        def fresh_share():
            shutil.rmtree(server_dest, ignore_errors=True)
            os.mkdir(server_dest)

        def rounds(contenders):
            rows = {name: ([], []) for name in contenders}
            for round_number in range(args.rounds + 1):
                for name, (command, fresh, check) in contenders.items():
                    fresh()
                    time.sleep(FUSE_CACHE_SECONDS)
                    wall, peak, output = timed(command)
                    if name.startswith(("orvanta", "earlier")) and f"{len(wanted)} / {len(wanted)}" not in output:
                        sys.exit(f"{name} did not copy every name: {output}")
                    if len(os.listdir(check)) < len(wanted):
                        sys.exit(f"{name} did not copy every name")
                    if round_number > 0:
                        rows[name][0].append(wall)
                        rows[name][1].append(peak)
            return rows

        pull = rounds({
            "orvanta run (window)": ([run_tool, share_tree_path, local_dest, names_file], fresh_local, local_dest),
            "fd -j 16 + xargs -P 16 cp": (["sh", "-c", pull_peer, share_tree_path, listing, names_file, local_dest],
                                          fresh_local, local_dest),
        })
        walls = {name: values[0] for name, values in pull.items()}
        print(f"--- {client}: {len(wanted)} names pulled out of 2,000 files onto a local disk ---")
        report(pull, {"run / (fd -j 16 + xargs -P 16 cp)": [a / b for a, b in zip(
            walls["orvanta run (window)"], walls["fd -j 16 + xargs -P 16 cp"])]})

        deliver = rounds({
            "orvanta run (window)": ([run_tool, tree, share_dest, names_file], fresh_share, server_dest),
            "xargs -P 16 cp": (["sh", "-c", 'xargs -d "\\n" -P 16 -n 32 cp -t "$1" < "$0"', paths_file, share_dest],
                               fresh_share, server_dest),
            # rsync sets permission bits a share may not hold; what it
            # reports of that (23) is no failure to copy.
            "rsync": (["sh", "-c", 'rsync -t --files-from "$0" --no-relative / "$1"/; s=$?; [ $s -eq 0 ] || [ $s -eq 23 ]',
                       paths_file, share_dest], fresh_share, server_dest),
        })
        walls = {name: values[0] for name, values in deliver.items()}
        print(f"--- {client}: {len(wanted)} names delivered from a local disk onto the share ---")
        report(deliver, {
            "run / xargs -P 16 cp": [a / b for a, b in zip(walls["orvanta run (window)"], walls["xargs -P 16 cp"])],
            "run / rsync": [a / b for a, b in zip(walls["orvanta run (window)"], walls["rsync"])]})

        # The server stops for 5 s a second into the delivery.
        costs = []
        for round_number in range(args.rounds):
            fresh_share()
            time.sleep(FUSE_CACHE_SECONDS)
            plain, _, output = timed([run_tool, tree, share_dest, names_file])
            fresh_share()
            time.sleep(FUSE_CACHE_SECONDS)
            blink = subprocess.Popen([sys.executable, "-c", f"""
import sys, time
sys.path.insert(0, {HERE!r})
import run_benchmarks as b
time.sleep(1.0)
b.samba_server_stop()
time.sleep(5.0)
b.samba_server_start()
"""])
            blinked, _, output = timed([run_tool, tree, share_dest, names_file])
            blink.wait()
            if f"{len(wanted)} / {len(wanted)}" not in output or "ログ出力完了" not in output:
                sys.exit(f"a run through the blink lost names or its report: {output}")
            costs.append(blinked - plain)
        print(f"--- {client}: the server stopped for 5 s one second into the delivery ---")
        print(f"{'run with the blink - run without':<40} median {statistics.median(costs):.2f} s  "
              f"(min {min(costs):.2f}, max {max(costs):.2f}); the blink itself: 5 s")
    shutil.rmtree(local_dest, ignore_errors=True)


def bench_wine_photos(args):
    """20 photos of 16 MP (4896 x 3264, as cameras write them) reduced to a
    longer side of 1920 through the window: the Windows build under Wine and
    the Linux build, each also run once a round with no names, whose time
    (start-up and the window) is taken off its run's."""
    install_photo_peers()
    source = prepare_photos(args.data)[0]
    tree = os.path.join(args.data, "wine_photos")
    names = [f"W{i:02d}.jpg" for i in range(20)]
    if not all(os.path.exists(os.path.join(tree, n)) for n in names):
        os.makedirs(tree, exist_ok=True)
        subprocess.run([SYSTEM_PYTHON, "-c", f"""
from PIL import Image
im = Image.open({source!r}).convert("RGB")
for i, name in enumerate({names!r}):
    cut = 0.8 + 0.01 * i
    cw, ch = int(im.width * cut), int(im.height * cut)
    part = im.crop((im.width - cw, (im.height - ch) * (i % 2), im.width, (im.height - ch) * (i % 2) + ch))
    part.resize((4896, 3264), Image.BICUBIC).save({tree!r} + "/" + name, quality=92, subsampling=2)
"""], check=True)
    names_file = os.path.join(args.data, "wine_photos_names.txt")
    with open(names_file, "w") as out:
        out.write("\n".join(names) + "\n")
    no_names = os.path.join(args.data, "wine_photos_none.txt")
    open(no_names, "w").close()
    dest = os.path.join(args.data, "wine_photos_dest")
    wine = shutil.which("wine64") or "/usr/lib/wine/wine64"
    windows_build = os.path.abspath(args.windows_build)  # Wine takes only an absolute prefix
    prefix = os.path.join(windows_build, "wine-prefix")
    os.environ.update(WINEPREFIX=prefix, WINEDEBUG="-all")

    def windows_path(path):  # Wine's drive Z: is the root
        return "Z:" + path.replace("/", "\\")

    windows_tool = os.path.join(windows_build, "app", "bench_run.exe")
    sides = {
        "Linux": lambda names: [os.path.join(args.build, "bench", "bench_run"), tree, dest, names, "pixel", "1920"],
        "Windows under Wine": lambda names: [wine, windows_tool, windows_path(tree), windows_path(dest),
                                             windows_path(names), "pixel", "1920"],
    }
    # One wineserver for the whole benchmark: started anew for each run, it
    # would count its own start-up, and a run starting as the last one's
    # server ends can fail.
    wineserver = os.path.join(os.path.dirname(wine), "wineserver")
    # (or the one running already); its output not waited for: it stays
    subprocess.run([wineserver, "-p"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run([wine, "wineboot", "--init"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    work = {side: [] for side in sides}
    for round_number in range(args.rounds + 1):
        for side, command in sides.items():
            shutil.rmtree(dest, ignore_errors=True)
            os.makedirs(dest)
            wall, _, output = timed(command(names_file))
            if "20 / 20" not in output:
                sys.exit(f"{side} did not reduce every photo: {output}")
            shutil.rmtree(dest)
            os.makedirs(dest)
            start_up, _, _ = timed(command(no_names))
            if round_number > 0:
                work[side].append(wall - start_up)
    # Ended, and gone before anything starts another.
    subprocess.run([wineserver, "-k"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run([wineserver, "-w"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    for side, walls in work.items():
        print(f"{side + ', 20 photos less start-up':<44} median {statistics.median(walls):.2f} s  "
              f"(min {min(walls):.2f}, max {max(walls):.2f})")
    ratios = [w / l for w, l in zip(work["Windows under Wine"], work["Linux"])]
    print(f"{'Windows under Wine / Linux':<44} median {statistics.median(ratios):.3f}  "
          f"(min {min(ratios):.3f}, max {max(ratios):.3f})")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("which", choices=["index", "run", "reduce", "reduce-run", "share", "deliver", "samba",
                                          "samba-inside", "wine-photos", "share-photos", "samba-photos",
                                          "samba-photos-inside", "share-reads", "scale"])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--windows-build", default=os.path.join(HERE, "..", "build-windows"),
                        help="wine-photos: the Windows build, with its Wine prefix")
    parser.add_argument("--data", default="/var/tmp/orvanta-bench", help="where the generated tree lives")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--sized", type=int, default=10_000, help="files with 10-400 KB of bytes")
    parser.add_argument("--camera", action="store_true", help="reduce-run: 40 camera photos of 12-18 MP")
    parser.add_argument("--share", action="store_true", help="scale: photos off the slow share too")
    parser.add_argument("--only", choices=["photos", "copies", "share"], help="scale: only these contenders")
    parser.add_argument("--earlier-build",
                        help="run, share, deliver, reduce-run, share-photos, scale: an earlier build, side by side")
    args = parser.parse_args()
    os.makedirs(args.data, exist_ok=True)
    {"index": bench_index, "run": bench_run, "reduce": bench_reduce,
     "reduce-run": bench_reduce_run, "share": bench_share, "deliver": bench_deliver, "samba": bench_samba,
     "samba-inside": bench_samba_inside, "wine-photos": bench_wine_photos,
     "share-photos": bench_share_photos, "samba-photos": bench_samba,
     "samba-photos-inside": bench_samba_photos_inside, "share-reads": bench_share_reads,
     "scale": bench_scale}[args.which](args)


if __name__ == "__main__":
    main()
