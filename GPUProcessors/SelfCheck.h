// What the self-checks share: float textures of pseudo-random values, the
// read-back, and the comparison with a reference computed on the CPU.
#pragma once

#include "GPUProcessors/GPUProcessor.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace GPUProcessors {
namespace SelfCheck {

// A float image, four values per pixel in memory order; reads outside it
// repeat its edge.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<float> values;

    float At(int x, int y, int channel) const;
};

// rand() % 10000 / 9999 for every value.
Image RandomImage(int width, int height);
// A pseudo-random integer in [low, high] and a value in [0, 1].
int RandomIn(int low, int high);
float Random01();

// A texture of the check, returned to the host when the check ends; without
// an image its contents are undefined.
class SampleTexture {
public:
    SampleTexture(GPUHelper& helper, int width, int height, Image const* image = nullptr,
                 PixelFormat format = PixelFormatBGRA32F);
    // An 8-bit BGRA texture of packed rows of bytes.
    SampleTexture(GPUHelper& helper, int width, int height, std::vector<unsigned char> const& bytes);
    ~SampleTexture();
    SampleTexture(SampleTexture const&) = delete;
    SampleTexture& operator=(SampleTexture const&) = delete;

    bool Made() const { return m_texture.pTexture != nullptr; }
    TextureParams& operator*() { return m_texture; }

private:
    GPUHelper& m_helper;
    TextureParams m_texture;
};

// The image region, four floats per pixel; empty when it cannot be read.
std::vector<float> ReadBack(GPUHelper& helper, TextureParams const& texture);

// The image region read back (four floats per pixel) and compared value by
// value: fails at the first value where |gpu - cpu| / (|gpu| + |cpu| + 1)
// exceeds the tolerance. reference(x, y, channel) gives the CPU's value.
typedef std::function<double(int x, int y, int channel)> Reference;
constexpr double kTolerance = 0.00001;
bool Matches(GPUHelper& helper, TextureParams const& texture, Reference const& reference,
             double tolerance = kTolerance);
// The same against the CPU's values of the whole region, four per pixel.
bool Matches(GPUHelper& helper, TextureParams const& texture, std::vector<double> const& expected,
             double tolerance = kTolerance);

// The correlation of the image with a kw x kh kernel (row by row) anchored
// at (ax, ay), edges repeated: four values per pixel.
std::vector<double> Correlate(Image const& image, float const* kernel, int kw, int kh, int ax, int ay);

}  // namespace SelfCheck
}  // namespace GPUProcessors
