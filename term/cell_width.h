// How many cells a code point takes on the grid. The one table every drawing and layout
// rule asks, so that the cells text takes and the cells a back end fills always agree.
#pragma once

namespace term {

// 2 for the characters terminals draw two cells wide (East Asian wide and fullwidth
// forms, most emoji), 1 for every other code point: those take one cell, drawn as
// themselves or, when they have no width of their own (controls, combining marks), as
// U+FFFD.
int cellWidth(char32_t cp);

}  // namespace term
