// Room in the address space kept free for the plug-in's own work.
#pragma once

#include <cstddef>

namespace avxhost {

// Mesa's software GL does not survive running out of address space: under
// an address-space limit (ulimit -v) it crashes inside the plug-in's render
// instead of failing. Besides its compiler it takes a thread stack and an
// allocation arena for each processor it may run on. The editor therefore
// makes a frame only while that much address space would remain beside it.
std::size_t PlugInAddressRoom();

// False when the process has an address-space limit and less than
// PlugInAddressRoom() of it is left; always true without a limit.
bool AddressRoomRemains();

}  // namespace avxhost
