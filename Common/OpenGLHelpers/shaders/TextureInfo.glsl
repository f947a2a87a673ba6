// Coordinate uniforms of one texture unit, set by GLShaderProgram::SetTexInf.
// Every program that declares TextureN uses this one definition, so that the
// vertex and fragment stages agree on the type.
struct TextureInfo {
    vec2 vScale;
    vec2 vShift;
    vec2 vScaleTEXi;
    vec2 vShiftTEXi;
    vec2 vRT2TEX_Scale;
    vec2 vRT2TEX_Shift;
    vec2 vRT2TEXi_Scale;
    vec2 vRT2TEXi_Shift;
    vec2 vTEX2NORM_Scale;
    vec2 vTEX2NORM_Shift;
    vec2 vTEX2TEXi_Scale;
    vec2 vTEX2TEXi_Shift;
    vec2 vTEXi2NORM_Scale;
    vec2 vTEXi2NORM_Shift;
    vec2 vNORM2TEXi_Scale;
    vec2 texelSize;
    vec2 roiLeftTop;
    vec2 roiWH;
};
