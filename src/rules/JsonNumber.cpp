/*
 * Builds the refusal texts for the header's number readers. Those given a double spell it through
 * NumberText, so the message shows the value without needless digits.
 */
#include "rules/JsonNumber.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace Common::Detail {

std::string NumberText(double value) {
    // The shortest text that reads back as the same double ("1e+30", "2.5", "9.223372036854776e+18").
    char text[32];
    // Seventeen significant digits suffice for every finite double; 2.5 fails as "2" and stops at
    // "2.5". A NaN never compares equal, so it runs through all the passes and keeps the last
    // text.
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    return text;
}

Failure OutOfRange(const std::string& value, const std::string& low, const std::string& high) {
    return Fail(value + " is out of range (" + low + " to " + high + ")");
}

Failure OutOfFloatRange(double value, int bits) {
    return Fail(NumberText(value) + " is out of range for a " + std::to_string(bits) + "-bit number");
}

Failure NotWhole(double value) {
    return Fail(NumberText(value) + " is not a whole number");
}

Failure NotFinite(double value) {
    return Fail(NumberText(value) + " is not a finite number");
}

Failure NotANumber(const char* typeName) {
    const std::string name = typeName;
    // The first letter picks the article: "an object", "a string".
    const bool vowel = !name.empty() && std::string_view("aeiou").find(name[0]) != std::string_view::npos;
    return Fail((vowel ? "an " : "a ") + name + " is not a number");
}

}  // namespace Common::Detail
