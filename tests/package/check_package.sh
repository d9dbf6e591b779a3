#!/usr/bin/env bash
# Makes the package with CPack from a built tree, unpacks it as docs/packages.md
# says, checks that it holds exactly what a host ships, and builds and runs
# host programs against the unpacked tree alone:
#   Linux:   through find_package (CMAKE_PREFIX_PATH), and through
#            pkg-config (PKG_CONFIG_PATH) run without LD_LIBRARY_PATH;
#   Windows: mingw-w64 through the shipped import library and through
#            find_package; an MSVC-ABI host (clang-cl, lld-link, no SDK, no
#            C runtime) through the shipped .lib and through find_package,
#            whose compile also checks the headers as C89, C99 and C11; each
#            run beside the shipped DLLs, under the emulator given, if any;
# and on Linux, the system libraries its files need against the list of
# docs/packages.md.
# Usage: check_package.sh BUILD-DIR THIS-FOLDER [EMULATOR...]
# Environment: ROWCACHE_PKG_CONFIG, ROWCACHE_HOST_CFLAGS (Linux: -m32 for a
# 32-bit build); ROWCACHE_CC, ROWCACHE_DLLTOOL,
# ROWCACHE_CLANG_CL, ROWCACHE_LLD_LINK (Windows; the MSVC-ABI host is
# skipped, and says so, when one of the last three is empty),
# ROWCACHE_PROGRAMS (the file names of the programs the build made, which
# the package must carry in bin/: the example host and, on Linux, the
# browser; each is run from the unpacked bin/ on a small generated table,
# and finds the module there or in ../lib/ by itself), ROWCACHE_ODBC (1
# when the build made the ODBC driver, which the package then carries in
# lib/ with its odbcinst.ini template).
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
echo "package: $(basename "$archive")"
root=$work/prefix
mkdir "$root"
if [[ $archive == *.zip ]]; then
    (cd "$work" && cmake -E tar xf "$archive")
    rmdir "$root" && mv "$work/$(basename "$archive" .zip)" "$root"
else
    tar xzf "$archive" -C "$root" --strip-components=1
fi

# The build type names one file of the Linux CMake package; list it as CONFIG.
contents=$(cd "$root" && find . -type f | sed 's|^\./||; s|Targets-[a-z]*\.cmake$|Targets-CONFIG.cmake|' | sort)
headers="include/Quenlithrmc10/hostsvc.h include/Quenlithrmc10/hostlib.h"
for h in "$here"/../../rowcache/*.h; do headers+=" include/Quenlithrmc10/$(basename "$h")"; done
cmakedir=lib/cmake/Quenlithrmc
docdir=share/doc/Quenlithrmc10
docs=""
for d in "$here"/../../docs/*.md; do docs+=" docs/$(basename "$d")"; done
expected="$headers $cmakedir/QuenlithrmcConfig.cmake $cmakedir/QuenlithrmcConfigVersion.cmake
    $cmakedir/QuenlithrmcTargets.cmake $docdir/README.md $docdir/LICENSE $docdir/CHANGELOG.md
    $(printf " $docdir/%s" $docs)"
if [[ $archive == *.zip ]]; then
    for name in Quenlithrmc10 Quenlithutl10; do
        expected+=" bin/$name.dll lib/$name.def lib/$name.lib lib/lib$name.dll.a"
    done
else
    expected+=" $cmakedir/QuenlithrmcTargets-CONFIG.cmake lib/libQuenlithrmc10.so
        lib/libQuenlithutl10.so lib/pkgconfig/quenlithrmc.pc"
fi
if [ "${ROWCACHE_ODBC:-0}" = 1 ]; then
    expected+=" lib/librowcache_odbc.so share/Quenlithrmc10/odbcinst.ini"
fi
read -ra programs <<<"${ROWCACHE_PROGRAMS:-}"
for program in "${programs[@]}"; do expected+=" bin/$program"; done
expected=$(printf '%s\n' $expected | sort)
[ "$contents" = "$expected" ] ||
    fail "package contents differ:"$'\n'"$(diff <(echo "$expected") <(echo "$contents") || true)"

for doc in README.md LICENSE CHANGELOG.md $docs; do
    cmp -s "$here/../../$doc" "$root/$docdir/$doc" || fail "$doc in the package differs from the source's"
done
# Every relative link of the shipped Markdown (README.md and docs/) names a
# file of the package: [text](path) or [text](path#anchor), the anchor
# left out; links with a scheme and bare anchors are not files.
for doc in README.md $docs; do
    while IFS= read -r link; do
        target=${link%%#*}
        case $target in '' | *://* | mailto:*) continue ;; esac
        [ -e "$(dirname "$root/$docdir/$doc")/$target" ] ||
            fail "$doc in the package links to $link, which the package does not hold"
    done < <(grep -o '\]([^)]*)' "$root/$docdir/$doc" | sed 's/^](//; s/)$//; s/ .*//')
done

run() { # name, command...: runs the command and reports
    local name=$1
    shift
    if "$@" >"$work/run.log" 2>&1; then echo "$name: ok"; else fail "$name:"$'\n'"$(cat "$work/run.log")"; fi
}
# A host project of this folder, configured against the package only.
cmake_host() { # folder, cmake arguments...
    local dir=$1
    shift
    cmake -S "$here" -B "$dir" -DCMAKE_PREFIX_PATH="$root" "$@" >"$work/configure.log" 2>&1 &&
        cmake --build "$dir" >"$work/build.log" 2>&1 ||
        { cat "$work/configure.log" "$work/build.log" 2>/dev/null; return 1; }
}
beside_dlls() { cp "$root"/bin/*.dll "$1"; }
warnings=(-Wall -Wextra -Wpedantic -Werror)

if [[ $archive == *.zip ]]; then
    mkdir "$work/mingw"
    "${ROWCACHE_CC:?}" -std=c11 "${warnings[@]}" -I"$root/include/Quenlithrmc10" "$here/consumer.c" \
        -L"$root/lib" -lQuenlithrmc10 -o "$work/mingw/consumer.exe"
    beside_dlls "$work/mingw"
    run "mingw-w64, import library libQuenlithrmc10.dll.a" "${emulator[@]}" "$work/mingw/consumer.exe"

    if cmake_host "$work/cmake" -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_C_COMPILER="$ROWCACHE_CC"; then
        run "mingw-w64, find_package" "${emulator[@]}" "$work/cmake/consumer.exe"
    else
        fail "mingw-w64, find_package: the host did not build"
    fi

    if [ -n "${ROWCACHE_CLANG_CL:-}" ] && [ -n "${ROWCACHE_LLD_LINK:-}" ] && [ -n "${ROWCACHE_DLLTOOL:-}" ]; then
        msvc=$work/msvc
        mkdir "$msvc"
        clang_cl=("$ROWCACHE_CLANG_CL" --target=i686-pc-windows-msvc /nologo /W4 /WX /GS- /Zl
            /clang:-pedantic-errors -I"$root/include/Quenlithrmc10")
        for std in c99 c11; do
            "${clang_cl[@]}" /Zs /clang:-std=$std -- "$here/msvc_host.c"
        done
        "${clang_cl[@]}" /c /clang:-std=c89 /Fo"$msvc/msvc_host.obj" -- "$here/msvc_host.c"
        "$ROWCACHE_DLLTOOL" -m i386 -k -d "$here/kernel32.def" -l "$msvc/kernel32.lib"
        no_crt=(/nodefaultlib /entry:hostStart /subsystem:console)
        "$ROWCACHE_LLD_LINK" /nologo /machine:x86 "${no_crt[@]}" "$msvc/msvc_host.obj" \
            "$root/lib/Quenlithrmc10.lib" "$msvc/kernel32.lib" /out:"$msvc/msvc_host.exe"
        beside_dlls "$msvc"
        run "MSVC ABI (clang-cl, lld-link), import library Quenlithrmc10.lib" \
            "${emulator[@]}" "$msvc/msvc_host.exe"

        # The same host through find_package, which picks the .lib files for
        # MSVC's ABI.  No SDK: CMake's compiler check cannot link, so it is
        # skipped, and no manifest is made.
        if cmake_host "$work/cmake-msvc" -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=X86 \
            -DCMAKE_C_COMPILER="$ROWCACHE_CLANG_CL" -DCMAKE_C_COMPILER_TARGET=i686-pc-windows-msvc \
            -DCMAKE_LINKER="$ROWCACHE_LLD_LINK" -DCMAKE_C_COMPILER_WORKS=ON \
            -DCMAKE_C_FLAGS="/GS- /Zl" -DCMAKE_C_STANDARD_LIBRARIES="" \
            -DCMAKE_EXE_LINKER_FLAGS="${no_crt[*]} /manifest:no" -DHOST_SYSTEM_LIBRARIES="$msvc/kernel32.lib"; then
            run "MSVC ABI, find_package" "${emulator[@]}" "$work/cmake-msvc/consumer.exe"
        else
            fail "MSVC ABI, find_package: the host did not build"
        fi
    else
        echo "MSVC-ABI host: skipped (clang-cl, lld-link or llvm-dlltool not found)"
    fi
else
    read -ra host_flags <<<"${ROWCACHE_HOST_CFLAGS:-}"
    if cmake_host "$work/cmake" -DCMAKE_C_FLAGS="${host_flags[*]}"; then
        run "find_package" "$work/cmake/consumer"
    else
        fail "find_package: the host did not build"
    fi

    if [ -n "${ROWCACHE_PKG_CONFIG:-}" ]; then
        read -ra flags <<<"$(PKG_CONFIG_PATH="$root/lib/pkgconfig" "$ROWCACHE_PKG_CONFIG" --cflags --libs quenlithrmc)"
        cc -std=c11 "${warnings[@]}" "${host_flags[@]}" "$here/consumer.c" "${flags[@]}" -o "$work/pc-consumer"
        run "pkg-config, run without LD_LIBRARY_PATH" env -u LD_LIBRARY_PATH "$work/pc-consumer"
    else
        echo "pkg-config not found: quenlithrmc.pc not exercised"
    fi
fi
# The system libraries the package's ELF files need, against the table of
# docs/packages.md ("What the programs need") in the package's own copy:
# every NEEDED entry is a library of the package's lib/ or one the table
# lists, and where dpkg knows the library's file, a Debian package named on
# the same row holds it.  The names in the table's first column are bash
# patterns (ld-linux*.so.2).
check_needed() {
    local table file lib row documented
    table=$(sed -n '/^| library | Debian package |/,/^$/p' "$root/$docdir/docs/packages.md" | tail -n +3 | grep '^|')
    [ -n "$table" ] || { fail "docs/packages.md has no table of the libraries the programs need"; return; }
    while IFS= read -r file; do
        readelf -h "$file" >/dev/null 2>&1 || continue
        while IFS= read -r lib; do
            [ -e "$root/lib/$lib" ] && continue
            documented=
            while IFS= read -r row; do
                local patterns pattern
                read -ra patterns <<<"$(cut -d'|' -f2 <<<"$row" | grep -o '`[^`]*`' | tr -d '`' | tr '\n' ' ')"
                for pattern in "${patterns[@]}"; do
                    # shellcheck disable=SC2053 # the right side is a pattern
                    if [[ $lib == $pattern ]]; then documented=$row; fi
                done
            done <<<"$table"
            if [ -z "$documented" ]; then
                fail "${file#"$root"/} needs $lib, which docs/packages.md does not list"
            else
                check_owner "$lib" "$documented"
            fi
        done < <(readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
    done < <(find "$root/bin" "$root/lib" -maxdepth 1 -type f)
    echo "needed libraries: checked against docs/packages.md"
}
# Whether a Debian package of the row holds the library, where dpkg knows
# its file (the owners, "libc6:amd64, libc6:i386: /lib/...", less the
# architectures).
check_owner() { # library, its row of the table
    command -v dpkg >/dev/null || return 0
    local owners packages
    owners=$(dpkg -S "*/$1" 2>/dev/null | sed 's/: .*//; s/, /\n/g' | sed 's/:.*//' | sort -u)
    [ -n "$owners" ] || return 0
    packages=$(cut -d'|' -f3 <<<"$2" | grep -o '`[^`]*`' | tr -d '`' | sort -u)
    [ -n "$(comm -12 <(echo "$owners") <(echo "$packages"))" ] ||
        fail "$1 belongs to $(paste -sd ' ' - <<<"$owners"), which docs/packages.md does not name on its row"
}
if [[ $archive != *.zip ]]; then
    check_needed
fi

# The programs where they were unpacked: the example host checks every row
# it cached; the browser, measuring with no terminal, loads and terminates.
for program in "${programs[@]}"; do
    case $program in
    rowcache_browse*) arguments=(--measure --rows 2000) expect="nothing left" ;;
    *) arguments=(--rows 2000) expect="every row matched" ;;
    esac
    if "${emulator[@]}" "$root/bin/$program" "${arguments[@]}" >"$work/run.log" 2>&1 &&
        grep -q "$expect" "$work/run.log"; then
        echo "$program, from bin/: ok"
    else
        fail "$program, from bin/:"$'\n'"$(cat "$work/run.log")"
    fi
done
exit $status
