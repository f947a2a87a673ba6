// Helpers of the filter effects' tests: effect ownership, parameter values,
// renders of test frames, and pixel patterns in either byte order.
#pragma once

#include "Effects/PlainEffect.h"
#include "Effects/tests/TestEffectLibrary.h"
#include "Effects/tests/TestHost.h"
#include "Processors/tests/FrameFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace filtertest {

struct ReleaseEffect {
    void operator()(IVideoEffect* e) const { e->Release(); }
};
using EffectPtr = std::unique_ptr<IVideoEffect, ReleaseEffect>;

template <class Effect>
EffectPtr Make()
{
    return EffectPtr(new Effect);
}

using testlib::Choice;
using testlib::Float;
using testlib::Point;

// Renders src into dst through the effect with these parameter values.
inline bool Render(IVideoEffect& effect, effecttest::TestHost& host, rbtest::TestFrame& src, rbtest::TestFrame& dst,
                   std::initializer_list<EffectParam> values)
{
    unsigned i = 0;
    for (EffectParam const& v : values)
        host.SetParamValue(i++, v);
    FrameParams s = src.params(), d = dst.params();
    return effect.Render(&host, &s, nullptr, &d, nullptr);
}

// Colour (blue, green, red) and alpha of a pixel, stored in the frame's own
// byte order (format 1: alpha, red, green, blue).
using Bgra = std::array<int, 4>;

inline int ByteOf(Bgra const& p, int format, int memoryChannel)
{
    static const int kArgb[4] = {3, 2, 1, 0};
    return p[format == 1 ? kArgb[memoryChannel] : memoryChannel];
}

inline void FillBgra(rbtest::TestFrame& f, std::function<Bgra(int x, int y)> const& pixel)
{
    const int format = f.format();
    f.Fill([&](int x, int y, int c) { return ByteOf(pixel(x, y), format, c); });
}

inline ::testing::AssertionResult MatchesBgra(rbtest::TestFrame const& f, std::function<Bgra(int x, int y)> const& pixel)
{
    const int format = f.format();
    return rbtest::FrameMatches(f, rbtest::Rect{0, 0, f.width(), f.height()},
                                [&](int x, int y, int c) { return ByteOf(pixel(x, y), format, c); });
}

// The same within a tolerance per sample.
inline ::testing::AssertionResult MatchesBgraNear(rbtest::TestFrame const& f, double tolerance,
                                                  std::function<Bgra(int x, int y)> const& pixel)
{
    const int format = f.format();
    return rbtest::FrameMatches(f, rbtest::Rect{0, 0, f.width(), f.height()},
                                [&](int x, int y, int c) { return ByteOf(pixel(x, y), format, c); }, tolerance);
}

// Every sample of dst equals src's over dst's size.
inline ::testing::AssertionResult IsCopyOf(rbtest::TestFrame const& dst, rbtest::TestFrame const& src)
{
    return rbtest::FrameMatches(dst, rbtest::Rect{0, 0, dst.width(), dst.height()},
                                [&](int x, int y, int c) { return src.Get(x, y, c); });
}

}  // namespace filtertest
