#ifdef GL_ES
precision highp float;
precision highp int;
#endif
// Deferred reflections. Pass 0 (REFLECTIONS) draws one reflection source into the reflections
// texture: per pixel the position is rebuilt from the camera depth and the normal read from
// G-buffer 2; the view ray reflected about it (projected onto the probe's box when
// tovan_SpecCube0_ProbePosition.w is 1) samples tovan_SpecCube0, scaled by its decode value and
// by the surface's reflectivity from G-buffer 1. Alpha fades from 1 inside the box to 0 over the
// blend distance (tovan_SpecCube1_ProbePosition.w) beyond it, for blending by source alpha.
// With COMPOSE (pass 1) the gathered reflections are added to G-buffer 3 in its encoding:
// exp2(-reflection) multiplied in, or the reflection itself in HDR (TOVAN_HDR_ON).
uniform vec4 hlslcc_mtx4x4tovan_ObjectToWorld[4];
uniform vec4 hlslcc_mtx4x4tovan_MatrixVP[4];
uniform vec4 hlslcc_mtx4x4tovan_MatrixV[4];
uniform vec4 hlslcc_mtx4x4tovan_CameraToWorld[4];
uniform vec4 _ScreenParams;
uniform float _LightAsQuad;
#ifdef COMPOSE
uniform sampler2D _CameraReflectionsTexture;
#else
uniform vec4 _ZBufferParams;
uniform vec4 _ProjectionParams;
uniform vec3 _WorldSpaceCameraPos;
uniform vec4 tovan_SpecCube0_HDR;
uniform vec4 tovan_SpecCube0_BoxMax;
uniform vec4 tovan_SpecCube0_BoxMin;
uniform vec4 tovan_SpecCube0_ProbePosition;
uniform vec4 tovan_SpecCube1_ProbePosition;
uniform samplerCube tovan_SpecCube0;
uniform sampler2D _CameraDepthTexture;
uniform sampler2D _CameraGBufferTexture1;
uniform sampler2D _CameraGBufferTexture2;
#endif

#ifdef VERTEX
in vec4 in_POSITION0;
in vec3 in_TEXCOORD0;
out vec3 vs_TEXCOORD0;
void main()
{
    vec4 world = hlslcc_mtx4x4tovan_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4tovan_ObjectToWorld[1] * in_POSITION0.y +
                 hlslcc_mtx4x4tovan_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4tovan_ObjectToWorld[3];
    gl_Position = hlslcc_mtx4x4tovan_MatrixVP[0] * world.x + hlslcc_mtx4x4tovan_MatrixVP[1] * world.y +
                  hlslcc_mtx4x4tovan_MatrixVP[2] * world.z + hlslcc_mtx4x4tovan_MatrixVP[3] * world.w;
    vec4 view = hlslcc_mtx4x4tovan_MatrixV[0] * world.x + hlslcc_mtx4x4tovan_MatrixV[1] * world.y +
                hlslcc_mtx4x4tovan_MatrixV[2] * world.z + hlslcc_mtx4x4tovan_MatrixV[3] * world.w;
    vs_TEXCOORD0 = mix(view.xyz * vec3(1.0, 1.0, -1.0), in_TEXCOORD0, _LightAsQuad);
}
#endif

#ifdef FRAGMENT
in vec3 vs_TEXCOORD0;
out vec4 SV_Target0;
#ifdef COMPOSE
void main()
{
    vec3 reflection = texture(_CameraReflectionsTexture, gl_FragCoord.xy / _ScreenParams.xy).rgb;
#ifdef TOVAN_HDR_ON
    SV_Target0 = vec4(reflection, 0.0);
#else
    SV_Target0 = vec4(exp2(-reflection), 1.0);
#endif
}
#else
vec3 BoxProjected(vec3 direction, vec3 world)
{
    if (tovan_SpecCube0_ProbePosition.w <= 0.0)
        return direction;
    vec3 towardsMax = (tovan_SpecCube0_BoxMax.xyz - world) / direction;
    vec3 towardsMin = (tovan_SpecCube0_BoxMin.xyz - world) / direction;
    vec3 furthest = max(towardsMax, towardsMin);
    float distance = min(min(furthest.x, furthest.y), furthest.z);
    return world + direction * distance - tovan_SpecCube0_ProbePosition.xyz;
}
void main()
{
    vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
    float depth = texture(_CameraDepthTexture, uv).r;
    float linear01 = 1.0 / (_ZBufferParams.x * depth + _ZBufferParams.y);
    vec3 view = vs_TEXCOORD0 * (_ProjectionParams.z / vs_TEXCOORD0.z) * linear01;
    vec3 world = (hlslcc_mtx4x4tovan_CameraToWorld[0] * view.x + hlslcc_mtx4x4tovan_CameraToWorld[1] * view.y +
                  hlslcc_mtx4x4tovan_CameraToWorld[2] * view.z + hlslcc_mtx4x4tovan_CameraToWorld[3]).xyz;
    vec3 normal = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);
    vec3 reflectivity = texture(_CameraGBufferTexture1, uv).rgb;
    vec3 direction = reflect(normalize(world - _WorldSpaceCameraPos), normal);
    vec3 sampled = texture(tovan_SpecCube0, BoxProjected(direction, world)).rgb * tovan_SpecCube0_HDR.x;
    vec3 outside = max(max(tovan_SpecCube0_BoxMin.xyz - world, world - tovan_SpecCube0_BoxMax.xyz), vec3(0.0));
    float fade = clamp(1.0 - max(max(outside.x, outside.y), outside.z) / tovan_SpecCube1_ProbePosition.w, 0.0, 1.0);
    SV_Target0 = vec4(sampled * reflectivity, fade);
}
#endif
#endif
