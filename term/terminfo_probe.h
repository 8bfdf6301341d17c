// Asks the terminfo database, and nothing else, whether a terminal type can position the
// cursor: no byte goes to the terminal. curses' term.h, which this needs, declares a global
// `struct term` that cannot stand beside this layer's namespace term, so the question has a
// file and a namespace of its own.
#pragma once

namespace terminfo {

enum class Positioning { yes, no, unknownType };

// For the terminal type named (TERM's value) on the terminal at fd.
Positioning cursorPositioning(const char* type, int fd);

}  // namespace terminfo
