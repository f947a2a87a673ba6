// The engine's own render of a frame, for comparison with renders through
// the plug-in: the engine's code linked into the test and a test host that
// answers fixed parameter values.
#pragma once

#include "Effects/EffectInterfaces.h"
#include "MCHostLib/EffectTables.h"
#include "Platform/host/Editor.h"
#include "Platform/host/Images.h"

#include <memory>
#include <string>
#include <vector>

namespace mchosttest {

// Engine effect `index` made once, rendering on the CPU with fixed parameter
// values in index order (for repeated renders, as in a benchmark).
class EngineRenderer {
public:
    EngineRenderer(unsigned index, std::vector<EffectParam> const& values);
    ~EngineRenderer();
    EngineRenderer(EngineRenderer const&) = delete;
    EngineRenderer& operator=(EngineRenderer const&) = delete;
    // False when the engine has no such effect or refuses.
    bool Render(avxhost::Picture& src, avxhost::Picture& dst);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Renders engine effect `index` on the CPU from src into dst with the
// parameter values in index order; false when the engine refuses.
bool EngineRender(unsigned index, std::vector<EffectParam> const& values, avxhost::Picture& src,
                  avxhost::Picture& dst);

// The same on the GPU, through the test host's GL services (the GL manager
// on Mesa).
bool EngineRenderGPU(unsigned index, std::vector<EffectParam> const& values, avxhost::Picture& src,
                     avxhost::Picture& dst);

// Colour Mender with strong settings: set in the editor's units, and the
// values the engine must receive for them.
void SetWarmColorMender(avxhost::EffectInstance& effect);
std::vector<EffectParam> WarmColorMenderForEngine();

// The engine's effect of that index exists in this build.
bool EngineHasEffect(unsigned index);

// What the engine's own effect of that index answers: its name, its
// parameters in EnumParam order (each setup zeroed first), its presets, and
// a preset's stored value (false when it has none).
struct EngineDescription {
    std::string name;
    std::vector<EffectParamSetup> params;
    std::vector<std::string> presets;
};
EngineDescription DescribeEngineEffect(unsigned index);
bool EnginePresetValue(unsigned index, unsigned preset, unsigned param, EffectParam* out);

// The plug-in's parameter identifiers of the effect, in its tables' order.
std::vector<acfUID> TableParameterIds(unsigned effect);

}  // namespace mchosttest
