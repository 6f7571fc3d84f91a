// Number and name parsing for the reader's scanner: the conversions that are
// too rare or too long to stay inline.
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

#include "libraries/glm/reader_scanner.h"

namespace glm_reader {

// Short numbers (the usual case) take an exact double computation: a
// mantissa below 2^53 times or over a power of ten up to 10^22 is correctly
// rounded in double, and rounding that double to float is correct unless it
// fell exactly on a halfway point between two floats. Everything else goes to
// the standard library's correctly rounded parser.
float decimalToFloat(const char* digits, const char* end, bool negative, uint64_t mantissa, int exponent,
                     bool exact) {
    static const double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (exact && mantissa < (uint64_t(1) << 53) && exponent >= -22 && exponent <= 22) {
        double d = static_cast<double>(mantissa);
        d = exponent < 0 ? d / powers[-exponent] : d * powers[exponent];
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        const bool halfway = (bits & 0x1FFFFFFFu) == 0x10000000u;
        const bool normalFloat = d == 0.0 || (d >= 0x1p-126 && d < 0x1p127);
        if (!halfway && normalFloat) {
            const float f = static_cast<float>(d);
            return negative ? -f : f;
        }
    }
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
