#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs lupdate over the program's sources into a copy of every translation
file and fails when a text has no finished translation (new in the code, or
marked unfinished) or when the file still carries texts the code no longer
has (vanished or obsolete).  Prints each such text with its context, so the
message says what to translate or drop:

    cmake --build build --target tss_update_translations   # then translate
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

LEFT_OVER = {"vanished", "obsolete"}


def problems_of(ts_path):
    """[(kind, context, source)] for every message that is not finished."""
    found = []
    root = ET.parse(ts_path).getroot()
    for context in root.iter("context"):
        name = context.findtext("name", "")
        for message in context.iter("message"):
            source = message.findtext("source", "")
            translation = message.find("translation")
            kind = None if translation is None else translation.get("type")
            if translation is None:
                kind = "no translation"
            elif kind in LEFT_OVER:
                kind = "left over (" + kind + ")"
            elif kind == "unfinished":
                kind = "untranslated" if not "".join(translation.itertext()).strip() else "unfinished"
            elif message.get("numerus") == "yes":
                forms = [f.text or "" for f in translation.iter("numerusform")]
                kind = "empty plural form" if not forms or not all(f.strip() for f in forms) else None
            elif not (translation.text or "").strip():
                kind = "empty"
            if kind:
                found.append((kind, name, source))
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lupdate", required=True)
    parser.add_argument("--sources", required=True, help="file listing the sources, one a line")
    parser.add_argument("--include", action="append", default=[], help="include folder for lupdate")
    parser.add_argument("ts", nargs="+")
    args = parser.parse_args()

    failed = False
    with tempfile.TemporaryDirectory() as tmp:
        for ts in args.ts:
            copy = os.path.join(tmp, os.path.basename(ts))
            shutil.copyfile(ts, copy)
            includes = [a for folder in args.include for a in ("-I", folder)]
            run = subprocess.run([args.lupdate, "-silent", "-locations", "none", "-no-ui-lines", *includes,
                                  "@" + args.sources, "-ts", copy],
                                 capture_output=True, text=True)
            if run.returncode != 0 or run.stderr.strip():
                print(f"{ts}: lupdate failed:\n{run.stderr}")
                failed = True
                continue
            problems = problems_of(copy)
            for kind, context, source in problems:
                print(f"{os.path.basename(ts)}: {kind}: [{context}] {source!r}")
            if problems:
                failed = True
            else:
                print(f"{os.path.basename(ts)}: every text translated")
    if failed:
        print("\nUpdate the files with `cmake --build <build> --target tss_update_translations`,"
              " then translate the texts listed above.")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
