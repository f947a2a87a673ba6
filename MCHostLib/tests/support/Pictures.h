// Small pictures for the plug-in's tests and the engine's own render of the
// same frames.
#pragma once

#include "Effects/EffectInterfaces.h"
#include "Platform/host/Images.h"

#include <memory>
#include <string>

namespace mchosttest {

// Every byte a function of (x, y, channel, seed); alpha 255 unless
// `alphaPattern`.
std::shared_ptr<avxhost::Picture> Pattern(int width, int height, unsigned seed, int padding = 0,
                                          bool alphaPattern = false);
std::shared_ptr<avxhost::Picture> Solid(int width, int height, unsigned char b, unsigned char g, unsigned char r,
                                        unsigned char a, int padding = 0);

// The engine's record of a picture, as the plug-in builds it.
FrameParams Frame(avxhost::Picture& picture);

// The worst channel difference over the image regions, and where.
struct Difference {
    int worst = 0;
    int x = -1, y = -1, channel = -1;
};
Difference Compare(avxhost::Picture const& a, avxhost::Picture const& b);
std::string Describe(Difference const& d);

}  // namespace mchosttest
