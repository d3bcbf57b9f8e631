#!/usr/bin/env bash
# clang-tidy (checks in .clang-tidy) and cppcheck over the library, the
# command and its tests, the fuzz harnesses, the literal reference and the
# benchmarks; any finding fails.  clang-tidy takes its files from the compile
# commands of the release and bench presets, one process per core:
#   cmake --preset release && cmake --preset bench && .ci/static_analysis.sh
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
# Regular expressions on the absolute paths of the compile commands.
root=$(pwd -P | sed 's/[]\.^$*+?(){}|[]/\\&/g')
checked="^$root/((src|sim/src|programs/tintwarden|tests/programs|tests/sim|tests/fuzz)/.*\\.cpp|tests/literal_reference\\.cpp)\$"
tidy() {  # BUILD_DIR [OPTION...] PATTERN: prints the findings, not the command lines
    run-clang-tidy -quiet -j "$jobs" -p "$@" 2>&1 |
        { grep -v -E $'^(\e\\[0m)?clang-tidy|^[0-9]+ warnings? generated\\.$' || true; }
}
# The command and its tests are compiled with g++'s -Wno-restrict, which
# clang does not know.
tidy build/release -extra-arg=-Wno-unknown-warning-option "$checked"
# The Python module: pybind11_add_module passes g++'s LTO flags, which
# clang refuses.
tidy build/release -extra-arg=-Wno-unknown-warning-option -extra-arg=-Wno-ignored-optimization-argument \
    "^$root/python/src/.*\\.cpp\$"
tidy build/bench "^$root/bench/.*\\.cpp\$"
cppcheck_options=(--enable=warning,style,performance,portability --std=c++20 --language=c++ --error-exitcode=1
    --inline-suppr --quiet --suppress=missingIncludeSystem -I include -I src -I sim/include -I programs/tintwarden)
cppcheck "${cppcheck_options[@]}" -I bench -I tests src sim programs/tintwarden tests/fuzz tests/literal_reference.cpp bench
# googletest.cfg tells cppcheck what the TEST macros expand to.
cppcheck "${cppcheck_options[@]}" --library=googletest -I tests/programs -I tests/sim tests/programs tests/sim
echo "clang-tidy and cppcheck: no findings"
