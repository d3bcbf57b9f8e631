#!/usr/bin/env bash
# clang-tidy (checks in .clang-tidy) and cppcheck over the library, the fuzz
# harnesses, the literal reference and the benchmarks; any finding fails.
# Needs the compile commands of the release and bench presets:
#   cmake --preset release && cmake --preset bench && .ci/static_analysis.sh
set -euo pipefail
cd "$(dirname "$0")/.."
clang-tidy --quiet -p build/release src/*.cpp src/x86/*.cpp tests/fuzz/*.cpp tests/literal_reference.cpp
clang-tidy --quiet -p build/bench bench/*.cpp
cppcheck --enable=warning,style,performance,portability --std=c++20 --language=c++ --error-exitcode=1 \
    --inline-suppr --quiet -I include -I src -I bench -I tests --suppress=missingIncludeSystem src tests/fuzz tests/literal_reference.cpp bench
echo "clang-tidy and cppcheck: no findings"
