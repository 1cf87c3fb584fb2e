#ifdef GL_ES
precision highp float;
precision highp int;
#endif
// GUI backgrounds, images, cursors and selections: the texture times the vertex colour and
// "_Color", masked by the GUI clip texture.
uniform vec4 hlslcc_mtx4x4tovan_ObjectToWorld[4];
uniform vec4 hlslcc_mtx4x4tovan_MatrixVP[4];
uniform vec4 hlslcc_mtx4x4tovan_GUIClipTextureMatrix[4];
uniform vec4 _MainTex_ST;
uniform vec4 _Color;
uniform sampler2D _MainTex;
uniform sampler2D _GUIClipTexture;

#ifdef VERTEX
in vec4 in_POSITION0;
in vec4 in_COLOR0;
in vec2 in_TEXCOORD0;
out vec4 vs_COLOR0;
out vec2 vs_TEXCOORD0;
out vec2 vs_TEXCOORD1;

void main()
{
    vs_COLOR0 = in_COLOR0 * _Color;
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    vec4 world = hlslcc_mtx4x4tovan_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4tovan_ObjectToWorld[1] * in_POSITION0.y +
                 hlslcc_mtx4x4tovan_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4tovan_ObjectToWorld[3];
    // The clip texture is addressed in GUI space: 1 inside the GUI clip rect, 0 outside it.
    vec4 clip = hlslcc_mtx4x4tovan_GUIClipTextureMatrix[0] * world.x + hlslcc_mtx4x4tovan_GUIClipTextureMatrix[1] * world.y +
                hlslcc_mtx4x4tovan_GUIClipTextureMatrix[2] * world.z + hlslcc_mtx4x4tovan_GUIClipTextureMatrix[3];
    vs_TEXCOORD1 = clip.xy;
    gl_Position = hlslcc_mtx4x4tovan_MatrixVP[0] * world.x + hlslcc_mtx4x4tovan_MatrixVP[1] * world.y +
                  hlslcc_mtx4x4tovan_MatrixVP[2] * world.z + hlslcc_mtx4x4tovan_MatrixVP[3] * world.w;
}
#endif

#ifdef FRAGMENT
in vec4 vs_COLOR0;
in vec2 vs_TEXCOORD0;
in vec2 vs_TEXCOORD1;

out vec4 SV_Target0;
void main()
{
    vec4 color = texture(_MainTex, vs_TEXCOORD0) * vs_COLOR0;
    color.a *= texture(_GUIClipTexture, vs_TEXCOORD1).a;
    SV_Target0 = color;
}
#endif
