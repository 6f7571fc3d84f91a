/* SPDX-License-Identifier: MIT */
/*
 * reader_scanner.h — a cursor over text in memory with the reading rules of
 * scanf's %s, %d and %f, which the OBJ and MTL grammars keep: words are runs
 * of non-blank characters, numbers skip any blanks before them, line ends
 * included (so a face may continue on the next line), and a command's unused
 * rest is skipped up to the line end. The text must be followed by a NUL byte,
 * so that number parsing stops there without bound checks.
 */
#ifndef GLM_READER_SCANNER_H
#define GLM_READER_SCANNER_H

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "libraries/glm/glm_internal.h"

namespace glm_reader {

// Text from a file is quoted in messages as far as the line buffers of a
// reader built on fixed buffers would hold it, so that no line can make a
// message of any length: words, names and the rest of a line to 127
// characters (a 128-character buffer), the rest of a texture-map line to 259.
constexpr size_t WORD_LIMIT = 127;
constexpr size_t MAP_LINE_LIMIT = 259;

inline bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool isDigit(char c) { return static_cast<unsigned>(c - '0') <= 9; }

// The first `limit` characters of a text from the file, for messages.
inline std::string messageText(std::string_view text, size_t limit = WORD_LIMIT) {
    return std::string(text.substr(0, limit));
}

// Decimal text to the nearest float, correctly rounded, from its text
// digits..end (reader_numbers.cpp).
float decimalTextToFloat(const char* digits, const char* end, bool negative);

// Decimal digits with a power of ten to the nearest float, correctly rounded:
// `mantissa` holds the digits when `exact`, the text digits..end is used
// otherwise. Short numbers (the usual case) take an exact double
// computation: a mantissa below 2^53 times or over a power of ten up to 10^22
// is correctly rounded in double, and rounding that double to float is
// correct unless it fell exactly on a halfway point between two floats.
inline float decimalToFloat(const char* digits, const char* end, bool negative, uint64_t mantissa, int exponent,
                            bool exact) {
    static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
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
    return decimalTextToFloat(digits, end, negative);
}

// scanf's "%f" on the rare forms (hexadecimal, inf, nan) at start, within
// text ending at end: the number of characters read (0 for none).
size_t rareNumber(const char* start, const char* end, float* value);

class Scanner {
public:
    Scanner(const char* begin, const char* end) : p_(begin), end_(end) {}

    const char* position() const { return p_; }
    const char* end() const { return end_; }

    // The next run of non-blank characters; empty at the end of the text.
    std::string_view word() {
        while (p_ < end_ && isSpace(*p_)) ++p_;
        const char* start = p_;
        while (p_ < end_ && !isSpace(*p_)) ++p_;
        return std::string_view(start, static_cast<size_t>(p_ - start));
    }

    // Everything up to the line end, without it; the cursor moves past it.
    // A line end is LF or CR LF, or a CR that ends the text (a last line cut
    // after it). Lines of any length are taken whole. *ended tells whether
    // the line had a line end.
    std::string_view restOfLine(bool* ended = nullptr) {
        const char* start = p_;
        const char* newline = static_cast<const char*>(std::memchr(p_, '\n', static_cast<size_t>(end_ - p_)));
        const char* stop = newline != nullptr ? newline : end_;
        p_ = newline != nullptr ? newline + 1 : end_;
        const bool carriageReturn = stop > start && stop[-1] == '\r';
        if (carriageReturn) --stop;
        if (ended != nullptr) *ended = newline != nullptr || carriageReturn;
        return std::string_view(start, static_cast<size_t>(stop - start));
    }

    void skipLine() {
        const char* newline = static_cast<const char*>(std::memchr(p_, '\n', static_cast<size_t>(end_ - p_)));
        p_ = newline != nullptr ? newline + 1 : end_;
    }

    // scanf("%d"): blanks (line ends too), an optional sign, digits. On
    // failure nothing is consumed, so the next command is never lost (scanf
    // would swallow a lone sign). Values beyond 32 bits are clamped.
    bool integer(int* value) {
        const char* q = p_;
        while (isSpace(*q)) ++q;
        bool negative = false;
        if (*q == '-' || *q == '+') negative = *q++ == '-';
        unsigned digit = static_cast<unsigned>(*q - '0');
        if (digit > 9 || q >= end_) return false;
        constexpr uint64_t cap = uint64_t(1) << 31;
        uint64_t magnitude = 0;
        do {
            magnitude = magnitude * 10 + digit;
            if (magnitude > cap) magnitude = cap;
            digit = static_cast<unsigned>(*++q - '0');
        } while (digit <= 9);
        if (negative) {
            *value = static_cast<int>(-static_cast<int64_t>(magnitude));
        } else {
            *value = magnitude >= cap ? INT32_MAX : static_cast<int>(magnitude);
        }
        p_ = q;
        return true;
    }

    // Matches one literal character without skipping blanks.
    bool literal(char c) {
        if (p_ < end_ && *p_ == c) {
            ++p_;
            return true;
        }
        return false;
    }

    // scanf("%f"): blanks, then a decimal or hexadecimal number, infinity or
    // NaN, correctly rounded to float. On failure nothing is consumed.
    bool number(float* value) {
        const char* q = p_;
        while (isSpace(*q)) ++q;
        if (q >= end_) return false;
        const char* start = q;
        bool negative = false;
        if (*q == '-' || *q == '+') negative = *q++ == '-';
        const char* digits = q;
        if (!(q[0] == '0' && (q[1] == 'x' || q[1] == 'X'))) {
            // Decimal: digits, an optional fraction, an optional exponent.
            // Up to 19 digits fit the mantissa exactly; longer numbers are
            // converted from their text.
            uint64_t mantissa = 0;
            const char* r = q;
            while (isDigit(*r)) mantissa = mantissa * 10 + static_cast<uint64_t>(*r++ - '0');
            size_t count = static_cast<size_t>(r - q);
            int exponent = 0;  // power of ten applied to mantissa
            if (*r == '.') {
                const char* fraction = ++r;
                while (isDigit(*r)) mantissa = mantissa * 10 + static_cast<uint64_t>(*r++ - '0');
                const size_t fractionDigits = static_cast<size_t>(r - fraction);
                exponent = -static_cast<int>(fractionDigits < 1000000 ? fractionDigits : 1000000);
                count += fractionDigits;
            }
            if (count > 0) {
                // As with scanf, an exponent without digits ("1e", "1e+")
                // is consumed, and the value is that of the digits before it.
                const char* consumed = r;
                if ((*r | 0x20) == 'e') {
                    const char* e = r + 1;
                    bool negativeExponent = false;
                    if (*e == '+' || *e == '-') negativeExponent = *e++ == '-';
                    if (isDigit(*e)) {
                        int written = 0;
                        for (; isDigit(*e); ++e) {
                            if (written < 100000) written = written * 10 + (*e - '0');
                        }
                        exponent += negativeExponent ? -written : written;
                        r = e;
                    }
                    consumed = e;
                }
                *value = decimalToFloat(digits, r, negative, mantissa, exponent, count <= 19);
                p_ = consumed;
                return true;
            }
        }
        const size_t length = rareNumber(start, end_, value);
        if (length == 0) return false;
        p_ = start + length;
        return true;
    }

private:
    const char* p_;
    const char* end_;
};

// Names are kept as C strings, so a NUL byte in the file ends a name; the
// lookups must use the same cut name, or two names that print alike would
// count as different.
inline std::string cString(std::string_view text) { return std::string(text.substr(0, text.find('\0'))); }

// The name of an mtllib, usemtl or newmtl command: the second blank-separated
// word of the rest of the line if there are two or more, otherwise the first,
// and empty when the line holds none.
std::string nameRule(std::string_view rest);

// The lenient rules' view of a statement's line. The text's line ends are
// LF (CR LF read as one); a comment starts at a word that begins with '#'.
inline bool isLineBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The word that follows on the line from p, or an empty word when the line
// (or the text) ends or a comment starts there first.
inline std::string_view wordOnLine(const char* p, const char* end) {
    while (p < end && isLineBlank(*p)) ++p;
    if (p >= end || *p == '\n' || *p == '#') return std::string_view();
    const char* q = p;
    while (q < end && !isSpace(*q)) ++q;
    return std::string_view(p, static_cast<size_t>(q - p));
}

// Whether a number or corner read up to p ends there: at a blank or the end
// of the text, not inside a longer word such as "1x" (a comment begins a
// word of its own).
inline bool endsWord(const char* p, const char* end) { return p >= end || isSpace(*p); }

// The whole word from the first non-blank at or after p (line ends
// included), for a message about a number that is not one.
inline std::string_view wordFrom(const char* p, const char* end) {
    while (p < end && isSpace(*p)) ++p;
    const char* q = p;
    while (q < end && !isSpace(*q)) ++q;
    return std::string_view(p, static_cast<size_t>(q - p));
}

// The forms in which Microsoft's C library writes infinities and NaN:
// "1.#INF", "-1.#IND", "1.#QNAN", "1.#SNAN", padded with zeros ("1.#INF00").
// When the word at or after p (line ends skipped) is one, *value takes it,
// *stop its end, and the result is true (reader_scanner.cpp).
bool microsoftSpecial(const char* p, const char* end, float* value, const char** stop);

// A number of the lenient rules: one the scanner reads, ending at a blank,
// or one of Microsoft's special forms. Nothing is consumed when there is none.
inline bool wholeNumber(Scanner& scanner, float* value) {
    const char* before = scanner.position();
    if (scanner.number(value) && endsWord(scanner.position(), scanner.end())) return true;
    const char* stop = before;
    const bool special = microsoftSpecial(before, scanner.end(), value, &stop);
    scanner = Scanner(stop, scanner.end());
    return special;
}

inline bool startsWith(std::string_view word, const char* prefix) {
    const size_t length = std::strlen(prefix);
    return word.size() >= length && std::memcmp(word.data(), prefix, length) == 0;
}

}  // namespace glm_reader

#endif /* GLM_READER_SCANNER_H */
