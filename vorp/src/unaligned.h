// The start-up probe for processors that load 32-bit words wrongly from addresses that are
// not a multiple of four; its answer is kept in brokenUnaligned (bucket.h).
#pragma once

namespace vorp {

// Reads the four bytes at offset 2 of FE EF 11 22 22 11 as one little-endian word; true when
// the result is not 0x11222211.
bool unalignedLoadIsBroken();

}  // namespace vorp
