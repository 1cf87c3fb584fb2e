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
uniform vec4 hlslcc_mtx4x4tovan_ObjectToWorld[4];
uniform vec4 hlslcc_mtx4x4tovan_MatrixVP[4];
uniform vec4 _MainTex_ST;
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 _LightColor0;
uniform vec4 tovan_AmbientSky;
uniform sampler2D _MainTex;
#if defined(SHADOWS_SCREEN) || defined(SHADOWS_DEPTH) || defined(SHADOWS_CUBE)
uniform vec4 _LightShadowData;
#endif
#ifdef SHADOWS_SCREEN
uniform vec4 _ScreenParams;
uniform sampler2D _ShadowMapTexture;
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
void main()
{
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    vs_NORMAL0 = hlslcc_mtx4x4tovan_ObjectToWorld[0].xyz * in_NORMAL0.x + hlslcc_mtx4x4tovan_ObjectToWorld[1].xyz * in_NORMAL0.y +
                 hlslcc_mtx4x4tovan_ObjectToWorld[2].xyz * in_NORMAL0.z;
    vec4 world = hlslcc_mtx4x4tovan_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4tovan_ObjectToWorld[1] * in_POSITION0.y +
                 hlslcc_mtx4x4tovan_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4tovan_ObjectToWorld[3];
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
out vec4 SV_Target0;
float Shadow()
{
#if defined(SHADOWS_SCREEN)
    return texture(_ShadowMapTexture, gl_FragCoord.xy / _ScreenParams.xy).r;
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
void main()
{
    vec3 texel = texture(_MainTex, vs_TEXCOORD0).rgb;
    float facing = max(0.0, dot(normalize(vs_NORMAL0), _WorldSpaceLightPos0.xyz));
    SV_Target0 = vec4(texel * (_LightColor0.rgb * facing * Shadow() + tovan_AmbientSky.rgb), 1.0);
}
#endif
