#ifdef GL_ES
precision highp float;
precision highp int;
precision highp sampler2DShadow;
#endif
// One directional light and a flat ambient colour over a texture:
// rgb = texel × (light colour × max(0, n · towards light) × shadow + ambient), alpha 1.
// The shadow is 1 without a shadow keyword; SHADOWS_SCREEN reads the screen-space mask at the
// pixel, SHADOWS_DEPTH compares with the light's shadow map, SHADOWS_CUBE with a point light's
// distance map; a shadowed point keeps 1 - strength (_LightShadowData.x) of the light.
// FORWARD_ADD draws one more per-pixel light over the base pass (blended one, one), without the
// ambient term: rgb = texel × light colour × max(0, n · towards light) × attenuation × shadow,
// alpha 0. A directional light is not attenuated; a point or spot light falls off with q, the
// squared distance over the squared range, as 1 / (1 + 25 q), faded linearly to 0 from q = 0.64
// to 1 (the attenuation texture's law); a spot light gives nothing outside its cone.
uniform vec4 hlslcc_mtx4x4tovan_ObjectToWorld[4];
uniform vec4 hlslcc_mtx4x4tovan_MatrixVP[4];
uniform vec4 _MainTex_ST;
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 _LightColor0;
uniform vec4 tovan_AmbientSky;
uniform sampler2D _MainTex;
#ifdef FORWARD_ADD
uniform vec4 hlslcc_mtx4x4tovan_WorldToLight[4];
#endif
#if defined(SHADOWS_SCREEN) || defined(SHADOWS_DEPTH) || defined(SHADOWS_CUBE)
uniform vec4 _LightShadowData;
#endif
#ifdef SHADOWS_SCREEN
uniform vec4 _ScreenParams;
uniform sampler2D _ShadowMapTexture;
#ifdef VULKAN
uniform vec4 _ProjectionParams;
#endif
#endif
#ifdef SHADOWS_DEPTH
uniform vec4 hlslcc_mtx4x4tovan_WorldToShadow[16];
uniform sampler2DShadow _ShadowMapTexture;
#endif
#ifdef SHADOWS_CUBE
uniform vec4 _LightPositionRange;
uniform samplerCube _ShadowMapTexture;
#endif

#ifdef VERTEX
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
in vec2 in_TEXCOORD0;
out vec2 vs_TEXCOORD0;
out vec3 vs_NORMAL0;
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_CUBE)
out vec4 vs_TEXCOORD1;
#endif
#ifdef FORWARD_ADD
out vec3 vs_TEXCOORD2;
#endif
void main()
{
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    vs_NORMAL0 = hlslcc_mtx4x4tovan_ObjectToWorld[0].xyz * in_NORMAL0.x + hlslcc_mtx4x4tovan_ObjectToWorld[1].xyz * in_NORMAL0.y +
                 hlslcc_mtx4x4tovan_ObjectToWorld[2].xyz * in_NORMAL0.z;
    vec4 world = hlslcc_mtx4x4tovan_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4tovan_ObjectToWorld[1] * in_POSITION0.y +
                 hlslcc_mtx4x4tovan_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4tovan_ObjectToWorld[3];
#ifdef FORWARD_ADD
    vs_TEXCOORD2 = world.xyz;
#endif
#ifdef SHADOWS_DEPTH
    vs_TEXCOORD1 = hlslcc_mtx4x4tovan_WorldToShadow[0] * world.x + hlslcc_mtx4x4tovan_WorldToShadow[1] * world.y +
                   hlslcc_mtx4x4tovan_WorldToShadow[2] * world.z + hlslcc_mtx4x4tovan_WorldToShadow[3] * world.w;
#endif
#ifdef SHADOWS_CUBE
    vs_TEXCOORD1 = vec4(world.xyz - _LightPositionRange.xyz, 1.0);
#endif
    gl_Position = hlslcc_mtx4x4tovan_MatrixVP[0] * world.x + hlslcc_mtx4x4tovan_MatrixVP[1] * world.y +
                  hlslcc_mtx4x4tovan_MatrixVP[2] * world.z + hlslcc_mtx4x4tovan_MatrixVP[3] * world.w;
}
#endif

#ifdef FRAGMENT
in vec2 vs_TEXCOORD0;
in vec3 vs_NORMAL0;
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_CUBE)
in vec4 vs_TEXCOORD1;
#endif
#ifdef FORWARD_ADD
in vec3 vs_TEXCOORD2;
#endif
out vec4 SV_Target0;
float Shadow()
{
#if defined(SHADOWS_SCREEN)
#ifdef VULKAN
    // Vulkan counts fragment rows from the top; the mask keeps GL's rows, so on a flipped target
    // (the back buffer, _ProjectionParams.x < 0) the row is counted from the bottom again.
    vec2 pixel = vec2(gl_FragCoord.x, _ProjectionParams.x < 0.0 ? _ScreenParams.y - gl_FragCoord.y : gl_FragCoord.y);
    return texture(_ShadowMapTexture, pixel / _ScreenParams.xy).r;
#else
    return texture(_ShadowMapTexture, gl_FragCoord.xy / _ScreenParams.xy).r;
#endif
#elif defined(SHADOWS_DEPTH)
    float lit = texture(_ShadowMapTexture, vs_TEXCOORD1.xyz / vs_TEXCOORD1.w);
    return mix(_LightShadowData.x, 1.0, lit);
#elif defined(SHADOWS_CUBE)
    float stored = texture(_ShadowMapTexture, vs_TEXCOORD1.xyz).r;
    float distance = length(vs_TEXCOORD1.xyz) * _LightPositionRange.w;
    return distance <= stored ? 1.0 : _LightShadowData.x;
#else
    return 1.0;
#endif
}
#ifdef FORWARD_ADD
float Attenuation(vec3 world)
{
#if defined(POINT) || defined(SPOT)
    // Light space scaled by the range; a spot light's w is 2 z / (range × cotangent of the half
    // angle), so the cone is where |xy / w| stays within 0.5.
    vec4 light = hlslcc_mtx4x4tovan_WorldToLight[0] * world.x + hlslcc_mtx4x4tovan_WorldToLight[1] * world.y +
                 hlslcc_mtx4x4tovan_WorldToLight[2] * world.z + hlslcc_mtx4x4tovan_WorldToLight[3];
    float q = dot(light.xyz, light.xyz);
    float attenuation = clamp(1.0 - (q - 0.64) / 0.36, 0.0, 1.0) / (1.0 + 25.0 * q);
#ifdef SPOT
    if (light.w <= 0.0 || dot(light.xy, light.xy) > 0.25 * light.w * light.w)
        attenuation = 0.0;
#endif
    return attenuation;
#else
    return 1.0;
#endif
}
void main()
{
    vec3 texel = texture(_MainTex, vs_TEXCOORD0).rgb;
    // w is 0 for a directional light (xyz towards it) and 1 for a local one (xyz its position).
    vec3 towards = normalize(_WorldSpaceLightPos0.xyz - vs_TEXCOORD2 * _WorldSpaceLightPos0.w);
    float facing = max(0.0, dot(normalize(vs_NORMAL0), towards));
    SV_Target0 = vec4(texel * _LightColor0.rgb * (facing * Attenuation(vs_TEXCOORD2) * Shadow()), 0.0);
}
#else
void main()
{
    vec3 texel = texture(_MainTex, vs_TEXCOORD0).rgb;
    float facing = max(0.0, dot(normalize(vs_NORMAL0), _WorldSpaceLightPos0.xyz));
    SV_Target0 = vec4(texel * (_LightColor0.rgb * facing * Shadow() + tovan_AmbientSky.rgb), 1.0);
}
#endif
#endif
