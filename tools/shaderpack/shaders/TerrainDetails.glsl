#ifdef GL_ES
precision highp float;
precision highp int;
#endif
// The terrain's detail objects. Positions are relative to the terrain, whose translation is the
// object-to-world matrix. BILLBOARD grows each quad around its position along the camera's right
// and up vectors by the corner offsets in the tangents' x and y. Grass waves with the phase
// _WaveAndDistance.x at speed .y by amount .z, weighted by the vertex colour's alpha (0 at the
// roots), tinted towards _WavingTint where it bends; VERTEXLIT lights each vertex with the main
// directional light and the ambient colour instead of waving. Every kind fades out with the
// squared distance from the camera (_CameraPosition.xyz) towards _WaveAndDistance.w and is cut
// where the faded alpha falls below _Cutoff.
uniform vec4 hlslcc_mtx4x4tovan_ObjectToWorld[4];
uniform vec4 hlslcc_mtx4x4tovan_MatrixVP[4];
uniform vec4 _WaveAndDistance;
uniform vec4 _WavingTint;
uniform vec4 _CameraPosition;
uniform vec4 _CameraRight;
uniform vec4 _CameraUp;
uniform float _Cutoff;
uniform sampler2D _MainTex;
#ifdef VERTEXLIT
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 _LightColor0;
uniform vec4 tovan_AmbientSky;
#endif

#ifdef VERTEX
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
in vec4 in_COLOR0;
in vec2 in_TEXCOORD0;
#ifdef BILLBOARD
in vec4 in_TANGENT0;
#endif
out vec2 vs_TEXCOORD0;
out vec4 vs_COLOR0;
void main()
{
    vec4 local = vec4(in_POSITION0.xyz, 1.0);
#ifdef BILLBOARD
    local.xyz += in_TANGENT0.x * _CameraRight.xyz + in_TANGENT0.y * _CameraUp.xyz;
#endif
    vec4 color = in_COLOR0;
#ifdef VERTEXLIT
    vec3 normal = normalize(in_NORMAL0);
    float diffuse = max(0.0, dot(normal, normalize(_WorldSpaceLightPos0.xyz)));
    color.rgb *= _LightColor0.rgb * diffuse + tovan_AmbientSky.rgb;
#else
    float weight = in_COLOR0.a * _WaveAndDistance.z;
    float wave = sin(6.2831853 * (local.x * 0.05 + local.z * 0.07) + _WaveAndDistance.x * (1.0 + _WaveAndDistance.y) * 60.0);
    local.xz += vec2(1.0, 0.5) * wave * weight * 0.1;
    color.rgb *= mix(vec3(1.0), _WavingTint.rgb, clamp(weight, 0.0, 1.0) * (wave * 0.5 + 0.5));
#endif
    vec3 offset = local.xyz - _CameraPosition.xyz;
    color.a = clamp(2.0 * (_WaveAndDistance.w - dot(offset, offset)) * _CameraPosition.w, 0.0, 1.0);
    vs_COLOR0 = color;
    vs_TEXCOORD0 = in_TEXCOORD0;
    vec4 world = hlslcc_mtx4x4tovan_ObjectToWorld[0] * local.x + hlslcc_mtx4x4tovan_ObjectToWorld[1] * local.y +
                 hlslcc_mtx4x4tovan_ObjectToWorld[2] * local.z + hlslcc_mtx4x4tovan_ObjectToWorld[3];
    gl_Position = hlslcc_mtx4x4tovan_MatrixVP[0] * world.x + hlslcc_mtx4x4tovan_MatrixVP[1] * world.y +
                  hlslcc_mtx4x4tovan_MatrixVP[2] * world.z + hlslcc_mtx4x4tovan_MatrixVP[3] * world.w;
}
#endif

#ifdef FRAGMENT
in vec2 vs_TEXCOORD0;
in vec4 vs_COLOR0;
out vec4 SV_Target0;
void main()
{
    vec4 color = texture(_MainTex, vs_TEXCOORD0) * vs_COLOR0;
    if (color.a < _Cutoff)
        discard;
    SV_Target0 = vec4(color.rgb, 1.0);
}
#endif
