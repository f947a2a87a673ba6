// The leader of a DWAA or DWAB chunk (eleven little-endian 64-bit counts,
// then, from version 2, the rules that sort channels into its lossy DCT,
// RLE and zlib parts) against the channels the header declares. The C++
// library's DWA decoder of this release takes each channel's share of a
// chunk by the header alone and does not check that the parts hold what
// they take: a channel declared at another sampling than it was written
// with reads another channel's blocks, or what its buffers held before.
#pragma once

#include <OpenEXR/openexr.h>

#include <cstddef>
#include <string>

namespace avxhost {

// The most of a chunk's first bytes that its leader takes: the counts and
// the rules, whose size is a 16-bit count of their bytes.
constexpr std::size_t kDwaLeaderBytes = 11 * 8 + 65535;

// Whether `leader` (a compressed chunk's first bytes, up to
// kDwaLeaderBytes) states, for each part, what `channels` take over the
// chunk's pixels: 8 x 8 blocks for the lossy part, bytes for the others.
// False otherwise, or when the leader is cut short or its rules are broken,
// with the reason as said of the chunk ("holds ...").
bool DwaLeaderFits(std::string const& leader, exr_attr_chlist_t const& channels, exr_chunk_info_t const& chunk,
                   std::string* why);

}  // namespace avxhost
