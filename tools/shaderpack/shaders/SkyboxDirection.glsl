#ifdef GL_ES
precision highp float;
precision highp int;
#endif
// The sky's colour is the direction it is seen in: each channel is 0.5 + 0.5 x the direction's
// x, y and z, so a capture shows which way each of its texels looks.
uniform vec4 hlslcc_mtx4x4tovan_ObjectToWorld[4];
uniform vec4 hlslcc_mtx4x4tovan_MatrixVP[4];

#ifdef VERTEX
in vec4 in_POSITION0;
out vec3 vs_DIRECTION0;
void main()
{
    vs_DIRECTION0 = in_POSITION0.xyz;
    vec4 world = hlslcc_mtx4x4tovan_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4tovan_ObjectToWorld[1] * in_POSITION0.y +
                 hlslcc_mtx4x4tovan_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4tovan_ObjectToWorld[3];
    gl_Position = hlslcc_mtx4x4tovan_MatrixVP[0] * world.x + hlslcc_mtx4x4tovan_MatrixVP[1] * world.y +
                  hlslcc_mtx4x4tovan_MatrixVP[2] * world.z + hlslcc_mtx4x4tovan_MatrixVP[3] * world.w;
}
#endif

#ifdef FRAGMENT
in vec3 vs_DIRECTION0;
out vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(normalize(vs_DIRECTION0) * 0.5 + 0.5, 1.0);
}
#endif
