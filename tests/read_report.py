#!/usr/bin/env python3
"""Reads a report with Python's own csv module and prints every record, one
per line, each field as hex of its UTF-8 bytes, fields separated by spaces:
an independent reader to check the program's quoting against."""
import csv
import sys

with open(sys.argv[1], newline="", encoding="utf-8-sig") as report:
    for record in csv.reader(report):
        print(" ".join(field.encode("utf-8").hex() for field in record))
