"""Drives rowcache_browse in a real terminal: a tmux server of its own, keys
typed with send-keys, the screen read with capture-pane (screen_text.py
parses it).  Every wait has a timeout, and the server is killed on the way
out, failed or not."""

import os
import re
import shlex
import subprocess
import time

from screen_text import Failed, Screen, expect


class Browser:
    """The browser in a tmux pane of `width` x `height`, run through a shell
    that records its exit status and whether the terminal's settings are the
    same after it as before."""

    def __init__(self, program, args, workdir, width=120, height=30, env=None):
        self.socket = "rowcache-browse-%d-%d" % (os.getpid(), int(time.time() * 1000) % 100000)
        self.result = os.path.join(workdir, self.socket + ".result")
        command = " ".join(shlex.quote(a) for a in [program] + list(args))
        script = (
            'trap : INT; before=$(stty -g); %s; rc=$?; after=$(stty -g); '
            '{ echo "rc=$rc"; [ "$before" = "$after" ] && echo "stty same"; } > %s; '
            "sleep 600" % (command, shlex.quote(self.result))
        )
        environment = ["LANG=C.UTF-8"] + ["%s=%s" % kv for kv in (env or {}).items()]
        self.tmux(
            "-f", "/dev/null", "new-session", "-d", "-x", str(width), "-y", str(height),
            "env " + " ".join(shlex.quote(e) for e in environment) + " sh -c " + shlex.quote(script),
        )

    def tmux(self, *args):
        return subprocess.run(
            ["tmux", "-L", self.socket] + list(args), check=True, capture_output=True, text=True
        ).stdout

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)
        if os.path.exists(self.result):
            os.remove(self.result)

    def screen(self):
        return Screen(self.tmux("capture-pane", "-p"))

    def styled(self):
        """The pane's text with its attributes as escape sequences."""
        return self.tmux("capture-pane", "-p", "-e")

    def keys(self, *keys):
        self.tmux("send-keys", *keys)

    def resize(self, width, height):
        self.tmux("resize-window", "-x", str(width), "-y", str(height))

    def pid(self):
        """The browser's process: the pane's shell's child."""
        shell = self.tmux("display-message", "-p", "#{pane_pid}").strip()
        out = subprocess.run(["pgrep", "-P", shell], capture_output=True, text=True).stdout
        children = [int(p) for p in out.split()]
        if not children:
            raise Failed("the browser's process is gone")
        return children[0]

    def alternate_screen(self):
        return self.tmux("display-message", "-p", "#{alternate_on}").strip() == "1"

    def wait(self, what, predicate, timeout=30.0):
        """Captures until predicate(screen) holds on a screen at rest: a
        capture can catch the terminal mid-redraw (the row numbers of the
        new screen beside the values of the old), so the screen returned is
        one whose lines above the status line a second capture, a moment
        later, found the same.  Fails after timeout."""
        deadline = time.monotonic() + timeout
        while True:
            screen = self.screen()
            if predicate(screen):
                time.sleep(0.03)
                again = self.screen()
                if again.lines[:-2] == screen.lines[:-2] and predicate(again):
                    return again
            if time.monotonic() > deadline:
                raise Failed("timed out waiting for %s; the screen:\n%s" % (what, screen.text))
            time.sleep(0.05)

    def ended(self, timeout=30.0):
        """Waits for the browser to exit; returns (exit status, stty same,
        the pane's text)."""
        deadline = time.monotonic() + timeout
        while not os.path.exists(self.result) or "rc=" not in open(self.result).read():
            if time.monotonic() > deadline:
                raise Failed("the browser did not exit; the screen:\n" + self.screen().text)
            time.sleep(0.05)
        time.sleep(0.05)
        text = open(self.result).read()
        rc = int(re.search(r"rc=(\d+)", text).group(1))
        return rc, "stty same" in text, self.screen().text


def check_end(rc, same, text, want_rc):
    expect(rc == want_rc, "exit status %d, expected %d; the pane:\n%s" % (rc, want_rc, text))
    expect(same, "the terminal's settings differ after the browser; the pane:\n" + text)
    lines = [l for l in text.split("\n") if l.strip()]
    expect(
        lines and re.search(r"cache terminated: 0 records, 0 blocks outstanding", lines[-1]),
        "the final line does not say nothing is outstanding; the pane:\n" + text,
    )
