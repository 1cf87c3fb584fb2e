#ifdef GL_ES
precision highp float;
precision highp int;
#endif
// Far terrain trees as camera-facing quads cut from the tree imposter texture. Each vertex sits at
// its tree's ground point (world space); the second texture coordinate holds its corner's offset
// along the imposter camera's right (x) and up (y) axes, the first the strip's horizontal texture
// coordinate (x) and, by its sign, the quad's bottom or top row (y). The vertex colour tints the
// picture; trees beyond the tree distance (_TreeBillboardDistances.x, squared) are dropped.
uniform vec4 hlslcc_mtx4x4tovan_MatrixVP[4];
uniform vec4 _TreeBillboardCameraRight;
uniform vec4 _TreeBillboardCameraUp;
uniform vec4 _TreeBillboardCameraFront;
uniform vec4 _TreeBillboardCameraPos;
uniform vec4 _TreeBillboardDistances;
uniform float _Cutoff;
uniform sampler2D _MainTex;

#ifdef VERTEX
in vec4 in_POSITION0;
in vec4 in_COLOR0;
in vec2 in_TEXCOORD0;
in vec2 in_TEXCOORD1;
out vec2 vs_TEXCOORD0;
out vec4 vs_COLOR0;
void main()
{
    vec3 ground = in_POSITION0.xyz;
    vec3 offset = ground - _TreeBillboardCameraPos.xyz;
    vec4 color = in_COLOR0;
    color.a = dot(offset.xz, offset.xz) < _TreeBillboardDistances.x ? 1.0 : 0.0;
    vec3 world = ground + in_TEXCOORD1.x * _TreeBillboardCameraRight.xyz + in_TEXCOORD1.y * _TreeBillboardCameraUp.xyz;
    vs_COLOR0 = color;
    vs_TEXCOORD0 = vec2(in_TEXCOORD0.x, in_TEXCOORD0.y > 0.0 ? 1.0 : 0.0);
    gl_Position = hlslcc_mtx4x4tovan_MatrixVP[0] * world.x + hlslcc_mtx4x4tovan_MatrixVP[1] * world.y +
                  hlslcc_mtx4x4tovan_MatrixVP[2] * world.z + hlslcc_mtx4x4tovan_MatrixVP[3];
}
#endif

#ifdef FRAGMENT
in vec2 vs_TEXCOORD0;
in vec4 vs_COLOR0;
out vec4 SV_Target0;
void main()
{
    vec4 picture = texture(_MainTex, vs_TEXCOORD0);
    if (picture.a < _Cutoff || vs_COLOR0.a <= 0.0)
        discard;
    SV_Target0 = vec4(picture.rgb * vs_COLOR0.rgb, 1.0);
}
#endif
