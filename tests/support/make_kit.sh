#!/bin/bash
# make_kit.sh KEZDATA DIR
# Makes the demo kit once for a whole test run (CTest's kit.make entry): the
# programs that play on it copy DIR (KEZ_TEST_KIT) instead of each running
# `kezdata make`. Made beside DIR and moved into place, so DIR is either
# whole or missing.
set -euo pipefail
kezdata="$1" dir="$2"
rm -rf "$dir" "$dir.new"
mkdir -p "$dir.new"
"$kezdata" make "$dir.new"
mv "$dir.new" "$dir"
