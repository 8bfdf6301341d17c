// JSON text for the bytes of keys and values: a string when they are valid UTF-8, else
// {"base64": "..."}, so that every byte string has exactly one text and comes back whole.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vorp/bytes.h"
#include "vorptool/io.h"

namespace vorptool {

bool validUtf8(const uint8_t* p, size_t n);

// The JSON string of UTF-8 text: quotes, backslashes and control characters escaped.
void writeJsonString(Output& out, const uint8_t* p, size_t n);

// A JSON string, or an object holding the base64 form of bytes that are not UTF-8.
void writeJsonBytes(Output& out, vorp::Bytes b);

}  // namespace vorptool
