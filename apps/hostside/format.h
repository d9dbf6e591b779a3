// format.h - numbers and texts as both programs print them: thousands
// separators, counts with their nouns, figures, wrapped lists, a query on
// one line, and a stopwatch for the figures.
#ifndef HOSTSIDE_FORMAT_H
#define HOSTSIDE_FORMAT_H

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace hostside {

std::string Thousands(uint64_t n);
// "1 row", "2 rows": a count with its noun, singular for one.
std::string Count(uint64_t n, const char *singular, const char *plural);
// A figure with one decimal and thousands separators: "1,368.8".
std::string Decimal(double value);
// printf into a string grown until the whole text fits, so nothing printed
// is cut short.  An old C runtime answers -1, not the size, when the buffer
// is short, so the size is found by trying.
template <typename... Args> std::string Printf(const char *format, Args... args) {
    std::string text(256, '\0');
    for (;;) {
        const int size = std::snprintf(&text[0], text.size(), format, args...);
        if (size >= 0 && static_cast<size_t>(size) < text.size()) {
            text.resize(static_cast<size_t>(size));
            return text;
        }
        text.resize(size > 0 ? static_cast<size_t>(size) + 1 : text.size() * 2);
    }
}
// printf of one double, for the summary's figures.
std::string Format(const char *format, double value);
// The items after `label`, comma separated and wrapped at 78 columns.
std::string Wrap(const std::string &label, const std::vector<std::string> &items);
// The query on one line (runs of blanks folded), shortened when long.
std::string OneLine(const std::string &text, size_t most);
// The text with every mark (such as "%ROWS%") replaced by its value: help
// texts take their defaults from the constants.
std::string Filled(std::string text, const std::vector<std::pair<std::string, std::string>> &fills);

class Stopwatch {
public:
    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

} // namespace hostside

#endif // HOSTSIDE_FORMAT_H
