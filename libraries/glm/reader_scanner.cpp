// SPDX-License-Identifier: MIT
// Number and name parsing for the reader's scanner: the conversions that are
// too rare or too long to stay inline.
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

#include "libraries/glm/reader_scanner.h"

namespace glm_reader {

// The standard library's parser is correctly rounded.
float decimalTextToFloat(const char* digits, const char* end, bool negative) {
    float parsed = 0.0f;
    const auto result = std::from_chars(digits, end, parsed, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Keep strtof's answer for overflow and underflow: infinity, or a tiny value or zero.
        parsed = std::strtof(std::string(digits, end).c_str(), nullptr);
    }
    return negative ? -parsed : parsed;
}

size_t rareNumber(const char* start, const char* end, float* value) {
    const char* digits = start + (*start == '-' || *start == '+');
    if (!(*digits == '0' || *digits == 'i' || *digits == 'I' || *digits == 'n' || *digits == 'N')) return 0;
    // strtof decides on a bounded copy.
    const size_t length = std::min<size_t>(static_cast<size_t>(end - start), 64);
    std::string copy(start, length);
    char* stop = nullptr;
    const float parsed = std::strtof(copy.c_str(), &stop);
    if (stop == copy.c_str()) return 0;
    *value = parsed;
    return static_cast<size_t>(stop - copy.c_str());
}

std::string nameRule(std::string_view rest) {
    std::string_view words[2];
    size_t found = 0;
    size_t i = 0;
    while (i < rest.size() && found < 2) {
        while (i < rest.size() && isSpace(rest[i])) ++i;
        const size_t start = i;
        while (i < rest.size() && !isSpace(rest[i])) ++i;
        if (i > start) words[found++] = rest.substr(start, i - start);
    }
    if (found == 0) return std::string();
    return cString(found >= 2 ? words[1] : words[0]);
}

}  // namespace glm_reader
