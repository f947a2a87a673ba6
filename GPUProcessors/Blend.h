// Blend modes of two textures: src0 is the base, src1 the blend layer.
#pragma once

#include "GPUProcessors/GPUProcessor.h"

namespace GPUProcessors {

class CBlend : public CGPUProcessor {
public:
    enum BlendTypeEnum {
        Hue = 0,
        Pop = 1,
        Screen = 2,
        Multiply = 3,
        Lighten = 4,
        Darken = 5,
        Dodge = 6,
        ColorBurn = 7,
        Negation = 8,
    };

    explicit CBlend(GPUHelper* helper) : CGPUProcessor(helper) {}

    // Dodge with monochrome set takes the first channel in memory order of
    // each source and writes its result to all four channels; the other types
    // ignore the flag. A type outside the enumeration draws nothing and
    // answers false.
    bool Process(TextureParams const& src0, TextureParams const& src1, TextureParams const& dst, BlendTypeEnum type,
                 bool monochrome);
    // The fragment record of types 0-5, 7 and 8; any other type (Dodge, which
    // Process draws with its own record, included) gives Pop's.
    static GPUHelper::ShaderStruct GetFragmentShader(BlendTypeEnum type);

    // Always true; the type's program is compiled when the copy is supported.
    bool IsSupported(BlendTypeEnum type);
    bool UnitTest();
};

}  // namespace GPUProcessors
