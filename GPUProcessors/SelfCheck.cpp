#include "GPUProcessors/SelfCheck.h"

#include "Common/OpenGLHelpers/IVideoHostGL.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

namespace GPUProcessors {
namespace SelfCheck {

float Image::At(int x, int y, int channel) const
{
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    return values[(static_cast<std::size_t>(y) * width + x) * 4 + channel];
}

Image RandomImage(int width, int height)
{
    Image image;
    image.width = width;
    image.height = height;
    image.values.resize(static_cast<std::size_t>(width) * height * 4);
    for (float& v : image.values)
        v = Random01();
    return image;
}

int RandomIn(int low, int high) { return low + std::rand() % (high - low + 1); }

float Random01() { return static_cast<float>(std::rand() % 10000) / 9999.0f; }

SampleTexture::SampleTexture(GPUHelper& helper, int width, int height, Image const* image, PixelFormat format)
    : m_helper(helper)
{
    void* data = image ? const_cast<float*>(image->values.data()) : nullptr;
    if (!helper.CreateTexture(m_texture, width, height, format, data, image ? width * 16 : 0))
        m_texture = TextureParams();
}

SampleTexture::~SampleTexture()
{
    if (m_texture.pTexture)
        m_helper.FreeTexture(m_texture);
}

bool Matches(GPUHelper& helper, TextureParams const& texture, Reference const& reference, double tolerance)
{
    IVideoHostGL* host = helper.GetHost();
    const int width = texture.nImageWidth, height = texture.nImageHeight;
    std::vector<float> gpu;
    try {
        gpu.resize(static_cast<std::size_t>(width) * height * 4);
    } catch (std::bad_alloc const&) {
        return false;
    }
    if (!host || !host->DumpTexture(helper.GetContext(), texture, width, height, width * 16, gpu.data()))
        return false;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c) {
                const double g = gpu[(static_cast<std::size_t>(y) * width + x) * 4 + c];
                const double r = reference(x, y, c);
                // Written so that a NaN on either side fails.
                if (!(std::fabs(g - r) / (std::fabs(g) + std::fabs(r) + 1.0) <= tolerance))
                    return false;
            }
    return true;
}

}  // namespace SelfCheck
}  // namespace GPUProcessors
