#!/bin/sh
# Renders the application icon's PNG from its SVG source (ImageMagick).
set -e
cd "$(dirname "$0")"
convert -background none quorvel.svg -resize 64x64 quorvel.png
