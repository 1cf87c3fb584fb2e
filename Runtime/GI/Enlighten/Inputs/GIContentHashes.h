#pragma once
// 128-bit hashes of what the GI kit's result depends on, so that lights, materials and the
// environment are sent again only when they changed. "Append x to h" hashes x's bytes with h's two
// words as seeds and takes the result; floats that must survive tiny changes are quantised to
// the integer part of x * 1000 + 0.5 first.
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Hash/Hash128.h"

class Light;
class Material;
struct Matrix4x4f;
struct Vector3f;

void HashAppend(Hash128& h, const void* data, size_t length);
template<class T>
void HashAppendValue(Hash128& h, const T& value)
{
    HashAppend(h, &value, sizeof(value));
}

// h with each further hash appended (16 bytes each), in argument order.
template<class... Hashes>
Hash128 HashCombine(Hash128 h, const Hashes&... hashes)
{
    (HashAppend(h, hashes.bytes, sizeof(hashes.bytes)), ...);
    return h;
}
Hash128 HashHash128Array(const Hash128* hashes, size_t count);
// seed with the text's characters appended (no terminator).
Hash128 HashStringWithSeed(const char* text, const Hash128& seed);

int32_t QuantizeForHash(float value);
Hash128 HashQuantizedVector3(const Vector3f& v);
Hash128 HashQuantizedMatrix(const Matrix4x4f& m);

// Zero for no material. The sorted per-property hashes (name, then texture scale and offset,
// float or colour; texture assignments themselves are left out), then the GI flags, the keywords,
// the active colour space and the albedo boost.
Hash128 ComputeMaterialHash(const Material* material);
// Zero without a Meta pass. Applies the Meta pass once, then hashes as ComputeMaterialHash only
// the properties the pass's programs read, with the pass's flags (its required options and
// pass flags) after the keywords.
Hash128 ComputeMaterialMetaPassHash(Material* material);

// A record whose first and third members point at data: 8 bytes from 8 past the first's target,
// then 8 bytes at the third's. Zero when either is null.
struct PointedPair
{
    const void* first;
    const void* second;
    const void* third;
};
Hash128 HashPointedPair(const PointedPair& record);
// Type, the quantised world matrix (without translation for directional lights), range, spot
// angle, colour, intensity, bounce, shadow type, colour temperature and the project's two
// light-intensity switches.
Hash128 ComputeLightHash(Light& light);
