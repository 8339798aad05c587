#pragma once
// Number text, number reading and rounding: the one place where numbers become text and back.

#include <optional>
#include <string>
#include <string_view>

namespace sendrilo {

// Shortest text that reads back to the same double; ".0" on whole values; exponent form below
// 1e-4 and from 1e16 up ("1e-05", "1e+16"); "nan", "inf", "-inf" for the non-finite values.
std::string number_text(double value);
// The same appended to `out`, without a text of its own (for files of a million numbers).
void append_number_text(std::string& out, double value);
// Integers are written in plain decimal.
std::string number_text(long long value);
void append_number_text(std::string& out, long long value);
void append_number_text(std::string& out, unsigned long long value);
inline std::string number_text(int value) {
    return number_text(static_cast<long long>(value));
}

// Round to `decimals` places on the exact binary value, halves to even (2.675 -> 2.67).
double round_to(double value, int decimals);

// Reads a decimal floating-point number: blanks around it, optional sign, fraction and exponent.
// Full-width digits count as digits; "inf", "infinity" and "nan" in any case are accepted, and
// "_" between digits. Returns nothing when the text does not read.
std::optional<double> read_number(std::string_view text);

// A table cell's number: as read_number, and the full-width point, minus and plus typed with a
// Chinese input method count too; only finite values, and no "_" or words such as "nan".
std::optional<double> read_table_number(std::string_view text);

// The text without the blanks around it (ASCII white space, U+3000, U+00A0).
std::string_view trim_blanks(std::string_view text);

}  // namespace sendrilo
