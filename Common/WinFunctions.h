// Look-alikes of the Windows calls that the cross-platform code uses.
#pragma once

#include "Common/WinTypes.h"

constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

// A new random identifier; E_INVALIDARG for a null pointer. The UUID's bytes
// 0-3, 4-5 and 6-7 are read little-endian into Data1, Data2 and Data3 (the
// upper half of Data1 is zero, since identifiers compare over 20 bytes), bytes
// 8-15 go to Data4 in order.
int CoCreateGuid(_GUID* guid);

// Milliseconds of the monotonic clock, truncated to 32 bits: compare two ticks
// by their unsigned difference, which survives the wrap after 49.7 days.
unsigned int GetTickCount();

// Replaces the clock behind GetTickCount (null restores the monotonic clock)
// and returns the previous one; tests step time through it.
using TickCountSource = unsigned int (*)();
TickCountSource SetTickCountSource(TickCountSource source);
