#!/usr/bin/env python3
"""Builds the benchmark's source tree: FILES files in FOLDERS folders, two
levels deep, with DISTINCT distinct names (the rest repeat names found in
other folders). With --sized N, N files spread over the tree get 10 KB to
400 KB of bytes and their names are written to names.txt beside the tree;
the other files are empty."""
import argparse
import os
import random


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--files", type=int, default=200_000)
    parser.add_argument("--folders", type=int, default=4_000)
    parser.add_argument("--distinct", type=int, default=120_000)
    parser.add_argument("--sized", type=int, default=0)
    args = parser.parse_args()

    rng = random.Random(20261215)
    top_count = 40
    per_top = args.folders // top_count
    per_folder = args.files // args.folders
    os.makedirs(args.root, exist_ok=True)
    # Names in [files - distinct, distinct) occur once in the tree.
    unique_from, unique_to = args.files - args.distinct, args.distinct
    sized_every = (unique_to - unique_from) // args.sized if args.sized else 0
    payload = rng.randbytes(400 * 1024)
    names = []
    serial = 0
    for top in range(top_count):
        for sub in range(per_top):
            folder = os.path.join(args.root, f"{2000 + top}", f"event_{sub:03d}")
            os.makedirs(folder, exist_ok=True)
            for _ in range(per_folder):
                name = f"IMG_{serial % args.distinct:06d}.jpg"
                # Sized files take names that occur once, so they are the ones found.
                size = 0
                if sized_every and unique_from <= serial < unique_to and serial % sized_every == 0:
                    size = rng.randint(10 * 1024, 400 * 1024)
                    names.append(name)
                serial += 1
                fd = os.open(os.path.join(folder, name), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
                if size:
                    os.write(fd, payload[:size])
                os.close(fd)
    if args.sized:
        with open(os.path.join(os.path.dirname(os.path.abspath(args.root)), "names.txt"), "w") as out:
            out.write("\n".join(names) + "\n")
    print(f"{serial} files, {args.folders} folders, {len(names)} sized")


if __name__ == "__main__":
    main()
