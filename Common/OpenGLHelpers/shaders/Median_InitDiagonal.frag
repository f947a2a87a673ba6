#version 120
// The two diagonals before the first one: their windows lie wholly outside
// the padded image, so their histograms are empty.
varying vec2 rtCoord;

void main()
{
    gl_FragColor = vec4(0.0);
}
