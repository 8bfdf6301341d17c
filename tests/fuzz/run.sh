#!/usr/bin/env bash
# run.sh BUILD_DIR SECONDS: bounded fuzz run of the engine (placeholder until the target exists).
set -euo pipefail
build=$1; seconds=$2
if [ ! -x "$build/tests/fuzz/vorp_fuzz" ]; then echo "fuzz: no target yet"; exit 0; fi
