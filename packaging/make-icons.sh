#!/bin/sh
# Remakes the icon's smaller theme sizes from assets/sendrilo.png (256 px) with ImageMagick.
set -eu
cd "$(dirname "$0")/.."
for size in 16 22 24 32 48 64 128; do
    convert assets/sendrilo.png -resize "${size}x${size}" -depth 8 -strip "packaging/icons/sendrilo-$size.png"
done
