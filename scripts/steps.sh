# Steps a signal can stop, for the scripts that run a throwaway cluster and
# a program on it (run-demo-server, run-browse-server).  Sourced, not run.
#
#   step COMMAND [ARG...]   runs the command as a child and waits for it;
#                           its status is step's
#
# TERM, INT and HUP end the step under way (SIGTERM to it, then a wait) and
# exit 143, 130 or 129; the caller's EXIT trap then removes what the step
# made.  A child in the background reads /dev/null unless told otherwise,
# so each step is given this script's standard input: a browser reads its
# keys from it.
child=
on_signal() {
    if [ -n "$child" ]; then
        kill -TERM "$child" 2>/dev/null || true
        wait "$child" 2>/dev/null || true
    fi
    exit "$1"
}
trap 'on_signal 143' TERM
trap 'on_signal 130' INT
trap 'on_signal 129' HUP
step() {
    "$@" <&0 &
    child=$!
    local status=0
    wait "$child" || status=$?
    child=
    return $status
}
