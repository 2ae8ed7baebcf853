// Thousands separators in numeric text ("1234567.1234567" <-> "1,234,567.123,456,7").
#pragma once

namespace orva::capture {

// Writes text (digits with an optional ".") into out with "," between groups
// of three: the integer part grouped from the right, the fraction from the
// left; a "." without digits after it is dropped. Returns -2, writing nothing,
// when outLength is below twice the text's length or below what the result
// needs with its terminator; else 0.
int InsertThousandsSeparators(const char* text, char* out, int outLength);

// Removes every "," from text in place; returns 0.
int RemoveThousandsSeparators(char* text);

}  // namespace orva::capture
