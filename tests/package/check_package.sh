#!/usr/bin/env bash
# Makes the package with CPack from a built tree, unpacks it into a fresh
# folder, checks that it holds exactly what a host ships, and builds and
# runs a host program against the unpacked tree alone:
#   Linux:   through find_package and through pkg-config;
#   Windows: through an import library made from the shipped .def, run
#            beside the shipped DLLs (under the emulator given, if any).
# Usage: check_package.sh BUILD-DIR THIS-FOLDER [EMULATOR...]
# Environment: ROWCACHE_PKG_CONFIG, ROWCACHE_CXX, ROWCACHE_DLLTOOL.
set -euo pipefail
build=$1
here=$2
shift 2
emulator=("$@")
status=0
fail() { echo "FAIL: $*"; status=1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" ||
    { cat "$work/cpack.log"; exit 1; }
archive=$(find "$work/out" -maxdepth 1 -type f \( -name '*.zip' -o -name '*.tar.gz' \))
[ "$(wc -l <<<"$archive")" -eq 1 ] || { echo "FAIL: expected one package, got: $archive"; exit 1; }
mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$archive")
root=$(find "$work/unpacked" -mindepth 1 -maxdepth 1 -type d)
echo "package: $(basename "$archive")"

# The build type names one file of the CMake package; list it as CONFIG.
contents=$(cd "$root" && find . -type f | sed 's|^\./||; s|Targets-[a-z]*\.cmake$|Targets-CONFIG.cmake|' | sort)
headers="include/Quenlithrmc10/hostsvc.h include/Quenlithrmc10/platform.h include/Quenlithrmc10/rowcache.h
    include/Quenlithrmc10/rowreader.h"
if [[ $archive == *.zip ]]; then
    expected="bin/Quenlithrmc10.dll bin/Quenlithutl10.dll $headers lib/Quenlithrmc10.def"
else
    expected="$headers lib/cmake/Quenlithrmc/QuenlithrmcConfig.cmake
        lib/cmake/Quenlithrmc/QuenlithrmcConfigVersion.cmake
        lib/cmake/Quenlithrmc/QuenlithrmcTargets-CONFIG.cmake
        lib/cmake/Quenlithrmc/QuenlithrmcTargets.cmake
        lib/libQuenlithrmc10.so lib/libQuenlithutl10.so lib/pkgconfig/quenlithrmc.pc"
fi
expected=$(printf '%s\n' $expected | sort)
[ "$contents" = "$expected" ] ||
    fail "package contents differ:"$'\n'"$(diff <(echo "$expected") <(echo "$contents") || true)"

run() { # name, command...: runs the command and reports
    local name=$1
    shift
    if "$@" >"$work/run.log" 2>&1; then echo "$name: ok"; else fail "$name:"$'\n'"$(cat "$work/run.log")"; fi
}

if [[ $archive == *.zip ]]; then
    "${ROWCACHE_DLLTOOL:?}" -d "$root/lib/Quenlithrmc10.def" -l "$work/libQuenlithrmc10.a"
    "${ROWCACHE_CXX:?}" -x c -std=c11 -Wall -Wextra -Wpedantic -Werror -I"$root/include/Quenlithrmc10" \
        "$here/consumer.c" -x none -static -L"$work" -lQuenlithrmc10 -o "$root/bin/consumer.exe"
    run "import library from the .def" "${emulator[@]}" "$root/bin/consumer.exe"
else
    cmake -S "$here" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$root" >"$work/configure.log" ||
        { cat "$work/configure.log"; exit 1; }
    cmake --build "$work/consumer" >"$work/build.log" || { cat "$work/build.log"; exit 1; }
    run "find_package" "$work/consumer/consumer"

    if [ -n "${ROWCACHE_PKG_CONFIG:-}" ]; then
        export PKG_CONFIG_PATH="$root/lib/pkgconfig"
        read -ra flags <<<"$("$ROWCACHE_PKG_CONFIG" --cflags --libs quenlithrmc)"
        libdir=$("$ROWCACHE_PKG_CONFIG" --variable=libdir quenlithrmc)
        cc -std=c11 -Wall -Wextra -Wpedantic -Werror "$here/consumer.c" "${flags[@]}" \
            -Wl,-rpath,"$libdir" -o "$work/pc-consumer"
        run "pkg-config" "$work/pc-consumer"
    else
        echo "pkg-config not found: quenlithrmc.pc not exercised"
    fi
fi
exit $status
