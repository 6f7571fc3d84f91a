// SPDX-License-Identifier: MIT
// Number and name parsing for the reader's scanner: the conversions that are
// too rare or too long to stay inline. Numbers read alike whatever locale the
// host program set: strtof would take the locale's decimal separator, so the
// fallbacks use strtof_l in the C locale.
#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cstdlib>
#include <limits>
#include <cstring>
#include <string>

#include "libraries/glm/reader_scanner.h"

namespace glm_reader {
namespace {

// strtof as in the C locale. The locale object is made once and shared by
// every thread; it is never changed.
float strtofC(const char* text, char** stop) {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (c == static_cast<locale_t>(nullptr)) {
        // Only when memory runs out at the first call: read nothing rather than
        // read in the host's locale.
        if (stop != nullptr) *stop = const_cast<char*>(text);
        return 0.0f;
    }
    return strtof_l(text, stop, c);
}

}  // namespace

// The standard library's parser is correctly rounded.
float decimalTextToFloat(const char* digits, const char* end, bool negative) {
    float parsed = 0.0f;
    const auto result = std::from_chars(digits, end, parsed, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Keep strtof's answer for overflow and underflow: infinity, or a tiny value or zero.
        parsed = strtofC(std::string(digits, end).c_str(), nullptr);
    }
    return negative ? -parsed : parsed;
}

size_t rareNumber(const char* start, const char* end, float* value) {
    const char* digits = start + (*start == '-' || *start == '+');
    if (!(*digits == '0' || *digits == 'i' || *digits == 'I' || *digits == 'n' || *digits == 'N')) return 0;
    // strtof decides on a bounded copy (the C locale's: "0x1.8p1", not "0x1,8p1").
    const size_t length = std::min<size_t>(static_cast<size_t>(end - start), 64);
    std::string copy(start, length);
    char* stop = nullptr;
    const float parsed = strtofC(copy.c_str(), &stop);
    if (stop == copy.c_str()) return 0;
    *value = parsed;
    return static_cast<size_t>(stop - copy.c_str());
}

bool microsoftSpecial(const char* p, const char* end, float* value, const char** stop) {
    const std::string_view word = wordFrom(p, end);
    std::string_view rest = word;
    bool negative = false;
    if (!rest.empty() && (rest[0] == '-' || rest[0] == '+')) {
        negative = rest[0] == '-';
        rest.remove_prefix(1);
    }
    if (rest.substr(0, 3) != "1.#") return false;
    rest.remove_prefix(3);
    float special = 0.0f;
    if (rest.substr(0, 3) == "INF") {
        special = std::numeric_limits<float>::infinity();
        rest.remove_prefix(3);
    } else if (rest.substr(0, 3) == "IND") {
        special = std::numeric_limits<float>::quiet_NaN();
        rest.remove_prefix(3);
    } else if (rest.substr(0, 4) == "QNAN" || rest.substr(0, 4) == "SNAN") {
        special = std::numeric_limits<float>::quiet_NaN();
        rest.remove_prefix(4);
    } else {
        return false;
    }
    for (const char c : rest) {
        if (c != '0') return false;
    }
    *value = negative ? -special : special;
    *stop = word.data() + word.size();
    return true;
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
