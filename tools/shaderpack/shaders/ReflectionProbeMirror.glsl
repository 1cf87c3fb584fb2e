#ifdef GL_ES
precision highp float;
precision highp int;
#endif
// A mirror: the renderer's two reflection probes sampled along the view ray reflected about the
// surface normal, blended by the probe blend factor (tovan_SpecCube0_BoxMin.w, the first probe's
// weight). Level 0 only, no decoding: the probes' textures hold plain colours. Its pass draws both
// sides and lets depth keep the nearer one.
uniform vec4 hlslcc_mtx4x4tovan_ObjectToWorld[4];
uniform vec4 hlslcc_mtx4x4tovan_MatrixVP[4];
uniform vec4 _WorldSpaceCameraPos;
uniform vec4 tovan_SpecCube0_BoxMin;
uniform samplerCube tovan_SpecCube0;
uniform samplerCube tovan_SpecCube1;

#ifdef VERTEX
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
out vec3 vs_WORLD0;
out vec3 vs_NORMAL0;
void main()
{
    vec4 world = hlslcc_mtx4x4tovan_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4tovan_ObjectToWorld[1] * in_POSITION0.y +
                 hlslcc_mtx4x4tovan_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4tovan_ObjectToWorld[3];
    vs_WORLD0 = world.xyz;
    vs_NORMAL0 = hlslcc_mtx4x4tovan_ObjectToWorld[0].xyz * in_NORMAL0.x + hlslcc_mtx4x4tovan_ObjectToWorld[1].xyz * in_NORMAL0.y +
                 hlslcc_mtx4x4tovan_ObjectToWorld[2].xyz * in_NORMAL0.z;
    gl_Position = hlslcc_mtx4x4tovan_MatrixVP[0] * world.x + hlslcc_mtx4x4tovan_MatrixVP[1] * world.y + hlslcc_mtx4x4tovan_MatrixVP[2] * world.z +
                  hlslcc_mtx4x4tovan_MatrixVP[3] * world.w;
}
#endif

#ifdef FRAGMENT
in vec3 vs_WORLD0;
in vec3 vs_NORMAL0;
out vec4 SV_Target0;
void main()
{
    vec3 view = normalize(vs_WORLD0 - _WorldSpaceCameraPos.xyz);
    vec3 ray = reflect(view, normalize(vs_NORMAL0));
    vec3 first = textureLod(tovan_SpecCube0, ray, 0.0).rgb;
    vec3 second = textureLod(tovan_SpecCube1, ray, 0.0).rgb;
    SV_Target0 = vec4(mix(second, first, tovan_SpecCube0_BoxMin.w), 1.0);
}
#endif
