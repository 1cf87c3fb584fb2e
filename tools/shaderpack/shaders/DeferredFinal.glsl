#ifdef GL_ES
precision highp float;
precision highp int;
#endif
// Deferred shading's final pass for a camera that is not HDR: G-buffer 3, read as "_LightBuffer",
// holds exp2(-colour) of every pixel the G-buffer pass drew (its ambient and emission, then each
// light multiplied in); the camera's target gets the colour back. Pixels nothing drew keep the
// camera's clear through the stencil test of the pass.
uniform vec4 hlslcc_mtx4x4tovan_ObjectToWorld[4];
uniform vec4 hlslcc_mtx4x4tovan_MatrixVP[4];
uniform vec4 _ScreenParams;
uniform sampler2D _LightBuffer;

#ifdef VERTEX
in vec4 in_POSITION0;
void main()
{
    vec4 world = hlslcc_mtx4x4tovan_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4tovan_ObjectToWorld[1] * in_POSITION0.y +
                 hlslcc_mtx4x4tovan_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4tovan_ObjectToWorld[3];
    gl_Position = hlslcc_mtx4x4tovan_MatrixVP[0] * world.x + hlslcc_mtx4x4tovan_MatrixVP[1] * world.y +
                  hlslcc_mtx4x4tovan_MatrixVP[2] * world.z + hlslcc_mtx4x4tovan_MatrixVP[3] * world.w;
}
#endif

#ifdef FRAGMENT
out vec4 SV_Target0;
void main()
{
    vec3 stored = texture(_LightBuffer, gl_FragCoord.xy / _ScreenParams.xy).rgb;
    SV_Target0 = vec4(-log2(max(stored, vec3(1.0 / 65536.0))), 1.0);
}
#endif
