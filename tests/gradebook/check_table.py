"""Reads the table form back with Python's csv module and with pandas and checks every
column's type; the two readers must agree on every value. Usage: check_table.py TABLE.csv"""
import csv
import math
import sys

import pandas as pd

FIXED = ["learner", "first_name", "last_name", "course", "plan", "path", "depth", "type",
         "caption", "content_percent", "content_count", "pronunciation_percent",
         "pronunciation_count", "seconds", "date", "level"]
INTEGERS = ["depth", "content_count", "pronunciation_count", "seconds"]
TEXTS = ["learner", "first_name", "last_name", "course", "plan", "path", "type", "caption"]

path = sys.argv[1]
with open(path, newline="", encoding="utf-8") as f:
    reader = csv.DictReader(f)
    header = reader.fieldnames
    rows = list(reader)
assert header[:len(FIXED)] == FIXED, header
assert header[-1] == "done", header
categories = header[len(FIXED):-1]
assert len(categories) == 4 and len(set(header)) == len(header), header
FLOATS = ["content_percent", "pronunciation_percent", "level"] + categories

# csv: every cell of its kind.
for n, row in enumerate(rows, 2):
    assert len(row) == len(header) and None not in row, (n, row)
    for name in INTEGERS:
        assert row[name].isdigit(), (n, name, row[name])
    for name in FLOATS:
        if row[name]:
            value = float(row[name])
            assert math.isfinite(value), (n, name, row[name])
            if name != "level":
                assert "." in row[name] and len(row[name].split(".")[1]) == 1, (n, name)
    assert row["done"] in ("true", "false"), (n, row["done"])
    if row["date"]:
        assert row["date"].endswith("Z") and "T" in row["date"], (n, row["date"])

frame = pd.read_csv(path, keep_default_na=False, na_values=[""])
assert list(frame.columns) == header, list(frame.columns)
for name in INTEGERS:
    assert frame[name].dtype == "int64", (name, frame[name].dtype)
for name in ["content_percent", "pronunciation_percent"] + categories:
    assert frame[name].dtype == "float64", (name, frame[name].dtype)
assert frame["level"].dtype in ("float64", "int64"), frame["level"].dtype
assert frame["done"].dtype == "bool", frame["done"].dtype
for name in TEXTS:
    assert frame[name].dtype == "object", (name, frame[name].dtype)
dates = pd.to_datetime(frame["date"], format="%Y-%m-%dT%H:%M:%SZ", utc=True)
assert dates.notna().sum() == sum(1 for r in rows if r["date"]), "dates"

# Both readers see the same values.
for n, row in enumerate(rows):
    for name in INTEGERS:
        assert int(row[name]) == frame[name][n], (n, name)
    for name in FLOATS:
        if row[name]:
            assert float(row[name]) == frame[name][n], (n, name)
        else:
            assert math.isnan(frame[name][n]), (n, name)
    for name in TEXTS:
        expected = row[name] if row[name] else None
        actual = frame[name][n]
        actual = None if isinstance(actual, float) and math.isnan(actual) else actual
        assert actual == expected, (n, name, actual, expected)
    assert (row["done"] == "true") == bool(frame["done"][n]), (n, "done")
assert "Zoë" in set(frame["first_name"]) and "Ørsted-Müller" in set(frame["last_name"])
print(f"{len(rows)} rows checked")
