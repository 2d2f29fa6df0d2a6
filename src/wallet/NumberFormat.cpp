/*
 * Expands {0} placeholders in a format string. Replace scans the format and hands each
 * placeholder's pattern to a callback: the one from FormatNumber formats the value by that
 * pattern, the one from FormatText ignores the pattern and returns the text. The filled-in text
 * goes straight to the output and is not scanned again.
 */
#include "wallet/NumberFormat.h"

#include <cmath>
#include <cstdio>

namespace Torvan::Wallet {

namespace {

std::string FormatWithPattern(const std::string& pattern, double value) {
    if (pattern.empty()) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%g", value);
        return buffer;
    }
    bool group = pattern.find(',') != std::string::npos;
    std::size_t point = pattern.find('.');
    int required = 0;
    int optional = 0;
    if (point != std::string::npos) {
        for (std::size_t i = point + 1; i < pattern.size(); ++i) {
            if (pattern[i] == '0')
                ++required;
            else if (pattern[i] == '#')
                ++optional;
        }
    }
    // Formats with the most digits allowed, then trims zeros down to the required count: 1234.5
    // under #,##0.0# becomes 1234.50, then 1234.5 and finally 1,234.5.
    int decimals = required + optional;
    char buffer[128];
    // The sign is left off here so that the grouping below counts digits only.
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, std::fabs(value));
    std::string digits = buffer;
    std::string whole = digits;
    std::string fraction;
    if (std::size_t dot = digits.find('.'); dot != std::string::npos) {
        whole = digits.substr(0, dot);
        fraction = digits.substr(dot + 1);
    }
    while (static_cast<int>(fraction.size()) > required && !fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    if (group) {
        std::string grouped;
        int count = 0;
        for (auto it = whole.rbegin(); it != whole.rend(); ++it) {
            // Walks from the last digit and puts a comma in before the fourth, the seventh and so
            // on: 1234567 gives 1,234,567.
            if (count > 0 && count % 3 == 0) grouped.insert(grouped.begin(), ',');
            grouped.insert(grouped.begin(), *it);
            ++count;
        }
        whole = grouped;
    }
    // A value that rounds to zero gets no minus: -0.004 under 0.00 prints 0.00.
    bool negative = value < 0 && (whole.find_first_not_of("0,") != std::string::npos ||
                                  fraction.find_first_not_of('0') != std::string::npos);
    std::string out = negative ? "-" + whole : whole;
    if (!fraction.empty()) out += "." + fraction;
    return out;
}

template <typename Fill>
std::string Replace(const std::string& format, Fill fill) {
    std::string out;
    std::size_t i = 0;
    while (i < format.size()) {
        // Other text starting with {0, such as {01} or a brace that is never closed, is copied
        // unchanged.
        if (format.compare(i, 2, "{0") == 0) {
            std::size_t close = format.find('}', i);
            if (close != std::string::npos) {
                std::string inside = format.substr(i + 2, close - i - 2);
                if (inside.empty() || inside[0] == ':') {
                    out += fill(inside.empty() ? std::string() : inside.substr(1));
                    i = close + 1;
                    continue;
                }
            }
        }
        out += format[i++];
    }
    return out;
}

}  // namespace

std::string FormatNumber(const std::string& format, double value) {
    return Replace(format, [value](const std::string& pattern) { return FormatWithPattern(pattern, value); });
}

std::string FormatText(const std::string& format, const std::string& value) {
    return Replace(format, [&value](const std::string&) { return value; });
}

}  // namespace Torvan::Wallet
