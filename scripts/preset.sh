# The build step of the scripts that build a CMake preset (run-tests, and
# the run-* scripts of the example hosts and the benchmarks).  Sourced, not run; sets root (the
# project's root) and jobs (the build's parallel jobs).
#
#   preset_configure PRESET       configures the preset's build folder, with
#                                 the cache entries in the array preset_cache
#                                 (none unless the caller sets it); with
#                                 preset_quiet=1 cmake's report is left out
#   preset_build PRESET [ARG...]  configures it and builds it; ARGs go to
#                                 `cmake --build` (--target T)
#   logged_build SCRIPT PRESET TARGET [NOTE]
#                                 builds TARGET in the preset, keeping the
#                                 output in build/SCRIPT.log and showing it,
#                                 with what is missing, only when the build
#                                 fails; then exits with "SCRIPT: the build
#                                 failed" and NOTE
#   preset_has_pg PRESET          whether the preset's programs were built
#                                 with libpq (take --pg), as its build's
#                                 CMake cache records it
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
preset_cache=()
preset_quiet=

preset_configure() {
    if [ -n "$preset_quiet" ]; then
        (cd "$root" && cmake --preset "$1" "${preset_cache[@]}") >/dev/null
    else
        (cd "$root" && cmake --preset "$1" "${preset_cache[@]}")
    fi
}

preset_build() {
    local preset=$1
    shift
    preset_configure "$preset" && (cd "$root" && cmake --build --preset "$preset" -j "$jobs" "$@")
}

logged_build() {
    local script=$1 preset=$2 target=$3 note=${4:-}
    mkdir -p "$root/build"
    local log=$root/build/$script.log
    if preset_build "$preset" --target "$target" >"$log" 2>&1; then
        return 0
    fi
    cat "$log" >&2
    if grep -q "SQLite3 not found" "$log"; then
        echo "$script: the example needs SQLite (Debian: libsqlite3-dev; scripts/ci-install installs it)" >&2
    elif grep -q "SQLite's source not found" "$log"; then
        echo "$script: the Windows example needs SQLite's source: run scripts/fetch-sqlite-source (scripts/ci-install runs it)" >&2
    fi
    echo "$script: the build failed$note" >&2
    exit 1
}

preset_has_pg() {
    local cache=$root/build/$1/CMakeCache.txt
    [ -f "$cache" ] && [ "$(sed -n 's/^ROWCACHE_PROGRAMS_PG:INTERNAL=//p' "$cache")" = ON ]
}
