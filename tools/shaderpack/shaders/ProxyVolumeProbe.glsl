#ifdef GL_ES
precision highp float;
precision highp int;
precision highp sampler3D;
#endif
// What a renderer lit from a light probe proxy volume gets: the red coefficients' texel in the
// middle of the volume's first column block, when the volume is in use (tovan_ProbeVolumeParams.x
// is 1); magenta otherwise.
uniform vec4 hlslcc_mtx4x4tovan_ObjectToWorld[4];
uniform vec4 hlslcc_mtx4x4tovan_MatrixVP[4];
uniform vec4 tovan_ProbeVolumeParams;
uniform sampler3D tovan_ProbeVolumeSH;

#ifdef VERTEX
in vec4 in_POSITION0;
void main()
{
    vec4 world = hlslcc_mtx4x4tovan_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4tovan_ObjectToWorld[1] * in_POSITION0.y +
                 hlslcc_mtx4x4tovan_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4tovan_ObjectToWorld[3];
    gl_Position = hlslcc_mtx4x4tovan_MatrixVP[0] * world.x + hlslcc_mtx4x4tovan_MatrixVP[1] * world.y + hlslcc_mtx4x4tovan_MatrixVP[2] * world.z +
                  hlslcc_mtx4x4tovan_MatrixVP[3] * world.w;
}
#endif

#ifdef FRAGMENT
out vec4 SV_Target0;
void main()
{
    vec4 red = texture(tovan_ProbeVolumeSH, vec3(0.125, 0.5, 0.5));
    SV_Target0 = tovan_ProbeVolumeParams.x > 0.5 ? vec4(red.rgb, 1.0) : vec4(1.0, 0.0, 1.0, 1.0);
}
#endif
