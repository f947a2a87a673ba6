// Effect instances of the loaded plug-in, set up as the tests use them.
#pragma once

#include "Platform/host/Editor.h"

#include <memory>
#include <string>
#include <vector>

namespace mchosttest {

// A registered effect's instance with a clip of `inputs` inputs and
// `length` frames at 25 fps, initialised; fails the test when it cannot be
// made.
std::unique_ptr<avxhost::EffectInstance> Instance(avxhost::Editor& editor, std::wstring const& name,
                                                  unsigned inputs = 3, unsigned length = 5);

// Sets a parameter by name in host units; fails the test when it is missing.
void Set(avxhost::EffectInstance& effect, std::wstring const& name, std::vector<double> const& values);

}  // namespace mchosttest
