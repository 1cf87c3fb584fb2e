#ifdef GL_ES
precision highp float;
precision highp int;
#endif
uniform vec4 hlslcc_mtx4x4tovan_ObjectToWorld[4];
uniform vec4 hlslcc_mtx4x4tovan_MatrixVP[4];
uniform samplerCube _MainTex;
uniform float _Texel;
uniform float _Scale;
uniform float _Radius;
uniform float _Level;
#ifdef VERTEX
in vec4 in_POSITION0;
in vec3 in_TEXCOORD0;
out vec3 vs_TEXCOORD0;
void main()
{
    // The texture coordinate is the direction of the cube texel this corner covers.
    vs_TEXCOORD0 = in_TEXCOORD0;
    vec4 world = hlslcc_mtx4x4tovan_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4tovan_ObjectToWorld[1] * in_POSITION0.y +
                 hlslcc_mtx4x4tovan_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4tovan_ObjectToWorld[3];
    gl_Position = hlslcc_mtx4x4tovan_MatrixVP[0] * world.x + hlslcc_mtx4x4tovan_MatrixVP[1] * world.y +
                  hlslcc_mtx4x4tovan_MatrixVP[2] * world.z + hlslcc_mtx4x4tovan_MatrixVP[3] * world.w;
}
#endif

#ifdef FRAGMENT
in vec3 vs_TEXCOORD0;
out vec4 SV_Target0;
// A box of 7 x 7 taps over the tangent plane of the direction, _Radius texels of the written mip
// to each side, read from the level below.
void main()
{
    vec3 direction = normalize(vs_TEXCOORD0);
    vec3 up = abs(direction.y) < 0.999 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);
    vec3 tangent = normalize(cross(up, direction));
    vec3 bitangent = cross(direction, tangent);
    float spacing = 2.0 * _Texel * _Scale;
    vec4 sum = vec4(0.0);
    for (int i = -3; i <= 3; ++i)
    {
        for (int j = -3; j <= 3; ++j)
        {
            vec2 offset = vec2(float(i), float(j)) * (_Radius / 3.0) * spacing;
            sum += textureLod(_MainTex, direction + tangent * offset.x + bitangent * offset.y, _Level);
        }
    }
    SV_Target0 = sum / 49.0;
}
#endif
