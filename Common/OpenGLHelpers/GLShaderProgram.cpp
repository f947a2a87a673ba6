/*
 * Wraps one host-built shader program, sets its uniforms by name, and gives GPUHelper its
 * operations for creating, binding and copying with such programs. A program is filled by Init,
 * made current by Bind with the target's size, and then fed by the setters. With uniform checking
 * on, the names read at Init decide which setters reach the shader, and SetTexInf works out a
 * texture region's coordinate uniforms from the size Bind stored. Bind must therefore come before
 * SetTexInf, and each new Bind lets the units be set again.
 */
#include "Common/OpenGLHelpers/GLShaderProgram.h"

#include "Common/OpenGLHelpers/GPUHelper.h"

// Must stand before the GL headers, as it makes them declare glUseProgramObjectARB, which
// CopyWithConvert calls directly.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

// ---------------------------------------------------------------------------
// GLShaderProgram

GLShaderProgram::GLShaderProgram(bool checkUniforms) : m_bCheckUniforms(checkUniforms) {}

GLShaderProgram::~GLShaderProgram() { Free(); }

// On false the shader has not been taken and remains the caller's to give back, while whatever
// this object held before is already gone. On true, Free returns the shader to the host.
bool GLShaderProgram::Init(IVideoHostGL* host, IGLContext* context, IGLShader* shader)
{
    Free();
    if (!host || !shader || !shader->IsValid())
        return false;
    m_pHost = host;
    m_pContext = context;
    m_pShader = shader;
    host->AddRef();
    if (m_bCheckUniforms)
        ReadUniformNames();
    return true;
}

// The shader goes back through the host, so it is returned before the host reference is dropped.
// Clearing the pointers makes a second call harmless, which matters because Init, callers and the
// destructor all come here.
bool GLShaderProgram::Free()
{
    if (m_pHost) {
        if (m_pShader)
            m_pHost->FreeShader(m_pShader);
        m_pHost->Release();
    }
    m_pHost = nullptr;
    m_pShader = nullptr;
    m_pContext = nullptr;
    return true;
}

void GLShaderProgram::ReadUniformNames()
{
    m_Uniforms.clear();
    // The first call, without a buffer, gets the count; the second fills the records.
    unsigned const count = m_pShader->GetUniforms(nullptr, 0);
    if (count == 0)
        return;
    std::vector<char> records;
    try {
        records.resize(static_cast<std::size_t>(count) * kGLUniformRecordSize);
    } catch (std::bad_alloc const&) {
        // With checking on, an empty list makes CheckUniform refuse every name, so the setters
        // answer false.
        return;  // the list stays empty
    }
    unsigned const n = m_pShader->GetUniforms(records.data(), count);
    // Bounded by both counts, so a second answer larger than the first cannot lead past the
    // buffer.
    for (unsigned i = 0; i < n && i < count; ++i) {
        char const* record = records.data() + static_cast<std::size_t>(i) * kGLUniformRecordSize;
        // A record without a terminator must not run into the next one.
        m_Uniforms.emplace_back(record, strnlen(record, kGLUniformRecordSize));
    }
}

unsigned GLShaderProgram::FindUniform(char const* name) const
{
    if (!name)
        return ~0u;
    auto const found = std::find(m_Uniforms.begin(), m_Uniforms.end(), name);
    return found == m_Uniforms.end() ? ~0u : static_cast<unsigned>(found - m_Uniforms.begin());
}

// With checking off the list is never read, so every name passes and the shader's own setter gives
// the answer.
bool GLShaderProgram::CheckUniform(char const* name) const
{
    if (!m_bCheckUniforms)
        return true;
    return name && FindUniform(name) != ~0u;
}

bool GLShaderProgram::Ready(char const* name) const { return m_pShader && CheckUniform(name); }

bool GLShaderProgram::Bind(int width, int height)
{
    if (!m_pHost || !m_pShader)
        return false;
    m_pShader->Use();
    // Reopens all units for SetTexInf, which otherwise ignores a unit it has already set.
    if (m_bCheckUniforms)
        std::fill(std::begin(m_bUnitBound), std::end(m_bUnitBound), false);
    // The size is held to at least 1; SetTexInf later uses the stored values as the render-target
    // size.
    int const w = std::max(width, 1), h = std::max(height, 1);
    m_nWidth = w;
    m_nHeight = h;
    if (m_bCheckUniforms) {
        float const fw = static_cast<float>(w), fh = static_cast<float>(h);
        if (CheckUniform("vRTSize"))
            SetFloat2("vRTSize", fw, fh);
        // Stretches the quad coordinate so that the first and last pixel centres become 0 and 1.
        // For w = 4 the scale is 4/3 and the shift -1/6: the centre 0.125 gives 0 and 0.875 gives
        // 1. A one-pixel axis would divide by zero, so it gets the constant 0.5.
        if (CheckUniform("vRT2NORM_Scale"))
            SetFloat2("vRT2NORM_Scale", w == 1 ? 0.0f : fw / (fw - 1), h == 1 ? 0.0f : fh / (fh - 1));
        if (CheckUniform("vRT2NORM_Shift"))
            SetFloat2("vRT2NORM_Shift", w == 1 ? 0.5f : -0.5f / (fw - 1), h == 1 ? 0.5f : -0.5f / (fh - 1));
    }
    return true;
}

bool GLShaderProgram::SetTex2D(char const* name, TextureParams const& texture)
{
    return Ready(name) && m_pShader->SetTexture(name, texture.pTexture);
}

bool GLShaderProgram::SetInt1(char const* name, int x) { return Ready(name) && m_pShader->SetInt1(name, x); }

bool GLShaderProgram::SetInt2(char const* name, int x, int y)
{
    return Ready(name) && m_pShader->SetInt2(name, x, y);
}

bool GLShaderProgram::SetFloat1(char const* name, float x) { return Ready(name) && m_pShader->SetFloat1(name, x); }

bool GLShaderProgram::SetFloat2(char const* name, float x, float y)
{
    return Ready(name) && m_pShader->SetFloat2(name, x, y);
}

bool GLShaderProgram::SetFloat3(char const* name, float x, float y, float z)
{
    return Ready(name) && m_pShader->SetFloat3(name, x, y, z);
}

bool GLShaderProgram::SetMatf3(char const* name, bool transpose, float const* values)
{
    if (!Ready(name) || !values)
        return false;
    // The values are rearranged in a local copy, leaving the caller's array untouched. With
    // transpose, m[1] takes values[3].
    float m[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i * 3 + j] = transpose ? values[j * 3 + i] : values[i * 3 + j];
    return m_pShader->SetMatf3(name, m);
}

bool GLShaderProgram::SetMatf4(char const* name, bool transpose, float const* values)
{
    if (!Ready(name) || !values)
        return false;
    float m[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[i * 4 + j] = transpose ? values[j * 4 + i] : values[i * 4 + j];
    return m_pShader->SetMatf4(name, m);
}

// Builds names such as "Texture2.vScale". It tests only the name, not m_pShader, so the caller
// must have made sure that a shader is held.
bool GLShaderProgram::SetUnitFloat2(unsigned unit, char const* member, float x, float y)
{
    char name[64];
    std::snprintf(name, sizeof(name), "Texture%u.%s", unit, member);
    return CheckUniform(name) && m_pShader->SetFloat2(name, x, y);
}

namespace {

// The coordinate uniforms of one axis of one unit.
struct AxisInfo {
    float vScale, vShift, vScaleTEXi, vShiftTEXi;
    float vRT2TEX_Scale, vRT2TEX_Shift, vRT2TEXi_Scale, vRT2TEXi_Shift;
    float vTEX2NORM_Scale, vTEX2NORM_Shift, vTEX2TEXi_Scale, vTEX2TEXi_Shift;
    float vTEXi2NORM_Scale, vTEXi2NORM_Shift, vNORM2TEXi_Scale;
    float texelSize, roiLeftTop, roiWH;
};

// S image size, P image offset, T texture size, R render-target size, the
// rectangle from r0 to r1; single-precision throughout.
AxisInfo ComputeAxis(float S, float P, float T, float R, float r0, float r1)
{
    // Example: S = 8, P = 0, T = 16 and the rectangle 0.25 to 0.75 cover texels 2 to 5, so L = 3
    // and O = 2.5. Then vScale is 3/16 and vShift 2.5/16, which takes u = 1 to 5.5/16, the centre
    // of texel 5.
    AxisInfo a;
    float const L = S * (r1 - r0) - 1;  // index of the region's last texel
    float const O = S * r0 + P + 0.5f;  // texel-centre coordinate of its first
    // A region of one texel (L = 0) inside a wider texture would divide by
    // zero and turn the per-texel steps into NaN; it takes the one-texel
    // values instead, which equal the usual ones wherever those are finite.
    bool const steps = T > 1.5f && L != 0.0f;
    // Sizes are whole numbers held as floats, so this means at least two pixels; R - 1 is a
    // divisor below.
    bool const target = R > 1.5f;
    a.vScale = L / T;
    a.vShift = O / T;
    a.vTEXi2NORM_Scale = steps ? 1 / L : 0;
    a.vTEXi2NORM_Shift = steps ? 0 : 0.5f;
    // Chains texel index to 0..1 and then to the texture, so a step of one index moves by 1/T.
    a.vScaleTEXi = a.vScale * a.vTEXi2NORM_Scale;
    a.vShiftTEXi = a.vShift + a.vScale * a.vTEXi2NORM_Shift;
    // These four map the target's first and last pixel centres to the region's first and last
    // texels, as a fraction of the region and as an index. With R = 2 and L = 3 the index scale is
    // 6 and the shift -1.5: 0.25 gives texel 0 and 0.75 gives texel 3. A one-pixel target gets the
    // region's middle and index 0.
    a.vRT2TEX_Scale = target ? (R / (R - 1)) * L / (L + 1) : 0;
    a.vRT2TEX_Shift = target ? (0.5f / (L + 1)) * (1 - L / (R - 1)) : 0.5f;
    a.vRT2TEXi_Scale = target ? (R / (R - 1)) * L : 0;
    a.vRT2TEXi_Shift = target ? -0.5f * L / (R - 1) : 0;
    // Goes from a fraction measured between the region's outer edges to one measured between its
    // end texel centres. For L = 3, the first centre 0.125 becomes 0.125 * 4/3 - 1/6 = 0.
    a.vTEX2NORM_Scale = steps ? (L + 1) / L : 0;
    a.vTEX2NORM_Shift = steps ? -0.5f / L : 0.5f;
    a.vTEX2TEXi_Scale = L + 1;
    a.vTEX2TEXi_Shift = -0.5f;
    a.vNORM2TEXi_Scale = L;
    a.texelSize = L != 0.0f ? 1 / L : 0;
    a.roiLeftTop = O / T;
    a.roiWH = L / T;
    return a;
}

}  // namespace

// The rectangle is given in fractions of the image, not of the texture; 0 to 1 covers the whole
// image. Nothing is set when uniform checking is off.
bool GLShaderProgram::SetTexInf(unsigned unit, TextureParams const& texture, GPUStuff::TextureRect rect)
{
    if (!m_pShader || !m_bCheckUniforms || unit >= kTextureUnits || m_bUnitBound[unit])
        return false;
    // Marked before anything is sent, so a later call for this unit is ignored until the next
    // Bind, even with another texture or rectangle.
    m_bUnitBound[unit] = true;

    AxisInfo const x = ComputeAxis(static_cast<float>(texture.nImageWidth), static_cast<float>(texture.nImageX),
                                   static_cast<float>(texture.nTextureWidth), static_cast<float>(m_nWidth), rect.x0,
                                   rect.x1);
    AxisInfo const y = ComputeAxis(static_cast<float>(texture.nImageHeight), static_cast<float>(texture.nImageY),
                                   static_cast<float>(texture.nTextureHeight), static_cast<float>(m_nHeight),
                                   rect.y0, rect.y1);

    char sampler[32];
    std::snprintf(sampler, sizeof(sampler), "Texture%u_texture", unit);
    SetTex2D(sampler, texture);

    struct Member {
        char const* name;
        float AxisInfo::*value;
    };
    static Member const members[] = {
        {"vScale", &AxisInfo::vScale},
        {"vShift", &AxisInfo::vShift},
        {"vScaleTEXi", &AxisInfo::vScaleTEXi},
        {"vShiftTEXi", &AxisInfo::vShiftTEXi},
        {"vRT2TEX_Scale", &AxisInfo::vRT2TEX_Scale},
        {"vRT2TEX_Shift", &AxisInfo::vRT2TEX_Shift},
        {"vRT2TEXi_Scale", &AxisInfo::vRT2TEXi_Scale},
        {"vRT2TEXi_Shift", &AxisInfo::vRT2TEXi_Shift},
        {"vTEX2NORM_Scale", &AxisInfo::vTEX2NORM_Scale},
        {"vTEX2NORM_Shift", &AxisInfo::vTEX2NORM_Shift},
        {"vTEX2TEXi_Scale", &AxisInfo::vTEX2TEXi_Scale},
        {"vTEX2TEXi_Shift", &AxisInfo::vTEX2TEXi_Shift},
        {"vTEXi2NORM_Scale", &AxisInfo::vTEXi2NORM_Scale},
        {"vTEXi2NORM_Shift", &AxisInfo::vTEXi2NORM_Shift},
        {"vNORM2TEXi_Scale", &AxisInfo::vNORM2TEXi_Scale},
        {"texelSize", &AxisInfo::texelSize},
        {"roiLeftTop", &AxisInfo::roiLeftTop},
        {"roiWH", &AxisInfo::roiWH},
    };
    // x and y of each vec2 come from the horizontal and vertical axis. Names the program does not
    // list are skipped, so a shader declares only the members it needs.
    for (Member const& m : members)
        SetUnitFloat2(unit, m.name, x.*m.value, y.*m.value);
    return false;
}

// ---------------------------------------------------------------------------
// GPUHelper's program operations

namespace {

// The engine's one plain-text program: a copy that converts into the
// destination's channel order. Exchanging BGRA and ARGB order is the swizzle
// (g, r, a, b), which is its own inverse.
constexpr char s_czSimpleVertexShaderData[] =
    "#version 120\n"
    "varying vec2 texCoord;\n"
    "uniform vec2 texCoordScale0;\n"
    "uniform vec2 texCoordShift0;\n"
    "void main()\n"
    "{\n"
    "    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
    "    texCoord = texCoordShift0 + gl_MultiTexCoord0.xy * texCoordScale0;\n"
    "}\n";

constexpr char s_czFragmentCopyWithConvert[] =
    "#version 120\n"
    "#define SWAP_CHANNELS_WTO(swapFlag, src, dst) dst = (swapFlag == 1) ? (src).grab : (src)\n"
    "varying vec2 texCoord;\n"
    "uniform sampler2D Tex;\n"
    "uniform int SwapChannelsDst;\n"
    "void main()\n"
    "{\n"
    "    vec4 color = texture2D(Tex, texCoord);\n"
    "    SWAP_CHANNELS_WTO(SwapChannelsDst, color, gl_FragColor);\n"
    "}\n";

}  // namespace

// The answer is the host's own; whether the program was filled is told by its IsEmpty. The old
// contents are released in either case.
bool GPUHelper::CreateShader(ShaderStruct vertex, ShaderStruct fragment, GLShaderProgram& program)
{
    IGLShader* shader = nullptr;
    bool const answer =
        m_pHost && m_pHost->CreateShader(m_pContext, shader, vertex.pData, fragment.pData, nullptr,
                                         vertex.nStoredSize, fragment.nStoredSize, 0, vertex.nTextSize,
                                         fragment.nTextSize, 0, vertex.nHash, fragment.nHash, 0);
    program.Free();
    if (shader && shader->IsValid())
        program.Init(m_pHost, m_pContext, shader);
    else if (shader && m_pHost)
        m_pHost->FreeShader(shader);  // a program that did not build goes back at once
    return answer;
}

bool GPUHelper::FreeShader(GLShaderProgram& program) { return program.Free(); }

bool GPUHelper::BindShader(GLShaderProgram& program)
{
    bool const bound = program.Bind(m_nRTWidth, m_nRTHeight);
    // Kept as a plain pointer even when the bind failed, so the program object must outlive its
    // use by PrepareShader. An empty program does no harm there, since SetTexInf tests for a
    // shader first.
    m_pCurrentProgram = &program;
    return bound;
}

// Null textures leave their unit untouched. A program that does not check uniforms gets nothing
// here, and its caller must set textures and coordinates itself.
bool GPUHelper::PrepareShader(TextureParams const* t0, TextureParams const* t1, TextureParams const* t2)
{
    if (!m_pCurrentProgram || !m_pCurrentProgram->ChecksUniforms())
        return true;
    GPUStuff::TextureRect const whole = {0.0f, 0.0f, 1.0f, 1.0f};
    TextureParams const* textures[3] = {t0, t1, t2};
    for (unsigned unit = 0; unit < 3; ++unit) {
        if (textures[unit])
            m_pCurrentProgram->SetTexInf(unit, *textures[unit], whole);
    }
    return true;
}

bool GPUHelper::CopyWithConvert(TextureParams* src, TextureParams* dst)
{
    if (!src || !dst || !m_pHost)
        return false;
    // Without checking, no name list is read and Bind sets no size uniforms, which these shaders
    // do not declare. The destructor returns the shader on the early exits.
    GLShaderProgram program(false);
    IGLShader* shader = nullptr;
    bool const built = m_pHost->CreateShader(
        m_pContext, shader, s_czSimpleVertexShaderData, s_czFragmentCopyWithConvert, nullptr,
        static_cast<int>(sizeof(s_czSimpleVertexShaderData) - 1),
        static_cast<int>(sizeof(s_czFragmentCopyWithConvert) - 1), 0, 0, 0, 0, 0, 0, 0);
    if (shader && shader->IsValid())
        program.Init(m_pHost, m_pContext, shader);
    else if (shader)
        m_pHost->FreeShader(shader);
    if (!built || program.IsEmpty())
        return false;
    // Drawing on after a refused switch would write into whatever target
    // was bound before.
    if (!SetRenderTarget(dst, false, false, false))
        return false;
    // Bound only after the target switch, and before the setters, because GL uniform calls write
    // to the program in use.
    program.Bind(std::max(m_nRTWidth, 1), std::max(m_nRTHeight, 1));

    float const tw = static_cast<float>(src->nTextureWidth), th = static_cast<float>(src->nTextureHeight);
    // Only the destination's order decides the swizzle.
    program.SetInt1("SwapChannelsDst", IsARGBOrder(*dst) ? 1 : 0);
    program.SetTex2D("Tex", *src);
    // Maps the quad onto the image's outer edges within the texture. An image 100 wide at x = 20
    // in a texture 200 wide gives scale 0.5 and shift 0.1, so u runs from 0.1 to 0.6.
    program.SetFloat2("texCoordScale0", static_cast<float>(src->nImageWidth) / tw,
                      static_cast<float>(src->nImageHeight) / th);
    program.SetFloat2("texCoordShift0", static_cast<float>(src->nImageX) / tw, static_cast<float>(src->nImageY) / th);

    // The first argument is true only when exactly one of the two textures is flipped; two flipped
    // ones cancel out.
    DrawQuad(src->bFlipped != dst->bFlipped, nullptr, false);

    // Taken out of use before it is freed, since GL puts off deleting a program that is still
    // current.
    glUseProgramObjectARB(0);
    SetRenderTarget(nullptr, false, false, false);
    program.Free();
    // The copy replaced whatever BindShader had made current, so PrepareShader does nothing until
    // the next BindShader.
    m_pCurrentProgram = nullptr;
    return true;
}
