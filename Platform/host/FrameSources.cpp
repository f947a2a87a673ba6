#include "Platform/host/FrameSources.h"

namespace avxhost {

FrameSource Still(std::shared_ptr<Picture> picture)
{
    return [picture](int, _avx2Field, _avx2FieldMode) { return picture; };
}

FrameSource Sequence(std::vector<std::shared_ptr<Picture>> pictures)
{
    return [pictures](int frame, _avx2Field, _avx2FieldMode) -> std::shared_ptr<Picture> {
        if (frame < 0 || static_cast<std::size_t>(frame) >= pictures.size())
            return nullptr;
        return pictures[static_cast<std::size_t>(frame)];
    };
}

}  // namespace avxhost
