"""The browser's screen as text, parsed as it draws it: the column names,
one line per row (its number, then the cells at the names' positions,
numbers right-aligned in them), a status line and a message line.  Read from
a real terminal (tmux_driver.py) or from a key script's dumps
(run_screens.py)."""

import re


class Failed(Exception):
    pass


class Screen:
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
