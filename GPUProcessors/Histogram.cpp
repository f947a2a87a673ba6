/*
 * Counts how many pixels of a texture fall into each value bucket, in two independent ways. One
 * draws the whole picture once per bucket and selected channel, lets an occlusion query count the
 * samples that pass, and stores the counts in the caller's array. The other reads the pixels into
 * a buffer, feeds the same buffer back as vertex data with one point per byte, and sums the points
 * in dst by additive blending. Query objects, buffer and programs belong to one call and are
 * released by destructors.
 */
#include "GPUProcessors/Histogram.h"

#include "Common/OpenGLHelpers/CommonShaders.h"
#include "Common/OpenGLHelpers/IVideoHostGL.h"

// Has to precede the GL headers: without it glext.h does not declare functions such as
// glGenQueriesARB.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <climits>
#include <cstdint>
#include <vector>

namespace GPUProcessors {

namespace {

constexpr int kPlanes = 4;
constexpr int kPointsPerDraw = 100000;

// Query objects of one call, deleted however it ends.
class Queries {
public:
    explicit Queries(int count) : m_ids(static_cast<std::size_t>(count), 0)
    {
        if (count > 0)
            glGenQueriesARB(count, m_ids.data());
    }
    ~Queries()
    {
        if (!m_ids.empty())
            glDeleteQueriesARB(static_cast<GLsizei>(m_ids.size()), m_ids.data());
    }
    Queries(Queries const&) = delete;
    Queries& operator=(Queries const&) = delete;
    GLuint operator[](int i) const { return m_ids[static_cast<std::size_t>(i)]; }

private:
    std::vector<GLuint> m_ids;
};

// A host buffer of one call, returned to the host however it ends.
class CallBuffer {
public:
    explicit CallBuffer(GPUHelper& helper) : m_helper(helper) {}
    ~CallBuffer()
    {
        if (m_buffer)
            m_helper.FreeBuffer(m_buffer);
    }
    CallBuffer(CallBuffer const&) = delete;
    CallBuffer& operator=(CallBuffer const&) = delete;

    bool Create(int size)
    {
        IVideoHostGL* host = m_helper.GetHost();
        return host && host->CreateBuffer(m_helper.GetContext(), m_buffer, nullptr, size, GL_DYNAMIC_DRAW, nullptr,
                                          nullptr)
               && m_buffer;
    }
    IGLBuffer* Get() const { return m_buffer; }

private:
    GPUHelper& m_helper;
    IGLBuffer* m_buffer = nullptr;
};

// The components read back for a plane value, and their GL format.
struct Components {
    int channel[kPlanes];
    int count;
    GLenum format;
};

// Maps each interleaved byte of a pixel to its channel number: for plane 2 one byte per pixel is
// read and channel[0] is 1. Other combinations, such as 3 or 5, reach the default and read all
// four.
Components ComponentsOf(CHistogram::ColorPlane plane)
{
    switch (plane) {
    case 1:
        return {{0}, 1, GL_RED};
    case 2:
        return {{1}, 1, GL_GREEN};
    case 4:
        return {{2}, 1, GL_BLUE};
    case 8:
        return {{3}, 1, GL_ALPHA};
    case 7:
        return {{0, 1, 2}, 3, GL_RGB};
    default:
        return {{0, 1, 2, 3}, 4, GL_RGBA};
    }
}

}  // namespace

void CHistogram::BucketRange(int j, int n, float& lower, float& upper)
{
    // The bounds are shifted by half a byte step so that they fall between byte values. With n =
    // 256, bucket 10 spans 9.5/255 to 10.5/255 and holds just the value 10; with n = 2, bucket 1
    // starts at 127.5/255, so 127 goes to bucket 0 and 128 to bucket 1. The upper bound of j is
    // the same expression as the lower bound of j + 1, which leaves neither gap nor overlap.
    lower = static_cast<float>((j * 256.0 / n - 0.5) / 255.0);
    upper = static_cast<float>(((j + 1) * 256.0 / n - 0.5) / 255.0);
}

bool CHistogram::ProcessCPU(TextureParams const& src, Bucket* buckets, ColorPlane planes, int bucketCount)
{
    if (!m_pHelper || !CheckTexture(src) || !buckets || bucketCount < 1 || bucketCount > kMaxBuckets
        || !m_pHelper->GetGLGuard().m_bOcclusionQuery)
        return false;
    ScratchTexture scratch(*m_pHelper);
    if (!scratch.Create(src.nImageWidth, src.nImageHeight, PixelFormatBGRA8))
        return false;
    ProcessorProgram program(*m_pHelper, CommonShaders::ssVertexDefault, CommonShaders::ssHistogram_V2);
    // Without the program every sample would pass: the caller's counts
    // would be overwritten with the pixel count.
    if (!program.Built())
        return false;
    const bool result = SetNearest(src) && DisableBlend();

    int selected[kPlanes];
    int planeCount = 0;
    // Packs the chosen channels together: planes 10 gives selected = {1, 3} and planeCount 2.
    // Queries are numbered by the packed index k, while shader and buckets use the channel
    // selected[k].
    for (int p = 0; p < kPlanes; ++p)
        if (planes & (1 << p))
            selected[planeCount++] = p;
    if (!m_pHelper->SetRenderTarget(&*scratch, false, false, false))
        return false;
    Queries queries(bucketCount * planeCount);
    for (int k = 0; k < planeCount; ++k)
        for (int j = 0; j < bucketCount; ++j) {
            float lower = 0.0f, upper = 0.0f;
            BucketRange(j, bucketCount, lower, upper);
            // Only one samples-passed query can be active at a time, hence a separate quad for
            // each bucket and channel.
            glBeginQueryARB(GL_SAMPLES_PASSED_ARB, queries[j + bucketCount * k]);
            program.Bind();
            program->SetInt1("planeId", selected[k]);
            program->SetFloat1("fLower", lower);
            program->SetFloat1("fUpper", upper);
            m_pHelper->BuildQuad(src, false, nullptr);
            glEndQueryARB(GL_SAMPLES_PASSED_ARB);
        }
    // Asking for a result waits until the GPU has it, so results are fetched after all the draws
    // are issued instead of stalling after each one.
    for (int k = 0; k < planeCount; ++k)
        for (int j = 0; j < bucketCount; ++j) {
            GLint count = 0;
            glGetQueryObjectivARB(queries[j + bucketCount * k], GL_QUERY_RESULT_ARB, &count);
            buckets[j].count[selected[k]] = count;
        }
    return result;
}

bool CHistogram::ProcessGPU(TextureParams const& src, TextureParams const& dst, ColorPlane plane, int bucketCount)
{
    if (!m_pHelper || !CheckTexture(src) || !CheckTexture(dst) || !Distinct(src, dst) || dst.nImageHeight != 1
        || bucketCount != dst.nImageWidth || bucketCount > kMaxBuckets)
        return false;
    GLGuard const& guard = m_pHelper->GetGLGuard();
    if (!guard.m_bPixelBufferObject || !guard.m_bVertexBufferObject)
        return false;
    const Components read = ComponentsOf(plane);
    const int width = src.nImageWidth, height = src.nImageHeight;
    const int64_t pixels = static_cast<int64_t>(width) * height;
    // The buffer size is passed as an int, so the byte count is worked out in 64 bits and tested
    // before the cast.
    if (pixels * read.count > INT_MAX)
        return false;
    CallBuffer buffer(*m_pHelper);
    if (!buffer.Create(static_cast<int>(pixels * read.count)))
        return false;
    // The point program sets no texture uniforms: checking them is off.
    ProcessorProgram program(*m_pHelper, CommonShaders::ssHistogram_V1_Vert, CommonShaders::ssHistogram_V1_Frag, false);
    if (!program.Built())
        return false;
    const bool flag = SetNearest(src) && DisableBlend();

    // The region's bytes into the buffer.
    if (!m_pHelper->SetRenderTarget(&src, false, false, true))
        return false;
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // While a pack buffer is bound, the null pointer given to glReadPixels means offset 0 in that
    // buffer, not client memory.
    m_pHelper->BindBuffer(GL_PIXEL_PACK_BUFFER, buffer.Get());
    // Rows must lie without padding, since the buffer is sized and later walked as one run of
    // pixels. At width 37 with three components a row is 111 bytes, which the default alignment of
    // 4 would pad to 112. Four-component rows are multiples of 4 anyway.
    if (read.count <= 3)
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(src.nImageX, src.nImageY, width, height, read.format, GL_UNSIGNED_BYTE, nullptr);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    m_pHelper->BindBuffer(GL_PIXEL_PACK_BUFFER, nullptr);

    // A failed lookup leaves no attribute to feed: nothing is drawn.
    int location = -1;
    IGLShader* shader = program->GetShader();
    if (!flag || !shader || !shader->GetAttribLocation("Color", &location) || location < 0)
        return false;
    if (!m_pHelper->SetRenderTarget(&dst, false, false, false))
        return false;
    // The points are added to the target's contents, so the sums have to start from zero.
    const bool result = m_pHelper->ClearCurrentRT(0, 0, 0, 0);
    using B = GPUHelper::GLBlender;
    B& blender = m_pHelper->GetBlender();
    // Every point adds to what its bucket's texel holds.
    if (blender.Enable(B::Add, B::Add) && blender.BlendFuncSeparate(B::One, B::One, B::One, B::One)) {
        m_pHelper->BindBuffer(GL_ARRAY_BUFFER, buffer.Get());
        glEnableVertexAttribArray(static_cast<GLuint>(location));
        program.Bind();
        program->SetFloat1("nBuckets", static_cast<float>(bucketCount));
        for (int i = 0; i < read.count; ++i) {
            program->SetInt1("nColorPlane", read.channel[i]);
            // Draws in batches: 1920 x 1080 is 2073600 points, so each channel takes 21 draws, the
            // last of 73600 points.
            for (int64_t start = 0; start < pixels; start += kPointsPerDraw) {
                const int64_t count = pixels - start < kPointsPerDraw ? pixels - start : kPointsPerDraw;
                const std::uintptr_t offset = static_cast<std::uintptr_t>(start * read.count + i);
                // The stride of read.count steps from pixel to pixel within one channel: with
                // three components, the second batch of channel index 2 starts at byte 300002.
                // GL_FALSE hands the shader the raw value 0 to 255, not a fraction.
                glVertexAttribPointer(static_cast<GLuint>(location), 1, GL_UNSIGNED_BYTE, GL_FALSE, read.count,
                                      reinterpret_cast<void const*>(offset));
                glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(count));
            }
        }
        glDisableVertexAttribArray(static_cast<GLuint>(location));
        m_pHelper->BindBuffer(GL_ARRAY_BUFFER, nullptr);
        // DisableBlend stands first so that it runs even when the clear failed.
        return DisableBlend() && result;
    }
    // Enable may have succeeded before BlendFuncSeparate failed, so blending is switched off here
    // too.
    DisableBlend();
    return false;
}

bool CHistogram::IsSupportedCPU()
{
    return m_pHelper && m_pHelper->GetGLGuard().m_bOcclusionQuery
           && Compiles(CommonShaders::ssVertexDefault, CommonShaders::ssHistogram_V2);
}

bool CHistogram::IsSupportedGPU()
{
    if (!m_pHelper || !m_pHelper->GetGLGuard().m_bPixelBufferObject || !m_pHelper->GetGLGuard().m_bVertexBufferObject)
        return false;
    ProcessorProgram program(*m_pHelper, CommonShaders::ssHistogram_V1_Vert, CommonShaders::ssHistogram_V1_Frag, false);
    return program.Built();
}

bool CHistogram::IsSupported() { return IsSupportedCPU() || IsSupportedGPU(); }

}  // namespace GPUProcessors
