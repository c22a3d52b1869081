/*
 * Formats a real through RapidJSON's dtoa, adding no terminating null.
 */
#include "core/real_text.h"

#include <rapidjson/internal/dtoa.h>

namespace kelvaro {

char* write_real_text(double value, char* out) {
    return rapidjson::internal::dtoa(value, out);
}

}  // namespace kelvaro
