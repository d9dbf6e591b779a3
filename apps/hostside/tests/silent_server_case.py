#!/usr/bin/env python3
"""A program's arguments while its connection waits: no secret in them.

    silent_server_case.py PROGRAM [ARGUMENT...]

Listens on a Unix socket as a server that accepts and never answers, runs
PROGRAM ARGUMENT... --pg EARLIER --pg CONNINFO --query "SELECT 1" with a
password in EARLIER and a password and an sslpassword in CONNINFO, and once the program has connected reads its
/proc/PID/cmdline.  The case fails when that, or anything the program
prints after the server hangs up, holds 4 or more bytes of either secret,
or when the program does not end with exit 2.
"""
import os
import socket
import subprocess
import sys
import tempfile

SECRETS = ["QXZJKVWqxzjkvwQXZJKV", "kvwQZJXqkzvXWJQkzvxq", "ZQXJVKWzqxjvkwZQXJVK"]


def pieces_shown(text):
    return [s[i:i + 4] for s in SECRETS for i in range(len(s) - 3) if s[i:i + 4] in text]


def main():
    program = sys.argv[1:]
    with tempfile.TemporaryDirectory() as folder:
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        listener.bind(os.path.join(folder, ".s.PGSQL.5432"))
        listener.listen(1)
        listener.settimeout(30)
        conninfo = (f"host={folder} dbname=rowcache user=reader password={SECRETS[0]} "
                    f"sslpassword='{SECRETS[1]}'")
        # An earlier --pg, which the last one overrides, is blanked too.
        earlier = f"host={folder} password={SECRETS[2]}"
        child = subprocess.Popen(program + ["--pg", earlier, "--pg", conninfo, "--query", "SELECT 1"],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        connection, _ = listener.accept()
        with open(f"/proc/{child.pid}/cmdline", "rb") as f:
            arguments = f.read().replace(b"\0", b" ").decode(errors="replace")
        connection.close()  # the program's wait ends: the server hung up
        output = child.communicate(timeout=30)[0].decode(errors="replace")
    failures = []
    if pieces_shown(arguments):
        failures.append(f"the arguments show {pieces_shown(arguments)}: {arguments}")
    if pieces_shown(output):
        failures.append(f"the output shows {pieces_shown(output)}")
    if child.returncode != 2:
        failures.append(f"exit status {child.returncode}, expected 2")
    print("arguments while connecting:", arguments)
    print(output, end="")
    for failure in failures:
        print("silent_server_case:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
