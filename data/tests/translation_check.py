#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs lupdate over each catalogue's sources (the program's, the toolkit
layer's) into a copy of every translation file and fails when a text has no
finished translation (new in the code, or marked unfinished) or when the file
still carries texts the code no longer has (vanished or obsolete).  Prints
each such text with its context, so the message says what to translate or
drop:

    cmake --build build --target tss_update_translations   # then translate

With --root it also looks through the whole source tree (tests aside) for
files that mark texts for translation but belong to no catalogue: a folder
that starts to show text must be added to one, or its texts would stay
English without anything saying so.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

LEFT_OVER = {"vanished", "obsolete"}

# What marks a text for Qt's translation in C++ sources and forms.
MARKERS = re.compile(r"\btr\s*\(|\bQT_TR_NOOP|\bQT_TRANSLATE_NOOP|\bqtTrId\s*\("
                     r"|\b(?:QCoreApplication|QApplication|QGuiApplication)::translate\s*\(")
UI_MARKER = re.compile(r"<string>(?!</string>)")
SOURCE_SUFFIXES = (".cpp", ".h", ".ui")
# Texts of tests and fuzzers are never shown to users.
SKIPPED_FOLDERS = {".git", "tests", "fuzz", "node_modules"}


def uncollected_sources(root, collected):
    """Source files under `root` with translatable texts that no catalogue lists."""
    found = []
    for folder, subfolders, files in os.walk(root):
        # Build trees (anything CMake configured) hold generated copies.
        subfolders[:] = sorted(d for d in subfolders if d not in SKIPPED_FOLDERS
                               and not os.path.exists(os.path.join(folder, d, "CMakeCache.txt")))
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.realpath(os.path.join(folder, name))
            if path in collected:
                continue
            with open(path, encoding="utf-8", errors="replace") as fh:
                if (UI_MARKER if name.endswith(".ui") else MARKERS).search(fh.read()):
                    found.append(os.path.relpath(path, root))
    return found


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


def check_catalogue(lupdate, includes, sources, ts_files, tmp):
    failed = False
    for ts in ts_files:
        copy = os.path.join(tmp, os.path.basename(ts))
        shutil.copyfile(ts, copy)
        run = subprocess.run([lupdate, "-silent", "-locations", "none", "-no-ui-lines", *includes,
                              "@" + sources, "-ts", copy],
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
    return failed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lupdate", required=True)
    parser.add_argument("--catalogue", nargs="+", action="append", required=True,
                        metavar=("SOURCES", "TS"),
                        help="file listing a catalogue's sources, one a line, then its translation files")
    parser.add_argument("--include", action="append", default=[], help="include folder for lupdate")
    parser.add_argument("--root", help="source tree to search for texts outside every catalogue")
    args = parser.parse_args()

    failed = False
    includes = [a for folder in args.include for a in ("-I", folder)]
    collected = set()
    with tempfile.TemporaryDirectory() as tmp:
        for sources, *ts_files in args.catalogue:
            if not ts_files:
                print(f"{sources}: a catalogue without translation files")
                failed = True
                continue
            with open(sources, encoding="utf-8") as fh:
                collected.update(os.path.realpath(line.strip()) for line in fh if line.strip())
            failed |= check_catalogue(args.lupdate, includes, sources, ts_files, tmp)
    if args.root:
        stray = uncollected_sources(args.root, collected)
        for path in stray:
            print(f"{path}: has texts for translation, but no catalogue collects its folder")
        if stray:
            failed = True
            print("\nAdd the folder to a catalogue in data/CMakeLists.txt (tss_translation_catalogue).")
    if failed:
        print("\nUpdate the files with `cmake --build <build> --target tss_update_translations`,"
              " then translate the texts listed above.")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
