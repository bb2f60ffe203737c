#!/usr/bin/env python3
"""Prints what a CTest run's test executables did, from their GoogleTest XML
reports: one line with the tests each executable ran, then a line for every
skipped test with its reason. Exits 1 when there is no report at all.

    test-skips.py RESULTS_FOLDER
"""
import sys
import xml.etree.ElementTree as ET
from pathlib import Path


def main(folder):
    reports = sorted(Path(folder).glob("*.xml"))
    if not reports:
        print(f"lumidor: no test reports in {folder}", file=sys.stderr)
        return 1
    counts, skips = [], []
    for report in reports:
        ran = skipped = 0
        for case in ET.parse(report).getroot().iter("testcase"):
            if case.get("status") == "notrun":  # DISABLED_ tests
                continue
            skip = case.find("skipped")
            if skip is None and case.get("result") != "skipped":
                ran += 1
                continue
            skipped += 1
            reason = skip.get("message", "") if skip is not None else ""
            reason = " ".join(reason.split()) or "no reason given"
            skips.append(f"skipped: {report.stem} {case.get('classname')}.{case.get('name')}: {reason}")
        counts.append(f"{report.stem} {ran}" + (f" ({skipped} skipped)" if skipped else ""))
    print("tests run: " + ", ".join(counts))
    print("\n".join(skips) if skips else "skipped: none")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
