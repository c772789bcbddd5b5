#!/usr/bin/env bash
# run.sh -- builds the fuzz targets and runs each of them for a while.
#
#   fuzz/run.sh [SECONDS]
#
# Configures and builds build-fuzz (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, TAGDELTA_FUZZ=ON), then runs fuzz_tolist,
# fuzz_matcher, fuzz_compare and fuzz_markup one after the other, each for
# SECONDS (default 60), starting from a copy of its seed corpus in fuzz/corpus: the
# inputs libFuzzer adds go to a temporary directory, never into the
# committed corpus. Prints one line per target and exits non-zero if any
# target found a crash, a leak, a timeout or a broken invariant; the input
# that did it is kept under build-fuzz/fuzz-artifacts/TARGET/ and the
# fuzzer's output in build-fuzz/fuzz-logs/TARGET.log.
#
# Environment: CXX (default clang++), FUZZ_BUILD_DIR (default build-fuzz
# in the project root), FUZZ_JOBS (build parallelism, default nproc).

set -u

seconds=${1:-60}
case $seconds in
    ''|*[!0-9]*) echo "usage: $0 [SECONDS]" >&2; exit 2 ;;
esac

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
targets="fuzz_tolist fuzz_matcher fuzz_compare fuzz_markup"

mkdir -p "$build"
CXX=${CXX:-clang++} cmake -S "$root" -B "$build" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAGDELTA_FUZZ=ON -DTAGDELTA_WERROR=ON \
    "-DTAGDELTA_SANITIZE=-fsanitize=address,undefined -fno-sanitize-recover=undefined" \
    >"$build/fuzz-configure.log" 2>&1 || {
    tail -n 40 "$build/fuzz-configure.log" >&2
    echo "fuzz: configuring $build failed (log: $build/fuzz-configure.log)" >&2
    exit 1
}
# shellcheck disable=SC2086
cmake --build "$build" -j "${FUZZ_JOBS:-$(nproc)}" --target $targets \
    >"$build/fuzz-build.log" 2>&1 || {
    tail -n 40 "$build/fuzz-build.log" >&2
    echo "fuzz: building the targets failed (log: $build/fuzz-build.log)" >&2
    exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/tagdelta-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/fuzz-logs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

status=0
for target in $targets; do
    corpus=$work/$target
    artifacts=$build/fuzz-artifacts/$target
    log=$build/fuzz-logs/$target.log
    mkdir -p "$corpus" "$artifacts"
    cp "$here/corpus/$target/"* "$corpus/"
    seeds=$(ls "$corpus" | wc -l)

    "$build/fuzz/$target" -max_total_time="$seconds" -max_len=4096 \
        -timeout=10 -detect_leaks=1 -print_final_stats=1 \
        -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1
    rc=$?

    runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$log" | tail -n 1)
    found=$(ls "$corpus" | wc -l)
    if [ "$rc" -eq 0 ]; then
        echo "$target: ok, ${runs:-?} runs in ${seconds}s, corpus $seeds -> $found inputs"
    else
        status=1
        artifact=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n 1)
        reason=$(grep -m1 -E 'invariant violated|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error' "$log" | cut -c1-160)
        echo "$target: FAILED (exit $rc): ${reason:-see log}; input ${artifact:-none}; log $log"
    fi
done
exit $status
