#!/usr/bin/env bash
# Renders the PNG sizes of the program icons from halvoran.svg and hvclient.svg (needs rsvg-convert from librsvg2-bin).
# The PNGs are committed, so building never needs this.
set -euo pipefail
cd "$(dirname "$0")"
for name in halvoran hvclient; do
  for s in 16 24 32 48 64 128 256; do
    rsvg-convert -w "$s" -h "$s" "$name.svg" -o "$name-$s.png"
  done
done
