#!/usr/bin/env bash
# clang-tidy (checks in .clang-tidy) and cppcheck over the library, the
# command and its tests, the fuzz harnesses, the literal reference and the
# benchmarks; any finding fails.  Needs the compile commands of the release
# and bench presets:
#   cmake --preset release && cmake --preset bench && .ci/static_analysis.sh
set -euo pipefail
cd "$(dirname "$0")/.."
# The command and its tests are compiled with g++'s -Wno-restrict, which
# clang does not know.
clang-tidy --quiet -p build/release --extra-arg=-Wno-unknown-warning-option \
    src/*.cpp src/x86/*.cpp sim/src/*.cpp programs/tintwarden/*.cpp tests/programs/*.cpp tests/sim/*.cpp \
    tests/fuzz/*.cpp \
    tests/literal_reference.cpp
# The Python module: pybind11_add_module passes g++'s LTO flags, which
# clang refuses.
clang-tidy --quiet -p build/release --extra-arg=-Wno-unknown-warning-option \
    --extra-arg=-Wno-ignored-optimization-argument python/src/*.cpp
clang-tidy --quiet -p build/bench bench/*.cpp
cppcheck_options=(--enable=warning,style,performance,portability --std=c++20 --language=c++ --error-exitcode=1
    --inline-suppr --quiet --suppress=missingIncludeSystem -I include -I src -I sim/include -I programs/tintwarden)
cppcheck "${cppcheck_options[@]}" -I bench -I tests src sim programs/tintwarden tests/fuzz tests/literal_reference.cpp bench
# googletest.cfg tells cppcheck what the TEST macros expand to.
cppcheck "${cppcheck_options[@]}" --library=googletest -I tests/programs -I tests/sim tests/programs tests/sim
echo "clang-tidy and cppcheck: no findings"
