#pragma once
// The text of a real as the JSON writer writes it: RapidJSON's Grisu2 digits and layout
// ("34.749", "1e21", "1e-7", "0.0001", "-0.0", "3.0"), which stored files and service bodies
// already hold.

namespace kelvaro {

// Room to leave at `out`: the text is shorter, the writing may use the rest.
inline constexpr int kRealTextCapacity = 64;

// Writes the text of the finite `value` at `out` and returns its end.
char* write_real_text(double value, char* out);

}  // namespace kelvaro
