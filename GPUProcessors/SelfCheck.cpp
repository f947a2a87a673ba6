/*
 * Builds the pieces a processor check is made of: pseudo-random CPU images, textures freed with
 * their scope, a float read-back and a tolerance test. A check uploads an Image through
 * SampleTexture, runs its processor, then passes the target to Matches, which reads it back and
 * compares it with CPU values, such as those from Correlate. Images, read-backs and reference
 * arrays share one layout, (y * width + x) * 4 + channel. The random helpers draw on the single
 * rand() sequence, so call order decides the data.
 */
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
    // The image must not be empty, because std::clamp needs an upper bound of at least 0. At width
    // 4, x = -2 reads column 0 and x = 6 reads column 3.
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

// Requires high >= low: at high = low - 1 the divisor would be 0.
int RandomIn(int low, int high) { return low + std::rand() % (high - low + 1); }

float Random01() { return static_cast<float>(std::rand() % 10000) / 9999.0f; }

SampleTexture::SampleTexture(GPUHelper& helper, int width, int height, Image const* image, PixelFormat format)
    : m_helper(helper)
{
    void* data = image ? const_cast<float*>(image->values.data()) : nullptr;
    // A row pitch of width * 16 is four 4-byte floats per pixel. On failure m_texture is replaced
    // as a whole, since Made() and the destructor both decide by its pTexture.
    if (!helper.CreateTexture(m_texture, width, height, format, data, image ? width * 16 : 0))
        m_texture = TextureParams();
}

SampleTexture::SampleTexture(GPUHelper& helper, int width, int height, std::vector<unsigned char> const& bytes)
    : m_helper(helper)
{
    // The size is tested first, so a vector of the wrong length is never handed over for upload.
    if (bytes.size() != static_cast<std::size_t>(width) * height * 4
        || !helper.CreateTexture(m_texture, width, height, PixelFormatBGRA8, const_cast<unsigned char*>(bytes.data()),
                                 width * 4))
        m_texture = TextureParams();
}

SampleTexture::~SampleTexture()
{
    if (m_texture.pTexture)
        m_helper.FreeTexture(m_texture);
}

std::vector<float> ReadBack(GPUHelper& helper, TextureParams const& texture)
{
    IVideoHostGL* host = helper.GetHost();
    const int width = texture.nImageWidth, height = texture.nImageHeight;
    std::vector<float> values;
    try {
        values.resize(static_cast<std::size_t>(width) * height * 4);
    } catch (std::bad_alloc const&) {
        return {};
    }
    if (!host || !host->DumpTexture(helper.GetContext(), texture, width, height, width * 16, values.data()))
        return {};
    return values;
}

namespace {

// Written so that a NaN on either side fails.
bool Near(double gpu, double cpu, double tolerance)
{
    // The 1 in the divisor keeps it above zero and makes the test nearly absolute for small
    // values: 0.5 against 0.50001 gives 0.00001 / 2.00001, about 0.000005, which passes at
    // kTolerance.
    return std::fabs(gpu - cpu) / (std::fabs(gpu) + std::fabs(cpu) + 1.0) <= tolerance;
}

}  // namespace

bool Matches(GPUHelper& helper, TextureParams const& texture, Reference const& reference, double tolerance)
{
    const std::vector<float> gpu = ReadBack(helper, texture);
    if (gpu.empty())
        return false;
    const int width = texture.nImageWidth, height = texture.nImageHeight;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                if (!Near(gpu[(static_cast<std::size_t>(y) * width + x) * 4 + c], reference(x, y, c), tolerance))
                    return false;
    return true;
}

bool Matches(GPUHelper& helper, TextureParams const& texture, std::vector<double> const& expected, double tolerance)
{
    const std::vector<float> gpu = ReadBack(helper, texture);
    if (gpu.empty() || gpu.size() != expected.size())
        return false;
    for (std::size_t i = 0; i < gpu.size(); ++i)
        if (!Near(gpu[i], expected[i], tolerance))
            return false;
    return true;
}

std::vector<double> Correlate(Image const& image, float const* kernel, int kw, int kh, int ax, int ay)
{
    const int width = image.width, height = image.height;
    // The clamped column and row of every tap position, computed once.
    std::vector<int> columns(static_cast<std::size_t>(width + kw)), rows(static_cast<std::size_t>(height + kh));
    // Entry i serves every pair with x + g == i, at most width + kw - 2. For width 4 and ax 1, i =
    // 0 means column -1, clamped to 0, and i = 5 means column 4, clamped to 3 and stored as float
    // offset 12.
    for (int i = 0; i < width + kw; ++i)
        columns[i] = std::clamp(i - ax, 0, width - 1) * 4;
    for (int i = 0; i < height + kh; ++i)
        rows[i] = std::clamp(i - ay, 0, height - 1);
    std::vector<double> out(static_cast<std::size_t>(width) * height * 4, 0.0);
    for (int y = 0; y < height; ++y) {
        double* o = &out[static_cast<std::size_t>(y) * width * 4];
        for (int f = 0; f < kh; ++f) {
            const float* row = &image.values[static_cast<std::size_t>(rows[y + f]) * width * 4];
            for (int g = 0; g < kw; ++g) {
                const double k = kernel[f * kw + g];
                // Shifting the table by g makes column[x] the source of tap g for output x. The
                // kernel is not flipped, so this is a correlation, not a convolution.
                const int* column = &columns[g];
                for (int x = 0; x < width; ++x) {
                    const float* p = row + column[x];
                    double* q = o + 4 * x;
                    q[0] += k * p[0];
                    q[1] += k * p[1];
                    q[2] += k * p[2];
                    q[3] += k * p[3];
                }
            }
        }
    }
    return out;
}

}  // namespace SelfCheck
}  // namespace GPUProcessors
