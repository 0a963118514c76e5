#!/usr/bin/env bash
# Installs what is missing, fuzzes the BMP reader and writer for a minute,
# then builds and runs every test in both presets (release, and debug with
# AddressSanitizer and UBSan).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/fuzz.sh 60  # bounded fuzzing of the BMP reader and writer
cmake --workflow --preset release
cmake --workflow --preset sanitize
