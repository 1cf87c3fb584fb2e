#ifdef GL_ES
precision highp float;
precision highp int;
#endif
// The lit texture shader on the light pre-pass path.
// PREPASS_BASE writes the world normal, as n × 0.5 + 0.5, into the normals buffer (alpha: no
// specular power). PREPASS_FINAL reads the lights gathered at the pixel from _LightBuffer and
// gives rgb = texel × (light + ambient), alpha 1: the forward passes' sum of the same terms. The
// buffer holds exp2(-light) unless the camera renders in HDR (TOVAN_HDR_ON), where it holds the
// light itself.
uniform vec4 hlslcc_mtx4x4tovan_ObjectToWorld[4];
uniform vec4 hlslcc_mtx4x4tovan_MatrixVP[4];
uniform vec4 _MainTex_ST;
uniform vec4 tovan_AmbientSky;
uniform vec4 _ScreenParams;
uniform sampler2D _MainTex;
uniform sampler2D _LightBuffer;

#ifdef VERTEX
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
in vec2 in_TEXCOORD0;
out vec2 vs_TEXCOORD0;
out vec3 vs_NORMAL0;
void main()
{
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    vs_NORMAL0 = hlslcc_mtx4x4tovan_ObjectToWorld[0].xyz * in_NORMAL0.x + hlslcc_mtx4x4tovan_ObjectToWorld[1].xyz * in_NORMAL0.y +
                 hlslcc_mtx4x4tovan_ObjectToWorld[2].xyz * in_NORMAL0.z;
    vec4 world = hlslcc_mtx4x4tovan_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4tovan_ObjectToWorld[1] * in_POSITION0.y +
                 hlslcc_mtx4x4tovan_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4tovan_ObjectToWorld[3];
    gl_Position = hlslcc_mtx4x4tovan_MatrixVP[0] * world.x + hlslcc_mtx4x4tovan_MatrixVP[1] * world.y +
                  hlslcc_mtx4x4tovan_MatrixVP[2] * world.z + hlslcc_mtx4x4tovan_MatrixVP[3] * world.w;
}
#endif

#ifdef FRAGMENT
in vec2 vs_TEXCOORD0;
in vec3 vs_NORMAL0;
out vec4 SV_Target0;
#ifdef PREPASS_BASE
void main()
{
    SV_Target0 = vec4(normalize(vs_NORMAL0) * 0.5 + 0.5, 0.0);
}
#else
void main()
{
    vec3 stored = texture(_LightBuffer, gl_FragCoord.xy / _ScreenParams.xy).rgb;
#ifdef TOVAN_HDR_ON
    vec3 light = stored;
#else
    vec3 light = -log2(max(stored, vec3(1.0 / 65536.0)));
#endif
    vec3 texel = texture(_MainTex, vs_TEXCOORD0).rgb;
    SV_Target0 = vec4(texel * (light + tovan_AmbientSky.rgb), 1.0);
}
#endif
#endif
