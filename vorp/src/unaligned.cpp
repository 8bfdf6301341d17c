#include "unaligned.h"

#include "bucket.h"
#include "page.h"

namespace vorp {

bool unalignedLoadIsBroken() {
  static const uint8_t probe[6] = {0xFE, 0xEF, 0x11, 0x22, 0x22, 0x11};
  const uint8_t* volatile at = probe + 2;  // keep the load from being folded away
  return load32(at) != 0x11222211;
}

bool brokenUnaligned = unalignedLoadIsBroken();

}  // namespace vorp
