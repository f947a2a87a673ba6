// Frame sources for inputs: one picture for every frame, or a list of
// pictures (frame i is the i-th), whatever field is asked for.
#pragma once

#include "Platform/host/Images.h"

namespace avxhost {

FrameSource Still(std::shared_ptr<Picture> picture);
// Frames outside the list are missing.
FrameSource Sequence(std::vector<std::shared_ptr<Picture>> pictures);

}  // namespace avxhost
