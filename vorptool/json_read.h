// A reader of JSON text from a stream, one token at a time, for documents whose shape the
// caller walks itself. Failures keep the first message, with the line it was found on.
#pragma once

#include <string>
#include <string_view>

#include "vorptool/io.h"

namespace vorptool {

class JsonReader {
 public:
  explicit JsonReader(Input& in) : in_(in) {}

  // After white space: consumes c, or fails ("expected c").
  bool expect(char c);
  // After white space: whether the next character is c (nothing consumed).
  bool next(char c);
  // A string, decoded (escapes resolved) into out.
  bool string(std::string& out);
  // Bytes as json_write.h writes them: a string, or an object with the member "base64".
  bool bytes(std::string& out);
  // Only white space is left.
  bool end();

  // Fails with "line N: what" unless a failure is already recorded; always false.
  bool fail(std::string_view what);
  const std::string& error() const { return error_; }

 private:
  void space();
  bool hex4(uint32_t& v);

  Input& in_;
  size_t line_ = 1;
  std::string error_;
  std::string scratch_;
};

}  // namespace vorptool
