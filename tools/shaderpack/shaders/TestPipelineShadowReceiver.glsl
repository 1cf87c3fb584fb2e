#ifdef GL_ES
precision highp float;
precision highp int;
precision highp sampler2DShadow;
#endif
// A receiver of a script pipeline's shadow map: the ambient colour plus the light's where the map
// sees no caster nearer the light. Each of four cascades has its world-to-shadow matrix (by rows)
// and its culling sphere (centre, squared radius); a point takes the first sphere it lies in.
uniform vec4 hlslcc_mtx4x4tovan_ObjectToWorld[4];
uniform vec4 hlslcc_mtx4x4tovan_MatrixVP[4];
uniform vec4 _Ambient;
uniform vec4 _LightTerm;
uniform vec4 _Cascade0Row0;
uniform vec4 _Cascade0Row1;
uniform vec4 _Cascade0Row2;
uniform vec4 _Cascade0Row3;
uniform vec4 _Cascade1Row0;
uniform vec4 _Cascade1Row1;
uniform vec4 _Cascade1Row2;
uniform vec4 _Cascade1Row3;
uniform vec4 _Cascade2Row0;
uniform vec4 _Cascade2Row1;
uniform vec4 _Cascade2Row2;
uniform vec4 _Cascade2Row3;
uniform vec4 _Cascade3Row0;
uniform vec4 _Cascade3Row1;
uniform vec4 _Cascade3Row2;
uniform vec4 _Cascade3Row3;
uniform vec4 _Sphere0;
uniform vec4 _Sphere1;
uniform vec4 _Sphere2;
uniform sampler2DShadow _ShadowMap;

#ifdef VERTEX
in vec4 in_POSITION0;
out vec3 vs_TEXCOORD0;
void main()
{
    vec4 world = hlslcc_mtx4x4tovan_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4tovan_ObjectToWorld[1] * in_POSITION0.y +
                 hlslcc_mtx4x4tovan_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4tovan_ObjectToWorld[3];
    vs_TEXCOORD0 = world.xyz;
    gl_Position = hlslcc_mtx4x4tovan_MatrixVP[0] * world.x + hlslcc_mtx4x4tovan_MatrixVP[1] * world.y +
                  hlslcc_mtx4x4tovan_MatrixVP[2] * world.z + hlslcc_mtx4x4tovan_MatrixVP[3] * world.w;
}
#endif

#ifdef FRAGMENT
in vec3 vs_TEXCOORD0;
out vec4 SV_Target0;
bool Inside(vec4 sphere)
{
    vec3 d = vs_TEXCOORD0 - sphere.xyz;
    return dot(d, d) < sphere.w;
}
void main()
{
    vec4 p = vec4(vs_TEXCOORD0, 1.0);
    vec4 c;
    if (Inside(_Sphere0))
        c = vec4(dot(_Cascade0Row0, p), dot(_Cascade0Row1, p), dot(_Cascade0Row2, p), dot(_Cascade0Row3, p));
    else if (Inside(_Sphere1))
        c = vec4(dot(_Cascade1Row0, p), dot(_Cascade1Row1, p), dot(_Cascade1Row2, p), dot(_Cascade1Row3, p));
    else if (Inside(_Sphere2))
        c = vec4(dot(_Cascade2Row0, p), dot(_Cascade2Row1, p), dot(_Cascade2Row2, p), dot(_Cascade2Row3, p));
    else
        c = vec4(dot(_Cascade3Row0, p), dot(_Cascade3Row1, p), dot(_Cascade3Row2, p), dot(_Cascade3Row3, p));
    float lit = textureProj(_ShadowMap, c);
    SV_Target0 = vec4(_Ambient.rgb + _LightTerm.rgb * lit, 1.0);
}
#endif
