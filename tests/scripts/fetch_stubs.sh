# fetch_stubs.sh - what the tests of the fetch-source scripts share; sourced,
# not run.  It makes a scratch folder $work (removed on exit) holding
# $work/cache, for the fetched tree, and $stubs, a folder of stand-ins for
# the package tools to put first on PATH, so that no test reaches the
# network.
#
#   stub_quiet TOOL...   stand-ins that do nothing and succeed
#   stub_tool TOOL       a stand-in whose body is the standard input
#   stub_apt_source      apt-get that runs the standard input for
#                        `apt-get source` and does nothing otherwise
#   fail MESSAGE         reports a failure and counts it
#   finish               the summary: exits 1 after any failure
work=$(mktemp -d -t rowcache-fetch.XXXXXX) || exit 1
trap 'rm -rf "$work"' EXIT
stubs=$work/bin
mkdir -p "$stubs" "$work/cache"
failures=0

stub_quiet() {
    local tool
    for tool in "$@"; do
        echo 'exit 0' | stub_tool "$tool"
    done
}

stub_tool() {
    { echo '#!/bin/sh'; cat; } >"$stubs/$1"
    chmod +x "$stubs/$1"
}

stub_apt_source() {
    { echo 'case " $* " in *" source "*) ;; *) exit 0 ;; esac'; cat; } | stub_tool apt-get
}

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures failures" >&2
        exit 1
    fi
    echo "all passed"
}
