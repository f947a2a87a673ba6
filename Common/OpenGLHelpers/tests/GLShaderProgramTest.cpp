// Programs on Mesa: render-target and texture-unit uniforms read back from
// GL, uniform checking, record failures, and the copy with channel-order
// conversion.
#include "Common/OpenGLHelpers/CommonShaders.h"
#include "Common/OpenGLHelpers/GLShaderProgram.h"
#include "Common/OpenGLHelpers/tests/support/GPUTestSupport.h"

// The macro has to stand before the GL headers: glext.h declares functions such as
// glGetUniformLocation and glGetUniformfv only when it is defined, and the helpers below call them
// directly.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using gltest::Depot;
using gltest::GPUTest;
using gltest::ImagesNear;

namespace {

// Uses the render-target uniforms, a sampler, two matrices and, through the
// common vertex stage, the Texture0 structure; declares one uniform it never
// reads.
char const kProbeFragment[] = "#version 120\n"
                              "uniform vec2 vRTSize;\n"
                              "uniform vec2 vRT2NORM_Scale;\n"
                              "uniform vec2 vRT2NORM_Shift;\n"
                              "uniform sampler2D Texture0_texture;\n"
                              "uniform float Unused;\n"
                              "uniform float Gain;\n"
                              "uniform mat3 M3;\n"
                              "uniform mat4 M4;\n"
                              "varying vec2 texCoord0;\n"
                              "void main() {\n"
                              "  gl_FragColor = Gain * texture2D(Texture0_texture, texCoord0)\n"
                              "      + vec4(vRTSize, vRT2NORM_Scale) + vec4(vRT2NORM_Shift, 0.0, 0.0)\n"
                              "      + vec4(M3[0] + M3[1] + M3[2], 0.0) + M4[0] + M4[1] + M4[2] + M4[3];\n"
                              "}\n";

// Builds the probe program and reads results back from GL itself, so the tests see what reached
// the driver and not what the program object believes it has set.
class GLShaderProgramTest : public GPUTest {
protected:
    // The ASSERT leaves only this method when the build fails. The calling test carries on, with a
    // failure recorded and a program that did not build.
    void MakeProbe(GLShaderProgram& program)
    {
        ASSERT_TRUE(m_helper.CreateShader(CommonShaders::ssVertexDefault, Record(kProbeFragment), program))
            << m_host.LastShaderLog();
    }

    static GLuint CurrentProgram()
    {
        GLint program = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        return static_cast<GLuint>(program);
    }

    // Reads from whichever program is current in GL, so a Bind must have succeeded first. The
    // result holds count floats, in GL's column-major order for a matrix.
    static std::vector<float> Uniform(char const* name, int count)
    {
        // GL writes the whole uniform whatever count says, so there is room for a mat4. NAN
        // compares unequal to everything, so a uniform that was not found cannot pass a value
        // check by chance.
        std::vector<float> values(16, NAN);
        GLint const at = glGetUniformLocation(CurrentProgram(), name);
        EXPECT_GE(at, 0) << name;
        if (at >= 0)
            glGetUniformfv(CurrentProgram(), at, values.data());
        values.resize(count);
        return values;
    }

    // Counts log lines that end in the given text. The added newline keeps a name from matching a
    // longer one: "SetFloat2 Texture0.vScale" does not count "SetFloat2 Texture0.vScaleTEXi".
    static int Occurrences(std::string const& log, std::string const& line)
    {
        int n = 0;
        for (std::size_t at = log.find(line + "\n"); at != std::string::npos; at = log.find(line + "\n", at + 1))
            ++n;
        return n;
    }
};

std::vector<float> Pair(float x, float y) { return {x, y}; }

}  // namespace

TEST_F(GLShaderProgramTest, BindSetsTheRenderTargetUniforms)
{
    GLShaderProgram program(true);
    MakeProbe(program);
    // A size of zero is raised to 1. With one pixel R / (R - 1) has no value, so the scale becomes
    // 0 and the shift 0.5, the centre of the range.
    ASSERT_TRUE(program.Bind(0, 0));
    EXPECT_EQ(program.GetWidth(), 1);
    EXPECT_EQ(Uniform("vRTSize", 2), Pair(1, 1));
    EXPECT_EQ(Uniform("vRT2NORM_Scale", 2), Pair(0, 0));
    EXPECT_EQ(Uniform("vRT2NORM_Shift", 2), Pair(0.5f, 0.5f));

    // The scale is R / (R - 1) and the shift -0.5 / (R - 1): 5 gives 5/4 and -0.5/4, 3 gives 3/2
    // and -0.5/2. The divisors are powers of two, so the floats can be compared exactly.
    ASSERT_TRUE(program.Bind(5, 3));
    EXPECT_EQ(Uniform("vRTSize", 2), Pair(5, 3));
    EXPECT_EQ(Uniform("vRT2NORM_Scale", 2), Pair(1.25f, 1.5f));
    EXPECT_EQ(Uniform("vRT2NORM_Shift", 2), Pair(-0.125f, -0.25f));

    // A program bound through the helper after the default target sees 1 x 1.
    ASSERT_TRUE(m_helper.SetRenderTarget(nullptr, false, false, false));
    ASSERT_TRUE(m_helper.BindShader(program));
    EXPECT_EQ(m_helper.GetCurrentProgram(), &program);
    EXPECT_EQ(Uniform("vRTSize", 2), Pair(1, 1));
}

namespace {

// One image inside a padded texture, drawn to a target of its own size. The cases cover axes of a
// single texel or pixel, where a plain formula would divide by zero.
struct TexInfCase {
    char const* name;
    int width, height;            // image
    int padX, padY, offX, offY;   // texture padding
    int rtWidth, rtHeight;
    // Fractions of the image, not of the padded texture: 0.25 to 0.75 of 8 texels is the region
    // from texel 2 to texel 6.
    GPUStuff::TextureRect rect;
};

// The coordinate uniforms from their definitions, in double precision.
std::vector<double> ExpectedAxis(double S, double P, double T, double R, double r0, double r1)
{
    // S is the image size, P its offset in the texture, T the texture size, R the target size and
    // r0 to r1 the region. L is the distance between the first and last texel centres, O the first
    // centre in texture texels. For S = 8, P = 1 and 0.25 to 0.75, L is 3 and O is 3.5.
    double const L = S * (r1 - r0) - 1, O = S * r0 + P + 0.5;
    // These two flags guard the divisions by L and by R - 1. The sizes are whole numbers, so 1.5
    // separates one from two or more. A region one texel wide has L = 0 and takes the constant
    // values instead.
    bool const steps = T > 1.5 && L != 0;
    bool const rt = R > 1.5;
    double const texi2normScale = steps ? 1 / L : 0, texi2normShift = steps ? 0 : 0.5;
    return {L / T,
            O / T,
            L / T * texi2normScale,
            O / T + L / T * texi2normShift,
            rt ? R / (R - 1) * L / (L + 1) : 0,
            rt ? 0.5 / (L + 1) * (1 - L / (R - 1)) : 0.5,
            rt ? R / (R - 1) * L : 0,
            rt ? -0.5 * L / (R - 1) : 0,
            steps ? (L + 1) / L : 0,
            steps ? -0.5 / L : 0.5,
            L + 1,
            -0.5,
            texi2normScale,
            texi2normShift,
            L,
            L != 0 ? 1 / L : 0,
            O / T,
            L / T};
}

// Same order as the values ExpectedAxis returns, since the test pairs the two by index. A member
// added here needs its value at the same place there.
char const* const kMembers[] = {"vScale",          "vShift",          "vScaleTEXi",      "vShiftTEXi",
                                "vRT2TEX_Scale",   "vRT2TEX_Shift",   "vRT2TEXi_Scale",  "vRT2TEXi_Shift",
                                "vTEX2NORM_Scale", "vTEX2NORM_Shift", "vTEX2TEXi_Scale", "vTEX2TEXi_Shift",
                                "vTEXi2NORM_Scale", "vTEXi2NORM_Shift", "vNORM2TEXi_Scale", "texelSize",
                                "roiLeftTop",      "roiWH"};

}  // namespace

TEST_F(GLShaderProgramTest, TextureUnitUniformsFollowTheirDefinitionsAndStayFinite)
{
    TexInfCase const cases[] = {
        {"100 wide in 128", 100, 3, 28, 5, 0, 2, 100, 3, {0, 0, 1, 1}},
        {"one texel in a padded texture", 1, 1, 3, 3, 1, 1, 1, 1, {0, 0, 1, 1}},
        {"one column in a padded texture", 1, 6, 4, 2, 2, 0, 1, 6, {0, 0, 1, 1}},
        {"half of the region", 8, 2, 2, 2, 1, 1, 8, 2, {0.25f, 0, 0.75f, 1}},
    };
    GLShaderProgram program(true);
    MakeProbe(program);
    for (TexInfCase const& c : cases) {
        SCOPED_TRACE(c.name);
        // The padding applies to textures made afterwards, so it is set before Texture is called.
        Depot().SetTexturePadding(c.padX, c.padY, c.offX, c.offY);
        TextureParams& texture = Texture(c.width, c.height, PixelFormatBGRA8);
        // Each case needs its own Bind: a unit is set only once per bind, so without it the
        // uniforms of the case before would be read back.
        ASSERT_TRUE(program.Bind(c.rtWidth, c.rtHeight));
        // The return value is false even when the uniforms were set, so it cannot serve as a
        // success check. The values read back below decide.
        EXPECT_FALSE(program.SetTexInf(0, texture, c.rect)) << "always answers false";
        // The formulas treat each axis alone, so one function serves both: x takes the widths and
        // the left and right edges, y the heights and the top and bottom edges.
        std::vector<double> const x =
            ExpectedAxis(c.width, c.offX, texture.nTextureWidth, c.rtWidth, c.rect.x0, c.rect.x1);
        std::vector<double> const y =
            ExpectedAxis(c.height, c.offY, texture.nTextureHeight, c.rtHeight, c.rect.y0, c.rect.y1);
        for (std::size_t m = 0; m < std::size(kMembers); ++m) {
            std::vector<float> const v = Uniform((std::string("Texture0.") + kMembers[m]).c_str(), 2);
            EXPECT_TRUE(std::isfinite(v[0]) && std::isfinite(v[1])) << kMembers[m];
            // The tolerance is about absolute near zero and relative for large values: 1e-6 for 0,
            // 1e-4 for 99.
            EXPECT_NEAR(v[0], x[m], 1e-6 * (1 + std::fabs(x[m]))) << kMembers[m] << ".x";
            EXPECT_NEAR(v[1], y[m], 1e-6 * (1 + std::fabs(y[m]))) << kMembers[m] << ".y";
        }
    }
    // The figures the definition gives for the first case.
    Depot().SetTexturePadding(28, 0, 0, 0);
    TextureParams& texture = Texture(100, 1, PixelFormatBGRA8);
    ASSERT_TRUE(program.Bind(100, 1));
    program.SetTexInf(0, texture, {0, 0, 1, 1});
    // The padded width is 128, a power of two, so both quotients are exact in float and need no
    // tolerance.
    EXPECT_EQ(Uniform("Texture0.vScale", 2)[0], 99.0f / 128);
    EXPECT_EQ(Uniform("Texture0.vShift", 2)[0], 0.5f / 128);
}

TEST_F(GLShaderProgramTest, UnitsAreBoundOncePerBindAndOnlyBelowEight)
{
    GLShaderProgram program(true);
    MakeProbe(program);
    TextureParams& texture = Texture(4, 4, PixelFormatBGRA8);
    Depot().EnableCallLog(1);
    ASSERT_TRUE(program.Bind(4, 4));
    program.SetTexInf(0, texture, {0, 0, 1, 1});
    // A second call for the same unit within one bind is ignored even though the region differs,
    // so both counts below stay at 1.
    program.SetTexInf(0, texture, {0, 0, 0.5f, 1});
    EXPECT_EQ(Occurrences(Depot().CallLog(), "SetFloat2 Texture0.vScale"), 1);
    EXPECT_EQ(Occurrences(Depot().CallLog(), "SetTexture Texture0_texture"), 1);
    ASSERT_TRUE(program.Bind(4, 4));
    program.SetTexInf(0, texture, {0, 0, 1, 1});
    // The log was not cleared in between, so 2 is one call for each of the two binds.
    EXPECT_EQ(Occurrences(Depot().CallLog(), "SetFloat2 Texture0.vScale"), 2) << "set again after the next bind";

    Depot().ClearCallLog();
    // The valid units are 0 to 7. The log was cleared just before, so an empty log shows that the
    // refused unit caused no host call at all.
    EXPECT_FALSE(program.SetTexInf(8, texture, {0, 0, 1, 1}));
    EXPECT_EQ(Depot().CallLog(), "") << "unit 8 is never set";

    // The same shaders, but built with checking off. SetTexInf then leaves the structure's
    // uniforms alone, so the host never sees a call for vScale.
    GLShaderProgram unchecked(false);
    ASSERT_TRUE(m_helper.CreateShader(CommonShaders::ssVertexDefault, Record(kProbeFragment), unchecked));
    ASSERT_TRUE(unchecked.Bind(4, 4));
    Depot().ClearCallLog();
    unchecked.SetTexInf(0, texture, {0, 0, 1, 1});
    EXPECT_EQ(Occurrences(Depot().CallLog(), "SetFloat2 Texture0.vScale"), 0) << "only checking programs";
}

TEST_F(GLShaderProgramTest, UnlistedUniformsFailWithoutCallingTheHost)
{
    GLShaderProgram program(true);
    MakeProbe(program);
    ASSERT_TRUE(program.Bind(2, 2));
    std::vector<std::string> const& names = program.GetUniformNames();
    // Unused is declared but never read, so the GLSL compiler drops it from the active uniforms
    // and it does not reach the list. FindUniform answers ~0u for a name that is not listed.
    EXPECT_EQ(std::count(names.begin(), names.end(), "Unused"), 0);
    EXPECT_NE(program.FindUniform("Gain"), ~0u);
    EXPECT_EQ(program.FindUniform("Unused"), ~0u);
    EXPECT_FALSE(program.CheckUniform(nullptr));

    // The log starts after Bind and tells a refusal by the program from one by the host: both
    // return false, but only a call that reached the host leaves the name in the log.
    Depot().EnableCallLog(1);
    EXPECT_FALSE(program.SetFloat1("Unused", 1)) << "the compiler removed it";
    EXPECT_FALSE(program.SetFloat1("Missing", 1));
    EXPECT_FALSE(program.SetFloat1(nullptr, 1));
    std::string const log = Depot().CallLog();
    EXPECT_EQ(log.find("Unused"), std::string::npos) << log;
    EXPECT_EQ(log.find("Missing"), std::string::npos) << log;

    EXPECT_TRUE(program.SetFloat1("Gain", 2));
    // The name check looks only at the name. Gain is a float, so the integer setter passes the
    // list and fails in the host.
    EXPECT_FALSE(program.SetInt1("Gain", 2)) << "listed, but the host refuses the type";

    GLShaderProgram unchecked(false);
    ASSERT_TRUE(m_helper.CreateShader(CommonShaders::ssVertexDefault, Record(kProbeFragment), unchecked));
    ASSERT_TRUE(unchecked.Bind(2, 2));
    Depot().ClearCallLog();
    EXPECT_FALSE(unchecked.SetFloat1("Unused", 1));
    EXPECT_NE(Depot().CallLog().find("SetFloat1 Unused"), std::string::npos) << "without checking the host decides";
}

TEST_F(GLShaderProgramTest, MatricesArePassedAsGivenOrTransposed)
{
    GLShaderProgram program(true);
    MakeProbe(program);
    ASSERT_TRUE(program.Bind(1, 1));
    // Every element gets a different value, so one that lands in the wrong place shows up in the
    // comparison.
    float m3[9], m4[16];
    for (int i = 0; i < 16; ++i)
        m4[i] = static_cast<float>(i + 1);
    for (int i = 0; i < 9; ++i)
        m3[i] = static_cast<float>(i + 1);

    ASSERT_TRUE(program.SetMatf3("M3", false, m3));
    EXPECT_EQ(Uniform("M3", 9), std::vector<float>(m3, m3 + 9));
    ASSERT_TRUE(program.SetMatf3("M3", true, m3));
    // Transposing makes element i*3+j take source j*3+i, so the first three values are sources 0,
    // 3 and 6, which hold 1, 4 and 7.
    EXPECT_EQ(Uniform("M3", 9), (std::vector<float>{1, 4, 7, 2, 5, 8, 3, 6, 9}));
    ASSERT_TRUE(program.SetMatf4("M4", true, m4));
    std::vector<float> const t = Uniform("M4", 16);
    EXPECT_EQ(t[1], 5);   // element 0*4+1 takes source 1*4+0
    EXPECT_EQ(t[4], 2);
    EXPECT_EQ(t[15], 16);
    EXPECT_FALSE(program.SetMatf4("M4", false, nullptr));
}

TEST_F(GLShaderProgramTest, ARecordThatDoesNotBuildLeavesTheProgramEmpty)
{
    GLShaderProgram program(true);
    // The program starts out built, so the check after the failed call proves that the old
    // contents are dropped and not kept as a fallback.
    MakeProbe(program);
    ASSERT_FALSE(program.IsEmpty());

    GPUHelper::ShaderStruct corrupted = Record(kProbeFragment);
    // Flipping one bit of the stored hash is enough: the record no longer matches its contents and
    // is refused with a message in the shader log.
    corrupted.nHash ^= 1;
    EXPECT_FALSE(m_helper.CreateShader(CommonShaders::ssVertexDefault, corrupted, program));
    EXPECT_NE(m_host.LastShaderLog().find("hash mismatch"), std::string::npos) << m_host.LastShaderLog();
    EXPECT_TRUE(program.IsEmpty()) << "the earlier program is freed as well";
    EXPECT_FALSE(program.Bind(2, 2));
    EXPECT_FALSE(program.SetFloat1("Gain", 1));

    // Here the record is good and the host's shader creation fails instead. The outcome for the
    // program must be the same.
    Depot().FailNextCreateShader(1);
    EXPECT_FALSE(m_helper.CreateShader(CommonShaders::ssVertexDefault, Record(kProbeFragment), program));
    EXPECT_TRUE(program.IsEmpty());
    // The fixture checks that the refused programs went back to the host.
}

namespace {

struct CopyCase {
    PixelFormat src;
    PixelFormat dst;
    bool srcFlipped;
    bool dstFlipped;
};

bool IsFloat(PixelFormat f) { return f == PixelFormatBGRA32F || f == PixelFormatARGB32F; }

}  // namespace

TEST_F(GLShaderProgramTest, CopyWithConvertConvertsIntoTheTargetsOrderAndFlips)
{
    // Padding and offsets make the texture larger than the image, so a copy that ignored where the
    // image lies would read or write the wrong texels.
    Depot().SetTexturePadding(3, 1, 2, 1);
    int const w = 3, h = 2;
    // Memory values of the source, per pixel four distinct values.
    std::vector<unsigned char> bytes(w * h * 4);
    // The 24 values run from 10 to 217, all different and within a byte, so any swapped channel,
    // pixel or row changes the result.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(10 + i * 9);
    std::vector<float> floats(bytes.begin(), bytes.end());
    for (float& f : floats)
        f /= 255.0f;

    CopyCase const cases[] = {
        {PixelFormatBGRA8, PixelFormatARGB8, false, false},     {PixelFormatARGB8, PixelFormatBGRA8, false, false},
        {PixelFormatARGB8, PixelFormatARGB8, false, false},     {PixelFormatBGRA8, PixelFormatBGRA8, false, false},
        {PixelFormatBGRA32F, PixelFormatARGB32F, false, false}, {PixelFormatARGB32F, PixelFormatBGRA32F, false, false},
        {PixelFormatBGRA8, PixelFormatBGRA32F, false, false},   {PixelFormatBGRA32F, PixelFormatARGB8, false, false},
        {PixelFormatBGRA8, PixelFormatBGRA8, true, false},      {PixelFormatARGB32F, PixelFormatARGB32F, true, true},
    };
    for (CopyCase const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.src << " -> " << c.dst << " flipped " << c.srcFlipped << "/"
                                          << c.dstFlipped);
        // The data pointer must match the format's element type. Both arrays hold the same
        // picture, the floats being the bytes divided by 255.
        TextureParams& src = Texture(w, h, c.src, IsFloat(c.src) ? static_cast<void const*>(floats.data())
                                                                   : static_cast<void const*>(bytes.data()));
        TextureParams& dst = Texture(w, h, c.dst);
        src.bFlipped = c.srcFlipped;
        dst.bFlipped = c.dstFlipped;
        ASSERT_TRUE(m_helper.CopyWithConvert(&src, &dst));
        // The helper's own record and GL's state are checked separately, since one could be reset
        // without the other.
        EXPECT_EQ(m_helper.GetCurrentProgram(), nullptr);
        GLint current = -1;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        EXPECT_EQ(current, 0) << "no program left current";

        // Only the target's order counts: into ARGB order the four values of
        // each pixel come out reversed (B, G, R, A <-> A, R, G, B).
        bool const swap = IsARGBOrder(c.dst);
        // Only a difference between the flags turns the image over; two flipped textures cancel
        // out.
        bool const flip = c.srcFlipped != c.dstFlipped;
        std::vector<float> expected(w * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < 4; ++k) {
                    // Index of the source value expected at this place. With flip and swap both
                    // on, x = 1, y = 0, k = 0 gives (1 * 3 + 1) * 4 + 3 = 19, which holds the byte
                    // 181.
                    int const from = ((flip ? h - 1 - y : y) * w + x) * 4 + (swap ? 3 - k : k);
                    expected[(y * w + x) * 4 + k] = IsFloat(c.dst) ? floats[from] : bytes[from];
                }
        // Float targets may be off by rounding. Byte targets must match exactly, as a value
        // divided by 255 and stored again in 8 bits returns to the same byte.
        if (IsFloat(c.dst))
            EXPECT_TRUE(ImagesNear(ReadFloats(dst), expected, w, 1e-6));
        else
            EXPECT_TRUE(ImagesNear(gltest::ToFloats(ReadBytes(dst)), expected, w, 0.0));
    }
}

TEST_F(GLShaderProgramTest, CopyWithConvertRefusesToDrawIntoTheWrongTarget)
{
    // Opaque red in B, G, R, A order. It differs from the zeros that previous is cleared to, so a
    // stray draw would be visible there.
    unsigned char const red[4] = {0, 0, 255, 255};
    TextureParams& src = Texture(1, 1, PixelFormatBGRA8, red);
    TextureParams& dst = Texture(1, 1, PixelFormatBGRA8);
    TextureParams& previous = Texture(1, 1, PixelFormatBGRA8);
    ASSERT_TRUE(m_helper.SetRenderTarget(&previous, false, false, false));
    m_helper.ClearCurrentRT(0, 0, 0, 0);

    // The copy has to bind dst itself. When that fails, previous is still bound, and drawing
    // anyway would overwrite it.
    Depot().FailNextSetRenderTarget(1);
    EXPECT_FALSE(m_helper.CopyWithConvert(&src, &dst));
    EXPECT_EQ(ReadBytes(previous), std::vector<unsigned char>(4, 0)) << "nothing drawn into the bound target";

    // The remaining refusals: no shader program from the host, then a null source and a null
    // target.
    Depot().FailNextCreateShader(1);
    EXPECT_FALSE(m_helper.CopyWithConvert(&src, &dst));
    EXPECT_FALSE(m_helper.CopyWithConvert(nullptr, &dst));
    EXPECT_FALSE(m_helper.CopyWithConvert(&src, nullptr));
    m_helper.SetRenderTarget(nullptr, false, false, false);
}
