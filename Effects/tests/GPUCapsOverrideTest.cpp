// Run with MESA_EXTENSION_OVERRIDE=-GL_EXT_blend_minmax: on a context that
// lacks a required blend extension every GPU effect answers the capability
// query but reports no GPU support.
#include "Effects/tests/EngineLoader.h"

#include "Common/OpenGLHelpers/GPUCaps.h"
#include "Common/OpenGLHelpers/tests/support/GLTestHost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace enginetest;

// Walks the effect slots of the library on a live GL host, asks the effects that offer the GPU
// interface for their capabilities, and expects the query to succeed while the support flag comes
// back zero. Empty slots and effects without the interface are skipped, so the final count proves
// that at least one query ran.
TEST(GPUCapsWithoutBlendMinmax, AnsweredAsUnsupported)
{
    char const* override = std::getenv("MESA_EXTENSION_OVERRIDE");
    ASSERT_TRUE(override && std::strstr(override, "-GL_EXT_blend_minmax")) << "run by ctest with the override";
    gltest::GLTestHost host;
    ASSERT_TRUE(host.Begin());
    Ref<IEffectLibrary> library = Library();
    unsigned checked = 0;
    for (unsigned i = 0; i < kEffectSlots; ++i) {
        Ref<IVideoEffect> effect(library->CreateEffect(i));
        if (!effect)
            continue;
        Ref<IVideoGPUEffect> gpu = Query<IVideoGPUEffect>(effect.get(), IID_VideoGPUEffect);
        if (!gpu)
            continue;
        GPUCaps caps;
        // Both fields start at 9, so a zero afterwards must have been written by the query.
        caps.nReserved = 9;
        caps.bSupported = 9;
        EXPECT_TRUE(gpu->GetGPUCaps(&host, host.Context(), &caps, kGPUCapsSize)) << kEffectNames[i];
        EXPECT_EQ(caps.nReserved, 0);
        EXPECT_EQ(caps.bSupported, 0) << kEffectNames[i];
        ++checked;
    }
    EXPECT_GT(checked, 0u);
    host.End();
}
