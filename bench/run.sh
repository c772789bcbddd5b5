#!/usr/bin/env bash
# run.sh -- builds the Release tree and runs the tagdelta benchmark.
#
#   bench/run.sh [--quick] [--case PATTERN[,PATTERN...]] [--timeout SECONDS]
#                [--kill-after SECONDS] [--no-build] [--list]
#
# Builds build-release/ (CMake, Release), makes the inputs once into
# build-release/bench-data/, runs every case in a tclsh of its own and
# writes the table to bench/results.md. The real-document cases read the
# HTML manual of a Debian documentation package, installed here when it is
# missing and the script runs as root. See bench/README.md.

set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
cd "$root"

build=1
pass=()
while [ $# -gt 0 ]; do
    case "$1" in
        --no-build) build=0 ;;
        -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        --case|--timeout|--kill-after)
            [ $# -ge 2 ] || { echo "$1 needs a value" >&2; exit 2; }
            pass+=("$1" "$2"); shift ;;
        *) pass+=("$1") ;;
    esac
    shift
done

tclsh=${TCLSH:-$(command -v tclsh8.6 || command -v tclsh || true)}
[ -n "$tclsh" ] || { echo "run.sh: tclsh not found (apt-get install -y tcl8.6)" >&2; exit 1; }

if [ "$build" = 1 ]; then
    { cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release >/dev/null &&
      cmake --build build-release -j >/dev/null; } ||
        { echo "run.sh: the Release build failed (see above)" >&2; exit 1; }
fi
lib=build-release/libtagdelta.so
[ -f "$lib" ] || { echo "run.sh: $lib is missing (build failed?)" >&2; exit 1; }

# The real documents: the HTML pages of a Python manual. The package name
# may be set with TAGDELTA_BENCH_DOC_PKG; by default the first python3.N-doc
# that apt knows of, trying python3.11-doc first.
doc_dir_of() {
    { dpkg -L "$1" 2>/dev/null || true; } | grep '/html/library/os\.html$' |
        head -n 1 | sed 's|/library/os\.html$||' || true
}
pick_doc_pkg() {
    if [ -n "${TAGDELTA_BENCH_DOC_PKG:-}" ]; then
        echo "$TAGDELTA_BENCH_DOC_PKG"; return
    fi
    local p
    for p in python3.11-doc $(dpkg-query -W -f '${Package}\n' 'python3.*-doc' 2>/dev/null |
                              sort -V -r); do
        if dpkg-query -W -f '${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
            echo "$p"; return
        fi
    done
    if apt-cache show python3.11-doc >/dev/null 2>&1; then
        echo python3.11-doc; return
    fi
    { apt-cache search --names-only '^python3\.[0-9]+-doc$' 2>/dev/null || true; } |
        awk '{print $1}' | sort -V -r | head -n 1
}

# Only when a selected case reads the manual.
want_real=1
for ((k = 0; k < ${#pass[@]}; k++)); do
    if [ "${pass[$k]}" = --case ]; then
        want_real=0
        IFS=, read -r -a pats <<<"${pass[$((k + 1))]}"
        for p in "${pats[@]}"; do
            for name in real-{10k,100k,1m,5m}-{0.1,1,10}; do
                # shellcheck disable=SC2053
                [[ $name == $p ]] && want_real=1
            done
        done
    fi
done

docs=()
if [ "$want_real" = 1 ]; then
    pkg=$(pick_doc_pkg)
    pkg=${pkg:-python3.11-doc}
    dir=$(doc_dir_of "$pkg")
    if [ -z "$dir" ] && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
        echo "installing $pkg for the real-document cases" >&2
        export DEBIAN_FRONTEND=noninteractive
        apt-get install -y "$pkg" >/dev/null 2>&1 ||
            { apt-get update >/dev/null 2>&1 && apt-get install -y "$pkg" >/dev/null 2>&1; } || true
        dir=$(doc_dir_of "$pkg")
    fi
    if [ -z "$dir" ] || [ ! -d "$dir" ]; then
        echo "run.sh: the real-document cases need the Debian package $pkg" >&2
        echo "        (its HTML manual). Install it with: apt-get install -y $pkg" >&2
        echo "        or leave those cases out:" >&2
        echo "        bench/run.sh --case 'synth-*,identical-*,unrelated-*,table-*,interleaved-*'" >&2
        exit 1
    fi
    docs=(--docs "$dir" --docs-pkg "$pkg")
fi

exec "$tclsh" bench/bench.tcl --lib "$lib" --data build-release/bench-data \
    "${docs[@]}" "${pass[@]}"
