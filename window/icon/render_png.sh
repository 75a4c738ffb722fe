#!/bin/sh
# SPDX-License-Identifier: MIT
# Renders the application icon from its SVG source (ImageMagick): the 64-pixel PNG the
# program shows in its window, and the sizes installed into the desktop's hicolor icon theme.
# The theme's sizes are rasterised at a high density, so that the large ones stay sharp, and
# without date chunks, so that rendering again changes no file whose picture is the same.
set -e
cd "$(dirname "$0")"
convert -background none quorvel.svg -resize 64x64 quorvel.png
for size in 16 32 48 64 128 256; do
    mkdir -p "hicolor/${size}x${size}"
    convert -background none -density 384 quorvel.svg -resize "${size}x${size}" \
        -define png:exclude-chunks=date,time "PNG32:hicolor/${size}x${size}/quorvel.png"
done
# The Windows build's icon resource, from the theme's sizes.
convert hicolor/16x16/quorvel.png hicolor/32x32/quorvel.png hicolor/48x48/quorvel.png \
    hicolor/256x256/quorvel.png quorvel.ico
