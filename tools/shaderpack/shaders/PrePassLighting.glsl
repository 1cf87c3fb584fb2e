#ifdef GL_ES
precision highp float;
precision highp int;
precision highp sampler2DShadow;
#endif
// One light of the light pre-pass into the light buffer. Per pixel the position is rebuilt from
// the camera depth and the normal read from the normals buffer; the light adds
// colour × max(0, n · towards light) × attenuation × shadow, the same terms as the lit shader's
// forward passes. A point or spot light falls off with q, the squared distance over the squared
// range (_LightPos.w), as 1 / (1 + 25 q), faded linearly to 0 from q = 0.64 to 1; a spot light
// gives nothing outside its cone (tovan_WorldToLight maps the cone onto the unit disc around
// (0.5, 0.5)). A directional light keeps its full colour.
// Geometry: with _LightAsQuad the vertices are viewport corners under a full-screen projection
// and the first texture coordinate is the camera-space point of the corner; otherwise the light's
// volume mesh in world space, whose rays are rebuilt from the pixel.
// Encoding: without LIGHT_BUFFER_HDR each light writes exp2(-light), multiplied into a buffer
// cleared to 1, so the final pass reads -log2; with it the light is added to a buffer cleared to
// 0. Alpha carries no specular term.
// DEFERRED_SHADING (deferred shading's light pass): the light is multiplied by the surface's
// albedo from G-buffer 0, and the HDR encoding follows the camera's TOVAN_HDR_ON.
uniform vec4 hlslcc_mtx4x4tovan_ObjectToWorld[4];
uniform vec4 hlslcc_mtx4x4tovan_MatrixVP[4];
uniform vec4 hlslcc_mtx4x4tovan_MatrixV[4];
uniform vec4 hlslcc_mtx4x4tovan_CameraToWorld[4];
uniform vec4 hlslcc_mtx4x4tovan_WorldToLight[4];
uniform vec4 _ZBufferParams;
uniform vec4 _ProjectionParams;
uniform vec4 _ScreenParams;
uniform float _LightAsQuad;
uniform vec4 _LightPos;
uniform vec4 _LightDir;
uniform vec4 _LightColor;
uniform vec4 _LightShadowData;
uniform sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
#ifdef DEFERRED_SHADING
uniform sampler2D _CameraGBufferTexture0;
#if defined(TOVAN_HDR_ON) && !defined(LIGHT_BUFFER_HDR)
#define LIGHT_BUFFER_HDR
#endif
#endif
#ifdef SHADOWS_SCREEN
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
in vec3 in_TEXCOORD0;
out vec3 vs_TEXCOORD0;
void main()
{
    vec4 world = hlslcc_mtx4x4tovan_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4tovan_ObjectToWorld[1] * in_POSITION0.y +
                 hlslcc_mtx4x4tovan_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4tovan_ObjectToWorld[3];
    gl_Position = hlslcc_mtx4x4tovan_MatrixVP[0] * world.x + hlslcc_mtx4x4tovan_MatrixVP[1] * world.y +
                  hlslcc_mtx4x4tovan_MatrixVP[2] * world.z + hlslcc_mtx4x4tovan_MatrixVP[3] * world.w;
    // View space with z growing away from the camera, for the volume's rays.
    vec4 view = hlslcc_mtx4x4tovan_MatrixV[0] * world.x + hlslcc_mtx4x4tovan_MatrixV[1] * world.y +
                hlslcc_mtx4x4tovan_MatrixV[2] * world.z + hlslcc_mtx4x4tovan_MatrixV[3] * world.w;
    vs_TEXCOORD0 = mix(view.xyz * vec3(1.0, 1.0, -1.0), in_TEXCOORD0, _LightAsQuad);
}
#endif

#ifdef FRAGMENT
in vec3 vs_TEXCOORD0;
out vec4 SV_Target0;
float Shadow(vec3 world, vec2 uv)
{
#if defined(SHADOWS_SCREEN)
    return texture(_ShadowMapTexture, uv).r;
#elif defined(SHADOWS_DEPTH)
    vec4 coord = hlslcc_mtx4x4tovan_WorldToShadow[0] * world.x + hlslcc_mtx4x4tovan_WorldToShadow[1] * world.y +
                 hlslcc_mtx4x4tovan_WorldToShadow[2] * world.z + hlslcc_mtx4x4tovan_WorldToShadow[3];
    return mix(_LightShadowData.x, 1.0, texture(_ShadowMapTexture, coord.xyz / coord.w));
#elif defined(SHADOWS_CUBE)
    vec3 fromLight = world - _LightPositionRange.xyz;
    float stored = texture(_ShadowMapTexture, fromLight).r;
    return length(fromLight) * _LightPositionRange.w <= stored ? 1.0 : _LightShadowData.x;
#else
    return 1.0;
#endif
}
float Attenuation(vec3 world)
{
#if defined(POINT) || defined(SPOT)
    vec3 toLight = _LightPos.xyz - world;
    float q = dot(toLight, toLight) * _LightPos.w;
    float attenuation = clamp(1.0 - (q - 0.64) / 0.36, 0.0, 1.0) / (1.0 + 25.0 * q);
#ifdef SPOT
    vec4 cone = hlslcc_mtx4x4tovan_WorldToLight[0] * world.x + hlslcc_mtx4x4tovan_WorldToLight[1] * world.y +
                hlslcc_mtx4x4tovan_WorldToLight[2] * world.z + hlslcc_mtx4x4tovan_WorldToLight[3];
    vec2 disc = cone.xy / cone.w - 0.5;
    if (cone.w >= 0.0 || dot(disc, disc) > 0.25)
        attenuation = 0.0;
#endif
    return attenuation;
#else
    return 1.0;
#endif
}
vec3 Towards(vec3 world)
{
#if defined(POINT) || defined(SPOT)
    return normalize(_LightPos.xyz - world);
#else
    return -_LightDir.xyz;
#endif
}
void main()
{
    vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
    float depth = texture(_CameraDepthTexture, uv).r;
    float linear01 = 1.0 / (_ZBufferParams.x * depth + _ZBufferParams.y);
    vec3 ray = vs_TEXCOORD0 * (_ProjectionParams.z / vs_TEXCOORD0.z);
    vec3 view = ray * linear01;
    vec3 world = (hlslcc_mtx4x4tovan_CameraToWorld[0] * view.x + hlslcc_mtx4x4tovan_CameraToWorld[1] * view.y +
                  hlslcc_mtx4x4tovan_CameraToWorld[2] * view.z + hlslcc_mtx4x4tovan_CameraToWorld[3]).xyz;
    vec3 normal = normalize(texture(_CameraNormalsTexture, uv).xyz * 2.0 - 1.0);
    float facing = max(0.0, dot(normal, Towards(world)));
    vec3 light = _LightColor.rgb * (facing * Attenuation(world) * Shadow(world, uv));
#ifdef DEFERRED_SHADING
    light *= texture(_CameraGBufferTexture0, uv).rgb;
#endif
#ifdef LIGHT_BUFFER_HDR
    SV_Target0 = vec4(light, 0.0);
#else
    SV_Target0 = vec4(exp2(-light), 1.0);
#endif
}
#endif
