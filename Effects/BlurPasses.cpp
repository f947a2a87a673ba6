#include "Effects/BlurPasses.h"

#include "Effects/EffectShaders.h"

#include <algorithm>
#include <cmath>

namespace BlurPasses {

EffectShaderPair const kShaders[3] = {
    {&ssVertexDefault, &ssFragmentHorizBlur},
    {&ssVertexDefault, &ssFragmentVertiBlur},
    {&ssVertexBiTexture, &ssFragmentBlurMix},
};

namespace {

// The tap count of a size as the CPU blur takes it; NaN and negative sizes
// give none (a copy). The limit also bounds each fragment's loop.
int Taps(float size)
{
    if (!(size >= 1.0f))
        return 0;
    return static_cast<int>(std::min(size, 1000.0f));
}

void SetSize(GLShaderProgram& program, int taps)
{
    program.SetInt1("blurSize", taps / 2);
    program.SetInt1("isOdd", taps % 2);
}

}  // namespace

bool Draw(GPUEffectBase& gpu, EffectGLArgs& a, float vertical, float horizontal, float w0, float w1)
{
    TextureParams& t1 = a.textures[0];
    TextureParams& t2 = a.textures[1];
    // As on the CPU, a size below 1 in either direction blurs nothing.
    int tapsVertical = Taps(vertical), tapsHorizontal = Taps(horizontal);
    if (tapsVertical == 0 || tapsHorizontal == 0)
        tapsVertical = tapsHorizontal = 0;
    const bool drawn =
        gpu.DrawPass(*a.programs[1], t1, *a.src, [&](GLShaderProgram& p) { SetSize(p, tapsVertical); })
        && gpu.DrawPass(*a.programs[0], t2, t1, [&](GLShaderProgram& p) { SetSize(p, tapsHorizontal); })
        && gpu.DrawPass(*a.programs[2], t1, *a.src, t2, [&](GLShaderProgram& p) { p.SetFloat2("fBlend", w0, w1); });
    a.output = &t1;
    return drawn;
}

}  // namespace BlurPasses
