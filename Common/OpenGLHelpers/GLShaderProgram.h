// One linked program of the host, with uniform lookup, typed setters, binding
// for a render target and the per-texture-unit coordinate uniforms.
//
// Coordinate uniforms for GLSL authors, per unit N (0-7), all vec2:
//   TextureN.vScale/vShift        quad coordinate u (0..1) -> normalised
//                                 texture coordinate; u = 0 and u = 1 land on
//                                 the centres of the region's first and last
//                                 texels.
//   TextureN.vScaleTEXi/vShiftTEXi texel index i -> normalised coordinate of
//                                 that texel's centre.
//   TextureN.vRT2TEXi_Scale/Shift quad coordinate -> texel index (exact at
//                                 pixel centres when target and region are
//                                 the same size; add 0.5 and floor).
//   TextureN.vNORM2TEXi_Scale     the last texel index L, for clamping.
// The sampler is TextureN_texture. Render-target uniforms: vRTSize,
// vRT2NORM_Scale, vRT2NORM_Shift.
#pragma once

#include "Common/OpenGLHelpers/IVideoHostGL.h"
#include "Common/OpenGLHelpers/TextureParams.h"

#include <string>
#include <vector>

class GLShaderProgram {
public:
    static constexpr unsigned kTextureUnits = 8;

    explicit GLShaderProgram(bool checkUniforms);
    ~GLShaderProgram();
    GLShaderProgram(GLShaderProgram const&) = delete;
    GLShaderProgram& operator=(GLShaderProgram const&) = delete;

    // Takes the program (null or invalid leaves this empty) and one reference
    // on the host.
    bool Init(IVideoHostGL* host, IGLContext* context, IGLShader* shader);
    bool Free();

    // Position of the name in the program's uniform list, or all ones.
    unsigned FindUniform(char const* name) const;
    bool CheckUniform(char const* name) const;

    bool Bind(int width, int height);

    bool SetTex2D(char const* name, TextureParams const& texture);
    bool SetInt1(char const* name, int x);
    bool SetInt2(char const* name, int x, int y);
    bool SetFloat1(char const* name, float x);
    bool SetFloat2(char const* name, float x, float y);
    bool SetFloat3(char const* name, float x, float y, float z);
    // Nine (sixteen) values; with `transpose` element i*N+j takes source
    // element j*N+i.
    bool SetMatf3(char const* name, bool transpose, float const* values);
    bool SetMatf4(char const* name, bool transpose, float const* values);

    // Binds the texture to the unit and sets the unit's coordinate uniforms,
    // once per bind. Always answers false; nothing relies on the answer.
    bool SetTexInf(unsigned unit, TextureParams const& texture, GPUStuff::TextureRect rect);

    bool IsEmpty() const { return m_pShader == nullptr; }
    bool ChecksUniforms() const { return m_bCheckUniforms; }
    IGLShader* GetShader() const { return m_pShader; }
    IGLContext* GetContext() const { return m_pContext; }
    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    std::vector<std::string> const& GetUniformNames() const { return m_Uniforms; }

private:
    void ReadUniformNames();
    bool Ready(char const* name) const;
    bool SetUnitFloat2(unsigned unit, char const* member, float x, float y);

    IGLContext* m_pContext = nullptr;
    IVideoHostGL* m_pHost = nullptr;
    IGLShader* m_pShader = nullptr;
    bool const m_bCheckUniforms;
    int m_nWidth = 1;
    int m_nHeight = 1;
    std::vector<std::string> m_Uniforms;
    bool m_bUnitBound[kTextureUnits] = {};
};
