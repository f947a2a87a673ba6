// The GPU passes that blur a picture and mix the blur back with it (Gentle
// Haze, Line Booster): a vertical tent blur into scratch texture 0, a
// horizontal one into scratch texture 1, then w0 * picture + w1 * blur with
// the picture's alpha into scratch texture 0. The blur computes what the CPU
// blur does for the same sizes.
#pragma once

#include "Effects/EffectBase.h"

namespace BlurPasses {

// The programs in the order Draw expects them in an effect's description
// (horizontal blur, vertical blur, mix), and the scratch textures it needs.
extern EffectShaderPair const kShaders[3];
constexpr unsigned kTextureCount = 2;

// Blur sizes are kernel lengths in texels (truncated, limited to 1000 as on
// the CPU); the result is left in a.textures[0], which a.output names.
bool Draw(GPUEffectBase& gpu, EffectGLArgs& a, float vertical, float horizontal, float w0, float w1);

}  // namespace BlurPasses
