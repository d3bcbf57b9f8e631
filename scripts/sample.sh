#!/usr/bin/env bash
# Writes the command's sample image and its recoloured version under every
# filter into a folder, and the report page on the sample there too, and
# prints where they are and the filter recommended for each viewer type.
#   scripts/sample.sh [BUILD_DIR [FOLDER]]   (default build/example, BUILD_DIR/sample)
set -euo pipefail
build=${1:-build/example}
folder=${2:-$build/sample}
tintwarden="$build/programs/tintwarden/tintwarden"
[ -x "$tintwarden" ] || { echo "sample: no $tintwarden; build first: cmake --workflow --preset example" >&2; exit 1; }

mkdir -p "$folder"
"$tintwarden" sample "$folder/sample.png"
"$tintwarden" filters | while IFS=$'\t' read -r code name _; do
    "$tintwarden" image "$code" "$folder/sample.png" "$folder/$code-$name.png"
done
echo "sample.png and its recoloured versions under every filter are in $(cd "$folder" && pwd)/:"
ls "$folder"
"$tintwarden" report -o "$folder/report.html"
