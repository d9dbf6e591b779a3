# Fetching a Debian source package with apt-get source, for the scripts that
# fetch one (fetch-sqlite-source, fetch-pyodbc-source).  Sourced, not run;
# the caller sets `set -euo pipefail` and names itself in apt_source_name.
#
#   apt_source_traps           sets the EXIT trap that removes $work (the
#                              caller's scratch folder, once it has made it)
#                              and the TERM, INT and HUP traps that stop the
#                              step under way first; set before $work is made
#   group_step COMMAND [ARG...]
#                              runs the command as the leader of a process
#                              group of its own and waits for it; a signal
#                              stops the whole group (configure's children
#                              with it); its status is group_step's
#   apt_source_fetch PACKAGE   fetches PACKAGE's source (PACKAGE=VERSION for
#                              one version) into the current folder, with apt
#                              pointed at a source list of our own in
#                              $work/apt
#
# The machine's apt sources usually list binary packages only.  A source
# list is made from them in a folder of our own (same URIs, suites,
# components and keys, Types: deb-src) and apt is pointed at it, with lists
# and caches of its own, through Dir::Etc::SourceList and SourceParts: the
# machine's lists and state stay as they are.  apt checks the repositories'
# signatures and the files' hashes as for any download.

work=
child=

stop_step() {
    if [ -n "$child" ]; then
        kill -TERM -- "-$child" 2>/dev/null || true
        wait "$child" 2>/dev/null || true
    fi
    exit "$1"
}

apt_source_traps() {
    trap 'rm -rf ${work:+"$work"}' EXIT
    trap 'stop_step 143' TERM
    trap 'stop_step 130' INT
    trap 'stop_step 129' HUP
}

# A background child is not a group leader, so setsid makes the session
# without a fork and $! is the group's id.
group_step() {
    setsid "$@" &
    child=$!
    local status=0
    wait "$child" || status=$?
    child=
    return $status
}

# Every deb entry of the machine's sources, as a deb-src entry: one-line
# .list files and deb822 .sources stanzas (those with Enabled: no left out).
to_source_lines() {
    sed -n -E 's/^[[:space:]]*deb([[:space:]])/deb-src\1/p' "$1"
}
to_source_stanzas() {
    awk 'function flush() { if (binary && !disabled && text != "") printf "%s\n", text
                            text = ""; binary = 0; disabled = 0 }
         /^[[:space:]]*$/ { flush(); next }
         /^Types:/ { binary = $0 ~ /[[:space:]]deb([[:space:]]|$)/; $0 = "Types: deb-src" }
         /^Enabled:[[:space:]]*no/ { disabled = 1 }
         { text = text $0 "\n" }
         END { flush() }' "$1"
}

# Fills $work/apt with the source lists and sets apt_options to use them.
apt_source_lists() {
    local apt_dir=$work/apt machine_list= machine_parts= list n=0
    mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    : >"$apt_dir/sources.list"
    eval "$(apt-config shell machine_list Dir::Etc::SourceList/f machine_parts Dir::Etc::SourceParts/d)"
    for list in "${machine_list:-}" "${machine_parts:-/nonexistent}"*.list; do
        [ -f "$list" ] || continue
        n=$((n + 1))
        to_source_lines "$list" >"$apt_dir/sources.list.d/$n.list"
    done
    for list in "${machine_parts:-/nonexistent}"*.sources; do
        [ -f "$list" ] || continue
        n=$((n + 1))
        to_source_stanzas "$list" >"$apt_dir/sources.list.d/$n.sources"
    done
    apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list"
        -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
        -o "Dir::State::Lists=$apt_dir/lists"
        -o "Dir::Cache=$apt_dir/cache")
    # As root apt downloads as its unprivileged user _apt; when that user
    # cannot write here (a folder under root's home), download as root,
    # knowingly: the signature and hash checks are the same.
    if [ "$(id -u)" = 0 ] && ! su -s /bin/sh _apt -c "test -w '$apt_dir/lists/partial'" 2>/dev/null; then
        apt_options+=(-o APT::Sandbox::User=root)
    fi
}

# The steps run in the main shell: a subshell would take the signal only
# once its own step had ended.
apt_source_fetch() {
    apt_source_lists
    # A repository without source indexes only warns; the fetch below fails
    # clearly if no repository has the package.
    group_step apt-get "${apt_options[@]}" -q update ||
        echo "$apt_source_name: some source indexes could not be fetched" >&2
    group_step apt-get "${apt_options[@]}" -q source "$1"
}

# Exits with a message when one of the tools named is not installed.
require_tools() {
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "$apt_source_name: $tool is missing (scripts/ci-install installs it)" >&2
            exit 1
        fi
    done
}
