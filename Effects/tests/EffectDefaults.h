// An effect's default parameter values, for the tests and the benchmarks
// that render with them.
#pragma once

#include "Effects/EffectInterfaces.h"

#include <vector>

namespace effecttest {

// The parameters' defaults, typed, in the order of the parameters.
inline std::vector<EffectParam> DefaultValues(IVideoEffect* effect)
{
    std::vector<EffectParam> values;
    EffectParamSetup setup{};
    for (unsigned i = 0; effect->EnumParam(i, &setup); ++i)
        values.push_back(setup.Param);
    return values;
}

}  // namespace effecttest
