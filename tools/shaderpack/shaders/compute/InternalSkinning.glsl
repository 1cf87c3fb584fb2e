#version 430
// Compute skinning: one thread per vertex moves the source vertex by its weighted bone matrices
// into the output buffer, in the same layout. Each kernel is this source with SKIN_BONES (1, 2 or
// 4 bones a vertex) and optionally SKIN_NORMAL and SKIN_TANGENT defined, in the order the device
// numbers them: kernel = (bones / 2) * 4 + tangent * 2 + normal.
//
// Buffers: the pose (one column-major 4 x 4 matrix a bone); the source stream (position, then the
// normal and the tangent when present, 32-bit floats back to back); the skin (a bone index a
// vertex for one bone; 2 or 4 weights then as many indices otherwise); the output (as the source).
layout(local_size_x = 64) in;

uniform uint g_VertCount;
layout(std430, binding = 0) readonly buffer g_mBones { mat4 bones[]; };
layout(std430, binding = 1) readonly buffer g_SourceVBO { float sourceVertices[]; };
layout(std430, binding = 2) readonly buffer g_SourceSkin { uint skin[]; };
layout(std430, binding = 3) writeonly buffer g_MeshVertsOut { float outputVertices[]; };

#ifdef SKIN_NORMAL
const uint kNormalFloats = 3u;
#else
const uint kNormalFloats = 0u;
#endif
#ifdef SKIN_TANGENT
const uint kTangentFloats = 4u;
#else
const uint kTangentFloats = 0u;
#endif
const uint kStride = 3u + kNormalFloats + kTangentFloats;

mat4 BlendedMatrix(uint vertex)
{
#if SKIN_BONES == 4
    uint at = vertex * 8u;
    mat4 m = bones[skin[at + 4u]] * uintBitsToFloat(skin[at]);
    for (uint i = 1u; i < 4u; ++i)
    {
        float weight = uintBitsToFloat(skin[at + i]);
        if (weight > 0.0)
            m += bones[skin[at + 4u + i]] * weight;
    }
    return m;
#elif SKIN_BONES == 2
    uint at = vertex * 4u;
    mat4 m = bones[skin[at + 2u]] * uintBitsToFloat(skin[at]);
    float weight = uintBitsToFloat(skin[at + 1u]);
    if (weight > 0.0)
        m += bones[skin[at + 3u]] * weight;
    return m;
#else
    return bones[skin[vertex]];
#endif
}

vec3 ReadVector3(uint at)
{
    return vec3(sourceVertices[at], sourceVertices[at + 1u], sourceVertices[at + 2u]);
}

void WriteVector3(uint at, vec3 value)
{
    outputVertices[at] = value.x;
    outputVertices[at + 1u] = value.y;
    outputVertices[at + 2u] = value.z;
}

void main()
{
    uint vertex = gl_GlobalInvocationID.x;
    if (vertex >= g_VertCount)
        return;
    mat4 m = BlendedMatrix(vertex);
    uint at = vertex * kStride;
    WriteVector3(at, (m * vec4(ReadVector3(at), 1.0)).xyz);
#ifdef SKIN_NORMAL
    WriteVector3(at + 3u, (m * vec4(ReadVector3(at + 3u), 0.0)).xyz);
#endif
#ifdef SKIN_TANGENT
    uint tangent = at + 3u + kNormalFloats;
    WriteVector3(tangent, (m * vec4(ReadVector3(tangent), 0.0)).xyz);
    outputVertices[tangent + 3u] = sourceVertices[tangent + 3u];
#endif
}
