// The GL manager stand-in on Mesa: uploads and read-backs, shader records,
// uniforms, contexts across threads and the test controls. Every later GPU
// test stands on these.
#include "Common/OpenGLHelpers/ShaderRecord.h"
#include "Common/OpenGLHelpers/tests/support/GLTestHost.h"
#include "Platform/gl/CGL.h"

// Has to stand before the GL headers: glext.h declares the prototypes of calls such as
// glGetUniformiv and glIsFramebuffer only under this macro.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using gltest::Depot;
using gltest::GLTestHost;

namespace {

// Runs a test between two snapshots of the depot's live object counts and fails it when they
// differ, so a test has to free the textures, programs, buffers and queries it makes. Contexts and
// managers are not compared.
class GLDepotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The controls act on the loaded bundle, not on the fixture, so a failure count or padding
        // set earlier would otherwise reach into this test. The reset leaves the counts alone.
        Depot().ResetControls();
        // Kept as a baseline rather than expecting zero, so objects already alive before the test
        // do not count against it.
        m_before = Depot().Counts();
        // The manager and context are fetched only after Begin succeeds. If it fails, gtest skips
        // the test body but still runs TearDown, which touches neither pointer.
        ASSERT_TRUE(m_host.Begin());
        m_manager = m_host.Manager();
        m_context = m_host.Context();
    }
    void TearDown() override
    {
        Depot().ResetControls();
        // m_host is a member and outlives TearDown, so objects it made and still holds at this
        // point are counted too.
        GLDepotCounts const after = Depot().Counts();
        EXPECT_EQ(after.nTextures, m_before.nTextures) << "textures leaked";
        EXPECT_EQ(after.nShaders, m_before.nShaders) << "programs leaked";
        EXPECT_EQ(after.nBuffers, m_before.nBuffers) << "buffers leaked";
        EXPECT_EQ(after.nQueries, m_before.nQueries) << "queries leaked";
        EXPECT_EQ(after.nFramebuffers, m_before.nFramebuffers) << "framebuffers leaked";
    }

    // Wraps plain GLSL text in a record that passes the manager's checks: stored and text lengths
    // are equal, and the hash is taken from the same bytes. The third stage is left out with null
    // and zeros. A failed build may still return an object, so callers test IsValid and free the
    // result either way.
    IGLShader* Build(std::string const& vertex, std::string const& fragment, std::string* log = nullptr)
    {
        // Zero-filled, so the log reads as an empty string when the manager writes nothing.
        char errors[1024] = {};
        int const vs = static_cast<int>(vertex.size()), fs = static_cast<int>(fragment.size());
        IGLShader* shader = m_manager->CreateShader(
            m_context, vertex.data(), fragment.data(), nullptr, vs, fs, 0, vs, fs, 0,
            ShaderRecordHash(vertex.data(), vertex.size()), ShaderRecordHash(fragment.data(), fragment.size()), 0,
            errors, 1023);
        if (log)
            *log = errors;
        return shader;
    }

    GLTestHost m_host;
    // Both pointers come from m_host in SetUp. A later End and Begin on the host does not refresh
    // them.
    IResourceManagerGL* m_manager = nullptr;
    IGLContext* m_context = nullptr;
    GLDepotCounts m_before{};
};

// GLSL 1.20, so it can take the fixed-function matrices, vertices and texture coordinates that the
// tests set with glLoadIdentity, glVertex2f and glTexCoord2f.
std::string const kVertex = "#version 120\n"
                            "varying vec2 uv;\n"
                            "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;"
                            " uv = gl_MultiTexCoord0.xy; }\n";

// Bytes of a test image: distinct values per byte, wrapping.
std::vector<unsigned char> Pattern(std::size_t size, unsigned seed)
{
    std::vector<unsigned char> bytes(size);
    // 7 and 251 share no factor, so values repeat only after 251 bytes. The largest byte image
    // here is 32 * 3 = 96 bytes, all distinct. With seed 3 the value 0xEE first comes at index
    // 177, so it cannot be mistaken for the filler of the read-back buffer.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>((i * 7 + seed) % 251);
    return bytes;
}

std::vector<float> FloatPattern(std::size_t count)
{
    std::vector<float> values(count);
    // Starts at -3.0, crosses zero between index 8 (-0.04) and 9 (0.33), and passes 1 at index 11
    // (1.07).
    for (std::size_t i = 0; i < count; ++i)
        values[i] = static_cast<float>(i) * 0.37f - 3.0f;  // negative and above 1 survive in RGBA32F
    return values;
}

// One memory layout, used for the upload and again for the read-back, so that both buffers can be
// compared row by row at the same offsets.
struct RoundTripCase {
    PixelFormat format;
    int extraPitch;  // bytes added to each row
    bool negative;   // row 0 at the highest address
    bool flipped;
    int pad;         // texture padding (and offset pad / 2)
};

}  // namespace

TEST_F(GLDepotTest, UploadAndReadBackKeepEveryByteForEveryLayout)
{
    // Unequal sides make a mix-up of width and height show.
    int const w = 5, h = 3;
    std::vector<RoundTripCase> cases;
    for (PixelFormat f : {PixelFormatBGRA8, PixelFormatARGB8, PixelFormatBGRA32F, PixelFormatARGB32F})
        for (int extra : {0, 12})
            for (bool negative : {false, true})
                for (bool flipped : {false, true})
                    cases.push_back({f, extra, negative, flipped, 0});
    // The 32 combinations above have no texture padding; these two add it. Pad 6 gives an 11 x 9
    // texture with the 5 x 3 image at (3, 3), pad 4 a 9 x 7 one with the image at (2, 2).
    cases.push_back({PixelFormatBGRA8, 4, false, false, 6});
    cases.push_back({PixelFormatARGB32F, 0, true, true, 4});

    for (RoundTripCase const& c : cases) {
        SCOPED_TRACE(::testing::Message() << "format " << c.format << " extra " << c.extraPitch << " negative "
                                          << c.negative << " flipped " << c.flipped << " pad " << c.pad);
        // The padding holds for later textures until it is changed, so it is set for each case,
        // zero included. TearDown's reset clears the last one.
        Depot().SetTexturePadding(c.pad, c.pad, c.pad / 2, c.pad / 2);
        int const bpp = gltest::BytesPerPixel(c.format);
        // For example 5 * 4 + 12 = 32 bytes for an 8-bit format and 5 * 16 + 12 = 92 for a float
        // one.
        int const row = w * bpp + c.extraPitch;
        std::vector<unsigned char> source;
        if (bpp == 4) {
            source = Pattern(static_cast<std::size_t>(row) * h, 3);
        } else {
            // Real floats rather than arbitrary bytes, which could form NaNs whose bits need not
            // survive a trip through GL. The row padding is filled as well: 92 * 3 / 4 = 69
            // values. This needs a row length divisible by 4.
            std::vector<float> values = FloatPattern(static_cast<std::size_t>(row) * h / 4);
            source.resize(values.size() * 4);
            std::memcpy(source.data(), values.data(), source.size());
        }
        // With a negative pitch the pointer still names row 0, which then lies last in memory. For
        // 32-byte rows it is offset 64 with pitch -32, so rows 1 and 2 are found at 32 and 0.
        unsigned char* first = c.negative ? source.data() + static_cast<std::size_t>(row) * (h - 1) : source.data();
        int const pitch = c.negative ? -row : row;

        TextureParams texture = m_manager->CreateTexture(m_context, nullptr, w, h, c.format, first, pitch, c.flipped,
                                                         nullptr);
        ASSERT_NE(texture.pTexture, nullptr);
        EXPECT_EQ(texture.pfFormat, c.format);
        EXPECT_EQ(texture.nImageWidth, w);
        EXPECT_EQ(texture.nImageHeight, h);
        EXPECT_EQ(texture.nTextureWidth, w + c.pad);
        EXPECT_EQ(texture.nTextureHeight, h + c.pad);
        EXPECT_EQ(texture.nImageX, c.pad / 2);
        EXPECT_EQ(texture.nImageY, c.pad / 2);
        // The record carries the flip along to DumpTexture, and the rows are expected back in the
        // caller's order whether or not the texture is flipped.
        EXPECT_EQ(texture.bFlipped, c.flipped);

        std::vector<unsigned char> back(source.size(), 0xEE);
        unsigned char* out = c.negative ? back.data() + static_cast<std::size_t>(row) * (h - 1) : back.data();
        ASSERT_TRUE(m_manager->DumpTexture(m_context, texture, w, h, pitch, out));
        for (int y = 0; y < h; ++y) {
            // Only the w * bpp image bytes of a row are compared. The offset is computed in signed
            // arithmetic because the pitch may be negative.
            EXPECT_EQ(0, std::memcmp(first + static_cast<std::ptrdiff_t>(y) * pitch,
                                     out + static_cast<std::ptrdiff_t>(y) * pitch, static_cast<std::size_t>(w) * bpp))
                << "row " << y;
            // Row padding is left as it was.
            for (int k = w * bpp; k < row; ++k)
                EXPECT_EQ(out[static_cast<std::ptrdiff_t>(y) * pitch + k], 0xEE);
        }
        // FreeTexture takes the caller's record by reference and clears its texture pointer.
        m_manager->FreeTexture(texture);
        EXPECT_EQ(texture.pTexture, nullptr);
    }
}

TEST_F(GLDepotTest, BadTextureRequestsFailCleanly)
{
    // 64 bytes cover the largest image described below, 4 x 2 x 4 = 32 bytes, and the read-back of
    // 2 rows of 12.
    std::vector<unsigned char> data(64, 1);
    // Pitch 0 stands for tightly packed rows, as the valid request further down shows, so it is
    // not what makes the first four cases fail. In the last one a row needs 4 * 4 = 16 bytes and
    // gets 8.
    struct Case {
        char const* name;
        int width, height;
        PixelFormat format;
        int pitch;
    } const cases[] = {
        {"zero width", 0, 2, PixelFormatBGRA8, 0},
        {"negative height", 2, -1, PixelFormatBGRA8, 0},
        {"one 8-bit channel", 2, 2, PixelFormatGray8, 0},
        {"one float channel", 2, 2, PixelFormatGray32F, 0},
        {"pitch shorter than a row", 4, 2, PixelFormatBGRA8, 8},
    };
    for (Case const& c : cases) {
        // Starts as true, so the check below proves that the manager wrote false.
        bool created = true;
        TextureParams t =
            m_manager->CreateTexture(m_context, nullptr, c.width, c.height, c.format, data.data(), c.pitch, false,
                                     &created);
        EXPECT_EQ(t.pTexture, nullptr) << c.name;
        EXPECT_FALSE(created) << c.name;
    }

    TextureParams t = m_manager->CreateTexture(m_context, nullptr, 2, 2, PixelFormatBGRA8, data.data(), 0, false,
                                               nullptr);
    ASSERT_NE(t.pTexture, nullptr);
    // Each refusal has a single cause: here the null output, next a width of 3 with a pitch that
    // would be long enough for it, then a pitch of 4 where two texels need 8.
    EXPECT_FALSE(m_manager->DumpTexture(m_context, t, 2, 2, 8, nullptr));
    EXPECT_FALSE(m_manager->DumpTexture(m_context, t, 3, 2, 12, data.data())) << "wider than the image";
    EXPECT_FALSE(m_manager->DumpTexture(m_context, t, 2, 2, 4, data.data())) << "pitch shorter than a row";
    EXPECT_FALSE(m_manager->SetRenderTarget(m_context, &t, 4, false, false)) << "no multisampled targets";
    m_manager->FreeTexture(t);
    TextureParams empty;
    m_manager->FreeTexture(empty);  // harmless
}

TEST_F(GLDepotTest, ATextureBeyondTheGLLimitFailsNamingTheLimit)
{
    GLint limit = 0;
    // Needs the context that Begin made current. Without one the value would stay 0 and the next
    // line would stop the test.
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    ASSERT_GT(limit, 0);
    std::string const expected = "the GL makes textures of at most " + std::to_string(limit) + " x " +
                                 std::to_string(limit) + " texels\n";
    // One side is a single texel over the limit and the other is 1, so the size limit is what
    // refuses the texture, not the memory it would take.
    for (auto const& [width, height] : {std::pair<int, int>{limit + 1, 1}, {1, limit + 1}}) {
        // gtest allows one stderr capture at a time, so nothing between this and GetCapturedStderr
        // may leave the test early. That rules out ASSERT checks in between.
        testing::internal::CaptureStderr();
        bool created = true;
        TextureParams t = m_manager->CreateTexture(m_context, nullptr, width, height, PixelFormatBGRA8, nullptr, 0,
                                                   false, &created);
        std::string const err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(t.pTexture, nullptr) << width << " x " << height;
        EXPECT_FALSE(created);
        // Compares the whole captured text, so any additional line on stderr fails the test too.
        EXPECT_EQ(err, "[GLDepot] cannot make a " + std::to_string(width) + " x " + std::to_string(height) +
                           " texture: " + expected);
    }
    testing::internal::CaptureStderr();
    TextureParams t = m_manager->CreateTexture(m_context, nullptr, limit, 1, PixelFormatBGRA8, nullptr, 0, false,
                                               nullptr);
    // EXPECT rather than ASSERT, because the capture is still open and has to be ended by the next
    // line.
    EXPECT_NE(t.pTexture, nullptr) << "the limit itself is allowed";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    m_manager->FreeTexture(t);
}

TEST_F(GLDepotTest, ShaderRecordsAreCheckedAndLogged)
{
    std::string const fragment = "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n";
    std::string log;

    IGLShader* good = Build(kVertex, fragment, &log);
    ASSERT_NE(good, nullptr);
    EXPECT_TRUE(good->IsValid()) << log;
    m_manager->FreeShader(good);

    // A record whose bytes do not match its hash.
    std::string corrupted = fragment;
    // Byte 20 is the 'i' of "main", which becomes 'h'. The length stays the same, so the record
    // differs from its hash in content alone.
    corrupted[20] ^= 1;
    char errors[256] = {};
    // The hash passed is that of the intact fragment text. The failed build still returns an
    // object, which reports itself invalid, carries no null pointer and has to be freed.
    IGLShader* bad = m_manager->CreateShader(
        m_context, kVertex.data(), corrupted.data(), nullptr, static_cast<int>(kVertex.size()),
        static_cast<int>(corrupted.size()), 0, static_cast<int>(kVertex.size()), static_cast<int>(corrupted.size()),
        0, ShaderRecordHash(kVertex.data(), kVertex.size()), ShaderRecordHash(fragment.data(), fragment.size()), 0,
        errors, 255);
    ASSERT_NE(bad, nullptr);
    EXPECT_FALSE(bad->IsValid());
    EXPECT_NE(std::string(errors).find("hash mismatch"), std::string::npos) << errors;
    m_manager->FreeShader(bad);

    // GLSL that does not compile: the compiler's log, cut to the room given.
    IGLShader* broken = Build(kVertex, "#version 120\nvoid main() { gl_FragColor = nonsense; }\n", &log);
    EXPECT_FALSE(broken->IsValid());
    // rfind with position 0 can match only at the start, so this asks whether the log begins with
    // the stage's name.
    EXPECT_EQ(log.rfind("fragment shader", 0), 0u) << log;
    m_manager->FreeShader(broken);

    char small[8];
    // Leaves no terminator in the buffer, so the length measured below depends on the one the
    // manager writes.
    std::memset(small, 'x', sizeof(small));
    std::string const junk = "junk";
    // Four stored bytes with text length 0 and hash 0 do not make a usable record. The log is
    // longer than the room of 8, so 7 characters and the terminator fill the buffer exactly.
    IGLShader* cut = m_manager->CreateShader(m_context, junk.data(), junk.data(), nullptr, 4, 4, 0, 0, 0, 0, 0, 0, 0,
                                             small, 8);
    EXPECT_FALSE(cut->IsValid());
    EXPECT_EQ(std::strlen(small), 7u) << "at most room - 1 characters and a terminator";
    m_manager->FreeShader(cut);

    // Filled again because the call before left its log here; an 'x' afterwards then means nothing
    // was written.
    std::memset(small, 'x', sizeof(small));
    IGLShader* quiet = m_manager->CreateShader(m_context, junk.data(), junk.data(), nullptr, 4, 4, 0, 0, 0, 0, 0, 0,
                                               0, small, -1);
    EXPECT_FALSE(quiet->IsValid());
    EXPECT_EQ(small[0], 'x') << "room -1 asks for no log";
    m_manager->FreeShader(quiet);
}

TEST_F(GLDepotTest, UniformsAreListedAndTypeChecked)
{
    // The shader reads Texture0.vScale but neither Texture0.vShift nor Unused. The test expects
    // vShift to stay listed with its struct and the plain uniform to vanish.
    std::string const fragment = "#version 120\n"
                                 "struct Info { vec2 vScale; vec2 vShift; };\n"
                                 "uniform Info Texture0;\n"
                                 "uniform sampler2D First;\n"
                                 "uniform sampler2D Second;\n"
                                 "uniform int Mode;\n"
                                 "uniform float Gain;\n"
                                 "uniform vec2 Unused;\n"
                                 "varying vec2 uv;\n"
                                 "void main() {\n"
                                 "  vec4 a = texture2D(First, uv * Texture0.vScale);\n"
                                 "  vec4 b = texture2D(Second, uv);\n"
                                 "  gl_FragColor = (Mode == 1 ? a : b) * Gain;\n"
                                 "}\n";
    std::string log;
    IGLShader* shader = Build(kVertex, fragment, &log);
    ASSERT_TRUE(shader->IsValid()) << log;

    // A null buffer asks for the number of uniforms, which sizes the buffer for the second call.
    unsigned const count = shader->GetUniforms(nullptr, 0);
    std::vector<char> records(static_cast<std::size_t>(count) * kGLUniformRecordSize);
    ASSERT_EQ(shader->GetUniforms(records.data(), count), count);
    std::vector<std::string> names;
    // A record begins with the uniform's terminated name, so building a string from its start
    // yields the name and ignores the rest of the record.
    for (unsigned i = 0; i < count; ++i)
        names.emplace_back(records.data() + static_cast<std::size_t>(i) * kGLUniformRecordSize);
    for (char const* expected : {"Texture0.vScale", "Texture0.vShift", "First", "Second", "Mode", "Gain",
                                 "gl_ModelViewProjectionMatrix"})
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    EXPECT_EQ(std::find(names.begin(), names.end(), "Unused"), names.end()) << "the compiler drops unused uniforms";
    EXPECT_EQ(shader->GetUniforms(records.data(), 2), 2u) << "never more than the room given";

    // The setters are called before Use(), so they have to work without the test having made the
    // program current.
    EXPECT_TRUE(shader->SetInt1("Mode", 1));
    EXPECT_TRUE(shader->SetFloat1("Gain", 0.5f));
    EXPECT_TRUE(shader->SetFloat2("Texture0.vScale", 1, 1));
    EXPECT_FALSE(shader->SetFloat1("Mode", 1.0f)) << "float setter on an int";
    EXPECT_FALSE(shader->SetInt1("Gain", 1)) << "int setter on a float";
    EXPECT_FALSE(shader->SetFloat3("Texture0.vScale", 1, 1, 1)) << "vec3 setter on a vec2";
    // A uniform the compiler dropped is answered like a name that never existed.
    EXPECT_FALSE(shader->SetFloat2("Unused", 1, 1));
    EXPECT_FALSE(shader->SetFloat1("Missing", 1));
    EXPECT_FALSE(shader->SetFloat1(nullptr, 1));

    // Each sampler has its own texture unit.
    GLuint program = 0;
    // The program's GL name is read back from the current-program state, so the shader has to be
    // in use first.
    ASSERT_TRUE(shader->Use());
    glGetIntegerv(GL_CURRENT_PROGRAM, reinterpret_cast<GLint*>(&program));
    // Both start at the same value, so the comparison fails if the queries leave them untouched.
    GLint first = -1, second = -1;
    glGetUniformiv(program, glGetUniformLocation(program, "First"), &first);
    glGetUniformiv(program, glGetUniformLocation(program, "Second"), &second);
    EXPECT_NE(first, second);
    // GL puts off deleting a program that is still current, so it is taken out of use before
    // FreeShader.
    glUseProgram(0);
    m_manager->FreeShader(shader);
}

TEST_F(GLDepotTest, TwoSamplersReadTheirOwnTextures)
{
    std::string const fragment = "#version 120\n"
                                 "uniform sampler2D First;\n"
                                 "uniform sampler2D Second;\n"
                                 "varying vec2 uv;\n"
                                 "void main() { gl_FragColor = vec4(texture2D(First, uv).r,"
                                 " texture2D(Second, uv).r, 0.0, 1.0); }\n";
    IGLShader* shader = Build(kVertex, fragment);
    ASSERT_TRUE(shader->IsValid());
    // The two textures differ only in red, at byte 2. The shader puts First's red into red and
    // Second's into green, so swapped samplers would show as swapped numbers.
    unsigned char const red[4] = {0, 0, 200, 255};  // B, G, R, A
    unsigned char const other[4] = {0, 0, 60, 255};
    TextureParams a = m_host.MakeTexture(1, 1, PixelFormatBGRA8, red);
    TextureParams b = m_host.MakeTexture(1, 1, PixelFormatBGRA8, other);
    TextureParams target = m_host.MakeTexture(1, 1, PixelFormatBGRA8, nullptr);
    ASSERT_TRUE(m_host.SetRenderTarget(m_context, &target, 0, false, false));
    ASSERT_TRUE(shader->Use());
    ASSERT_TRUE(shader->SetTexture("First", a.pTexture));
    ASSERT_TRUE(shader->SetTexture("Second", b.pTexture));
    EXPECT_FALSE(shader->SetTexture("Missing", a.pTexture));
    // With both matrices at identity the vertices are clip coordinates, and the quad from -1 to 1
    // covers the whole target.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBegin(GL_TRIANGLE_STRIP);
    // glVertex2f takes the texture coordinate current at that moment, so each coordinate is set
    // before its vertex.
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glEnd();
    unsigned char out[4] = {};
    ASSERT_TRUE(m_host.Read(target, out));
    EXPECT_EQ(out[2], 200);  // red from First
    EXPECT_EQ(out[1], 60);   // green from Second
    glUseProgram(0);
    m_manager->FreeShader(shader);
    m_manager->FreeTexture(a);
    m_manager->FreeTexture(b);
    m_manager->FreeTexture(target);
}

TEST_F(GLDepotTest, ContextIsCurrentOnOneThreadAtATime)
{
    bool otherThread = true;
    // Joining at once makes the result visible here and keeps the two threads from running GL side
    // by side.
    std::thread([&] { otherThread = m_context->MakeCurrent(); }).join();
    EXPECT_FALSE(otherThread) << "current here, so not there";

    // Gives up the host's context first, so the one fetched next is the only one handed out.
    m_host.End();
    IGLContext* context = m_manager->GetSharedContext(nullptr);
    ASSERT_NE(context, nullptr);
    std::thread([&] {
        // Made current and released on the same thread, so the context is not left bound to a
        // thread that has ended.
        otherThread = context->MakeCurrent();
        m_manager->ReleaseContext(context);
    }).join();
    EXPECT_TRUE(otherThread) << "released here, so free for another thread";
    // This is a high-water mark that ResetControls does not lower, so it holds only while nothing
    // earlier has held two contexts at once.
    EXPECT_EQ(Depot().Counts().nMaxContextsInUse, 1);
    ASSERT_TRUE(m_host.Begin());
}

// Framebuffer objects are not shared: a target drawn into from two shared
// contexts has one in each, and freeing it deletes each in its own context,
// the other one's when that context is next made current.
TEST_F(GLDepotTest, FreeingATargetDeletesItsFramebufferInEveryContext)
{
    int const before = Depot().Counts().nFramebuffers;
    TextureParams target = m_host.MakeTexture(2, 2, PixelFormatBGRA8, nullptr);
    ASSERT_TRUE(m_manager->SetRenderTarget(m_context, &target, 0, false, false));
    GLint mainFramebuffer = 0;
    // Read while the target is still bound; this is the framebuffer's name in m_context, checked
    // at the end.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &mainFramebuffer);
    // A null target unbinds the framebuffer but does not delete it, as the count of two below
    // shows.
    ASSERT_TRUE(m_manager->SetRenderTarget(m_context, nullptr, 0, false, false));

    IGLContext* other = m_manager->GetSharedContext(CGLGetCurrentContext());
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other, m_context);
    ASSERT_TRUE(other->MakeCurrent());
    ASSERT_TRUE(m_manager->SetRenderTarget(other, &target, 0, false, false));
    ASSERT_TRUE(m_manager->SetRenderTarget(other, nullptr, 0, false, false));
    EXPECT_EQ(Depot().Counts().nFramebuffers, before + 2);

    // Here `other` is current, so its framebuffer can be deleted now, while the one in m_context
    // has to wait.
    m_manager->FreeTexture(target);
    EXPECT_EQ(Depot().Counts().nFramebuffers, before + 1) << "the current context's goes at once";
    m_manager->ReleaseContext(other);
    ASSERT_TRUE(m_context->MakeCurrent());
    EXPECT_EQ(Depot().Counts().nFramebuffers, before) << "the other context's goes when it is current";
    // Framebuffer names belong to a context, so this question makes sense only with m_context
    // current again.
    EXPECT_FALSE(glIsFramebuffer(static_cast<GLuint>(mainFramebuffer)));
}

TEST_F(GLDepotTest, ControlsInjectFailuresAndRefuseTheThirdVersion)
{
    // The count is used up by the first call, so the same request succeeds right after.
    Depot().FailNextCreateTexture(1);
    TextureParams t = m_host.MakeTexture(2, 2, PixelFormatBGRA8, nullptr);
    EXPECT_EQ(t.pTexture, nullptr);
    t = m_host.MakeTexture(2, 2, PixelFormatBGRA8, nullptr);
    EXPECT_NE(t.pTexture, nullptr) << "only the next one fails";

    Depot().FailNextSetRenderTarget(1);
    EXPECT_FALSE(m_host.SetRenderTarget(m_context, &t, 0, false, false));
    EXPECT_TRUE(m_host.SetRenderTarget(m_context, &t, 0, false, false));
    EXPECT_TRUE(m_host.SetRenderTarget(m_context, nullptr, 0, false, false));

    Depot().FailNextCreateShader(1);
    IGLShader* shader = Build(kVertex, "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n");
    EXPECT_FALSE(shader->IsValid());
    m_manager->FreeShader(shader);

    unsigned char planes[4][4] = {};
    EXPECT_TRUE(
        m_host.DumpTextureToPlanes(m_context, t, 2, 2, 2, planes[0], planes[1], planes[2], planes[3]));
    // The same split succeeded just before, so the refusal also takes effect on a manager already
    // in use.
    Depot().RefuseVersion3(1);
    EXPECT_FALSE(
        m_host.DumpTextureToPlanes(m_context, t, 2, 2, 2, planes[0], planes[1], planes[2], planes[3]));
    m_manager->FreeTexture(t);

    GLDepotCounts const counts = Depot().Counts();
    EXPECT_GE(counts.nManagersAlive, 1);
    // Checked as relations because managers made before this test are counted as well.
    EXPECT_GE(counts.nManagersCreated, counts.nManagersAlive);
    EXPECT_EQ(counts.nContextsInUse, 1);
}

TEST_F(GLDepotTest, PlanesSplitTheChannelsInMemoryOrder)
{
    unsigned char const pixels[2 * 4] = {1, 2, 3, 4, 5, 6, 7, 8};
    TextureParams t = m_host.MakeTexture(2, 1, PixelFormatBGRA8, pixels);
    // Rows of 3 bytes for 2 texels, matching the pitch of 3 passed below. Planes 0 to 2 receive 1
    // 5, 2 6 and 3 7.
    unsigned char planes[4][3];
    std::memset(planes, 0xEE, sizeof(planes));
    ASSERT_TRUE(m_host.DumpTextureToPlanes(m_context, t, 2, 1, 3, planes[0], planes[1], planes[2], nullptr));
    EXPECT_EQ(planes[0][0], 1);
    EXPECT_EQ(planes[0][1], 5);
    EXPECT_EQ(planes[2][1], 7);
    EXPECT_EQ(planes[3][0], 0xEE) << "a null plane is skipped";
    m_manager->FreeTexture(t);
}

TEST_F(GLDepotTest, BuffersAndQueriesAreMadeAndFreed)
{
    IGLBuffer* buffer = nullptr;
    ASSERT_TRUE(m_host.CreateBuffer(m_context, buffer, nullptr, 64, GL_DYNAMIC_DRAW, nullptr, nullptr));
    EXPECT_TRUE(buffer->Bind(GL_ARRAY_BUFFER));
    EXPECT_TRUE(m_context->BindBuffer(GL_ARRAY_BUFFER, 0));
    IGLBuffer* none = nullptr;
    // A buffer of size 0 is refused and does not enter the count checked below, which rises by
    // one.
    EXPECT_FALSE(m_host.CreateBuffer(m_context, none, nullptr, 0, GL_DYNAMIC_DRAW, nullptr, nullptr));
    IGLQueryObject* query = nullptr;
    ASSERT_TRUE(m_host.CreateQueryObject(m_context, query, nullptr, nullptr));
    EXPECT_EQ(Depot().Counts().nBuffers, m_before.nBuffers + 1);
    m_host.FreeBuffer(buffer);
    m_host.FreeQueryObject(query);
    // Freeing null has to be harmless.
    m_host.FreeBuffer(nullptr);
}
