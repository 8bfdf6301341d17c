// The maps of the open files, as the SIGBUS handler of stopOnMapFaults (vorp/fatal.h) finds
// them: a read of a map whose file another process truncated faults there, and the handler
// tells that fault from any other by its address. DBImpl adds every map it makes and
// removes it before unmapping it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vorp::mapFaults {

// Records the map of len bytes at addr of the file at path, with the message a fault in it
// prints (worked out here, as the handler may not allocate). A map beyond the registry's
// room is not recorded: a fault in it ends the process as any other SIGBUS.
void add(const uint8_t* addr, size_t len, const std::string& path);
// Forgets the map at addr (nullptr, or one never added: nothing).
void remove(const uint8_t* addr);

}  // namespace vorp::mapFaults
