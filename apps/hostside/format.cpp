// format.cpp - numbers and texts as both programs print them.
#include "format.h"

#include <cmath>
#include <cstdio>

namespace hostside {

// Turns numbers and texts into the strings the programs print. Thousands works on the decimal
// digits from the right; Count, Decimal and the length OneLine reports build on it, while Wrap and
// Filled work on text alone. The functions share no state and return new strings.
std::string Thousands(uint64_t n) {
    std::string digits = std::to_string(n);
    for (size_t at = digits.size(); at > 3; at -= 3) {
        digits.insert(at - 3, ",");
    }
    return digits;
}

std::string Count(uint64_t n, const char *singular, const char *plural) {
    return Thousands(n) + " " + (n == 1 ? singular : plural);
}

std::string Decimal(double value) {
    // Below 1e18 the tenths stay within 64 bits; a NaN fails both comparisons, so the negated test
    // catches it as well.
    if (!(value >= 0 && value < 1e18)) {
        return Format("%.1f", value); // negative, huge or not a number: as printf shows it
    }
    // Rounding to whole tenths first lets a carry reach the integer part: 9.96 becomes 100 tenths
    // and prints as 10.0.
    const auto tenths = static_cast<uint64_t>(std::round(value * 10));
    return Thousands(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::string Format(const char *format, double value) {
    return Printf(format, value);
}

std::string Wrap(const std::string &label, const std::vector<std::string> &items) {
    constexpr size_t kLine = 78;
    const std::string indent(label.size(), ' ');
    std::string out = label;
    size_t column = label.size();
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string item = items[i] + (i + 1 < items.size() ? "," : "");
        // The first item on a line is placed without a width check, so an item wider than the line
        // is kept whole.
        if (column > label.size()) {
            if (column + 1 + item.size() > kLine) {
                out += "\n" + indent;
                column = indent.size();
            } else {
                out += " ";
                ++column;
            }
        }
        out += item;
        column += item.size();
    }
    return out;
}

std::string OneLine(const std::string &text, size_t most) {
    std::string line;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        if (!blank) {
            line += c;
        } else if (!line.empty() && line.back() != ' ') {
            line += ' ';
        }
    }
    while (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    if (line.size() > most) {
        line = line.substr(0, most) + "... (" + Thousands(text.size()) + " characters)";
    }
    return line;
}

std::string Filled(std::string text,
                   const std::vector<std::pair<std::string, std::string>> &fills) {
    for (const auto &[mark, value] : fills) {
        // The search goes on after the inserted value, so a value that contains its own mark is
        // not filled again without end.
        for (size_t at = 0; (at = text.find(mark, at)) != std::string::npos; at += value.size()) {
            text.replace(at, mark.size(), value);
        }
    }
    return text;
}

} // namespace hostside
