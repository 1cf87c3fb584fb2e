#ifdef GL_ES
precision highp float;
precision highp int;
#endif
// The depth of shadow casters seen from the light. Directional and spot lights: the position is
// pushed back along the normal by the normal bias (tovan_LightShadowBias.z, scaled by how far the
// surface turns away from the light) and in depth by the depth bias (.x); the colour is unused.
// Point lights (SHADOWS_CUBE): distance from the light over its range, plus the bias.
uniform vec4 hlslcc_mtx4x4tovan_ObjectToWorld[4];
uniform vec4 hlslcc_mtx4x4tovan_MatrixVP[4];
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 _LightPositionRange;
uniform vec4 tovan_LightShadowBias;

#ifdef VERTEX
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
#ifdef SHADOWS_CUBE
out vec3 vs_TEXCOORD0;
#endif
void main()
{
    vec4 world = hlslcc_mtx4x4tovan_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4tovan_ObjectToWorld[1] * in_POSITION0.y +
                 hlslcc_mtx4x4tovan_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4tovan_ObjectToWorld[3];
#ifdef SHADOWS_CUBE
    vs_TEXCOORD0 = world.xyz - _LightPositionRange.xyz;
    gl_Position = hlslcc_mtx4x4tovan_MatrixVP[0] * world.x + hlslcc_mtx4x4tovan_MatrixVP[1] * world.y +
                  hlslcc_mtx4x4tovan_MatrixVP[2] * world.z + hlslcc_mtx4x4tovan_MatrixVP[3] * world.w;
#else
    vec3 normal = normalize(hlslcc_mtx4x4tovan_ObjectToWorld[0].xyz * in_NORMAL0.x + hlslcc_mtx4x4tovan_ObjectToWorld[1].xyz * in_NORMAL0.y +
                            hlslcc_mtx4x4tovan_ObjectToWorld[2].xyz * in_NORMAL0.z);
    vec3 towardsLight = normalize(_WorldSpaceLightPos0.xyz - world.xyz * _WorldSpaceLightPos0.w);
    float facing = dot(normal, towardsLight);
    float sine = sqrt(max(0.0, 1.0 - facing * facing));
    world.xyz -= normal * (tovan_LightShadowBias.z * sine);
    vec4 clip = hlslcc_mtx4x4tovan_MatrixVP[0] * world.x + hlslcc_mtx4x4tovan_MatrixVP[1] * world.y +
                hlslcc_mtx4x4tovan_MatrixVP[2] * world.z + hlslcc_mtx4x4tovan_MatrixVP[3] * world.w;
    // The bias points away from the light: positive depth on a device whose depth grows away from
    // the viewer, negative under reversed depth. Either is kept, up to the whole depth range.
    clip.z += clamp(tovan_LightShadowBias.x / clip.w, -1.0, 1.0) * clip.w;
    gl_Position = clip;
#endif
}
#endif

#ifdef FRAGMENT
#ifdef SHADOWS_CUBE
in vec3 vs_TEXCOORD0;
#endif
out vec4 SV_Target0;
void main()
{
#ifdef SHADOWS_CUBE
    SV_Target0 = vec4(length(vs_TEXCOORD0) * _LightPositionRange.w + tovan_LightShadowBias.x);
#else
    SV_Target0 = vec4(0.0);
#endif
}
#endif
