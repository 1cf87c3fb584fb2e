#ifdef GL_ES
precision highp float;
precision highp int;
#endif
uniform vec4 hlslcc_mtx4x4tovan_ObjectToWorld[4];
uniform vec4 hlslcc_mtx4x4tovan_MatrixVP[4];
uniform vec4 _MainTex_ST;
uniform float _faceIndex;
uniform samplerCube _MainTex;

#ifdef VERTEX
in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
out vec2 vs_TEXCOORD0;
void main()
{
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    vec4 world = hlslcc_mtx4x4tovan_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4tovan_ObjectToWorld[1] * in_POSITION0.y +
                 hlslcc_mtx4x4tovan_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4tovan_ObjectToWorld[3];
    gl_Position = hlslcc_mtx4x4tovan_MatrixVP[0] * world.x + hlslcc_mtx4x4tovan_MatrixVP[1] * world.y +
                  hlslcc_mtx4x4tovan_MatrixVP[2] * world.z + hlslcc_mtx4x4tovan_MatrixVP[3] * world.w;
}
#endif

#ifdef FRAGMENT
in vec2 vs_TEXCOORD0;
out vec4 SV_Target0;
// The direction whose cube lookup lands on texel (u, v) of the face: the inverse of the face
// selection rule, so that a face drawn this way is copied texel for texel.
vec3 FaceDirection(int face, vec2 uv)
{
    float s = uv.x * 2.0 - 1.0;
    float t = uv.y * 2.0 - 1.0;
    if (face == 0) return vec3(1.0, -t, -s);
    if (face == 1) return vec3(-1.0, -t, s);
    if (face == 2) return vec3(s, 1.0, t);
    if (face == 3) return vec3(s, -1.0, -t);
    if (face == 4) return vec3(s, -t, 1.0);
    return vec3(-s, -t, -1.0);
}
void main()
{
    SV_Target0 = texture(_MainTex, FaceDirection(int(_faceIndex + 0.5), vs_TEXCOORD0));
}
#endif
