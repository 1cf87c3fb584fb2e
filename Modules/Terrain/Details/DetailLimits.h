#pragma once
// The vertex limit of one detail patch mesh: below 65536 so that every mesh stays addressable
// with 16-bit indices.
#include <cstdint>

const int32_t kMaxDetailPatchVertices = 65000;
