#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Renders every icon of the theme at the sizes the program shows them
# (18 px navigation, 48 px dialogs, 140 px page illustrations) on a light
# and on a dark background, and joins them into one contact sheet per
# background.  The 18 px rendering is also shown magnified 4x without
# smoothing, so blurry strokes at small sizes are easy to spot.
#
# Usage: make-contact-sheet.sh [OUTPUT_DIR]   (default: ../../build-icons)
# Needs rsvg-convert (librsvg2-bin) or ImageMagick, and ImageMagick's convert
# for the layout.

set -eu

here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/../../build-icons}
apps=$here/hicolor/scalable/apps
mkdir -p "$out/png"
out=$(cd "$out" && pwd)

light='#f7f7f7'
dark='#252525'

render() { # svg size png
    if command -v rsvg-convert >/dev/null 2>&1; then
        rsvg-convert --keep-aspect-ratio -w "$2" -h "$2" -o "$3" "$1"
    else
        convert -background none -density 384 "$1" -resize "${2}x${2}" "$3"
    fi
}

for svg in "$apps"/*.svg; do
    name=$(basename "$svg" .svg)
    for size in 18 48 140; do
        render "$svg" "$size" "$out/png/$name-$size.png"
    done
    convert "$out/png/$name-18.png" -filter point -resize 400% "$out/png/$name-18x4.png"
done

sheet() { # background output
    rows=""
    for svg in "$apps"/*.svg; do
        name=$(basename "$svg" .svg)
        row="$out/png/row-$name-$(echo "$1" | tr -d '#').png"
        convert -background "$1" \
            \( -size 220x150 xc:"$1" -fill '#808080' -pointsize 15 -gravity west \
               -annotate +8+0 "$name" \) \
            \( "$out/png/$name-18.png" -gravity center -extent 40x150 \) \
            \( "$out/png/$name-18x4.png" -gravity center -extent 100x150 \) \
            \( "$out/png/$name-48.png" -gravity center -extent 80x150 \) \
            \( "$out/png/$name-140.png" -gravity center -extent 160x150 \) \
            +append "$row"
        rows="$rows $row"
    done
    # shellcheck disable=SC2086
    convert -background "$1" $rows -append "$2"
}

sheet "$light" "$out/contact-sheet-light.png"
sheet "$dark" "$out/contact-sheet-dark.png"
convert "$out/contact-sheet-light.png" "$out/contact-sheet-dark.png" +append "$out/contact-sheet.png"
echo "$out/contact-sheet.png"
