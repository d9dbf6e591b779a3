"""Drives rowcache_browse in a real terminal: a tmux server of its own, keys
typed with send-keys, the screen read with capture-pane.  Every wait has a
timeout, and the server is killed on the way out, failed or not."""

import os
import re
import shlex
import subprocess
import time


class Failed(Exception):
    pass


class Screen:
    """One capture of the pane, parsed as the browser draws it: the column
    names, one line per row (its number, then the cells at the names'
    positions, numbers right-aligned in them), a status line and a message
    line."""

    def __init__(self, text):
        self.lines = text.split("\n")
        while self.lines and self.lines[-1] == "":
            self.lines.pop()
        self.text = text

    @property
    def status(self):
        return self.lines[-2] if len(self.lines) >= 2 else ""

    @property
    def message(self):
        return self.lines[-1] if self.lines else ""

    def names(self):
        """The header's tokens after "row": (start, name) of each column shown."""
        if not self.lines:
            return []
        tokens = [(m.start(), m.group()) for m in re.finditer(r"\S+", self.lines[0])]
        return tokens[1:] if tokens and tokens[0][1] == "row" else []

    def rows(self):
        """{row number: [cell text, ...]} of the row lines on screen."""
        names = self.names()
        shown = {}
        for line in self.lines[1:-2]:
            match = re.match(r"\s*([0-9][0-9,]*) ", line)
            if not match or not names:
                continue
            cells = []
            for i, (start, _) in enumerate(names):
                end = names[i + 1][0] - 1 if i + 1 < len(names) else len(line)
                cells.append(line[start:end].strip())
            shown[int(match.group(1).replace(",", ""))] = cells
        return shown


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


def expect(condition, what, screen=None):
    if not condition:
        raise Failed(what + ("; the screen:\n" + screen.text if screen is not None else ""))


def matches(cell, value):
    """A cell shows the value whole, or cut and marked with a final ~."""
    if cell == value:
        return True
    return cell.endswith("~") and len(value) >= len(cell) and value.startswith(cell[:-1])


def check_rows(screen, expected, columns=None):
    """Every row on screen against the database's rows for the numbers shown.
    expected(numbers) gives {number: [rendered value, ...]}; reals are
    rendered as floats and compared as such.  `columns` are the result's
    columns the screen shows, in order (all of them from the first when
    None)."""
    shown = screen.rows()
    expect(shown, "no rows on screen", screen)
    truth = expected(sorted(shown))
    for number, cells in shown.items():
        expect(number in truth, "row %d is shown but the database has no such row" % number, screen)
        row = truth[number]
        values = row if columns is None else [row[c] for c in columns]
        for cell, value in zip(cells, values):
            if isinstance(value, float):
                ok = cell == "NULL" if value is None else float(cell) == value
            else:
                ok = matches(cell, value)
            expect(ok, "row %d shows %r where the database has %r" % (number, cell, value), screen)
    return shown


def check_end(rc, same, text, want_rc):
    expect(rc == want_rc, "exit status %d, expected %d; the pane:\n%s" % (rc, want_rc, text))
    expect(same, "the terminal's settings differ after the browser; the pane:\n" + text)
    lines = [l for l in text.split("\n") if l.strip()]
    expect(
        lines and re.search(r"cache terminated: 0 records, 0 blocks outstanding", lines[-1]),
        "the final line does not say nothing is outstanding; the pane:\n" + text,
    )
