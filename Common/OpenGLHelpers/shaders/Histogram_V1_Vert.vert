#version 120
// One point per pixel value: Color is the byte (0..255, not normalised); the
// point lands on the centre of its bucket's texel in the n x 1 target. The
// position is written directly: the view matrices do not apply.
attribute float Color;
uniform float nBuckets;

void main()
{
    float bucket = floor((Color + 0.5) * nBuckets / 256.0);
    gl_Position = vec4((bucket + 0.5) / nBuckets * 2.0 - 1.0, 0.0, 0.0, 1.0);
}
