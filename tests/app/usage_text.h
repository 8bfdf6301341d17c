// The program's usage text as it has always read: the command line's own test and the real
// program's both compare with it.
#pragma once

#include <string>

namespace app_test {

inline const std::string kUsage =
    "Usage: dunskip [OPTIONS] <filename(s)>\n"
    "Options:\n"
    "  -readonly\n"
    "    \tOpen the files read-only, under a shared lock\n"
    "  -timeout duration\n"
    "    \tDB file open timeout (default 1s)\n"
    "  -mouse\n"
    "    \tTake the mouse's wheel and clicks; false leaves them to the terminal (default true)\n"
    "  -version\n"
    "    \tPrint the program's name and version, then end\n";

}  // namespace app_test
