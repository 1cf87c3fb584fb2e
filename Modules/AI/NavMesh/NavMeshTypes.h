#pragma once
// References and status codes of the navigation mesh.
//
// A NavMeshPolyRef names a ground polygon or an off-mesh connection for as long as it exists:
//   bits  0-15  polygon index in its tile, or connection index
//   bits 16-19  kind (0 ground polygon, 1 off-mesh connection)
//   bits 20-47  tile index (all ones for a connection)
//   bits 48-63  salt of the tile slot or connection slot
// Removing a tile or connection bumps its slot's salt, so references made before stop
// validating. The reference 0 means "none".
#include <cstdint>

namespace Tovan
{
typedef uint64_t NavMeshPolyRef;
typedef uint64_t NavMeshTileRef;

// A status is tested by its top bits; the low bits add detail and travel with success results.
typedef uint32_t NavMeshStatus;
constexpr NavMeshStatus kNavMeshFailure = 0x80000000u;
constexpr NavMeshStatus kNavMeshSuccess = 0x40000000u;
constexpr NavMeshStatus kNavMeshInProgress = 0x20000000u;
constexpr NavMeshStatus kNavMeshStatusDetailMask = 0x0ffffffu;
constexpr NavMeshStatus kNavMeshWrongMagic = 0x1;
constexpr NavMeshStatus kNavMeshWrongVersion = 0x2;
constexpr NavMeshStatus kNavMeshOutOfMemory = 0x4;
constexpr NavMeshStatus kNavMeshInvalidParam = 0x8;
constexpr NavMeshStatus kNavMeshBufferTooSmall = 0x10;
constexpr NavMeshStatus kNavMeshOutOfNodes = 0x20;
constexpr NavMeshStatus kNavMeshPartialResult = 0x40;

inline bool NavMeshStatusFailed(NavMeshStatus status) { return (status & kNavMeshFailure) != 0; }
inline bool NavMeshStatusSucceed(NavMeshStatus status) { return (status & kNavMeshSuccess) != 0; }
inline bool NavMeshStatusInProgress(NavMeshStatus status) { return (status & kNavMeshInProgress) != 0; }
inline bool NavMeshStatusDetail(NavMeshStatus status, NavMeshStatus detail) { return (status & detail) != 0; }

enum NavMeshPolyKind : uint32_t
{
    kPolyTypeGround = 0,
    kPolyTypeOffMeshConnection = 1,
};

constexpr uint32_t kNavMeshTileIndexMask = 0xFFFFFFF;
// Bits 16-47 of every connection reference: kind 1 and a tile index of all ones.
constexpr uint64_t kNavMeshConnectionRefBits = 0xFFFFFFF10000ull;

inline uint32_t DecodePolyIdPoly(NavMeshPolyRef ref) { return uint32_t(ref & 0xFFFF); }
inline uint32_t DecodePolyIdKind(NavMeshPolyRef ref) { return uint32_t((ref >> 16) & 0xF); }
inline uint32_t DecodePolyIdTile(NavMeshPolyRef ref) { return uint32_t((ref >> 20) & kNavMeshTileIndexMask); }
inline uint32_t DecodePolyIdSalt(NavMeshPolyRef ref) { return uint32_t(ref >> 48); }
inline bool IsOffMeshConnectionRef(NavMeshPolyRef ref) { return DecodePolyIdKind(ref) == kPolyTypeOffMeshConnection; }

inline NavMeshTileRef EncodeTileRef(uint32_t salt, uint32_t tileIndex)
{
    return (uint64_t(salt & 0xFFFF) << 48) | (uint64_t(tileIndex & kNavMeshTileIndexMask) << 20);
}
inline NavMeshPolyRef EncodeOffMeshConnectionRef(uint32_t salt, uint32_t index)
{
    return (uint64_t(salt & 0xFFFF) << 48) + kNavMeshConnectionRefBits + (index & 0xFFFF);
}
// The next salt of a slot: 16 bits wide, never 0.
inline uint32_t NextNavMeshSalt(uint32_t salt)
{
    const uint32_t next = (salt + 1) & 0xFFFF;
    return next == 0 ? 1 : next;
}
} // namespace Tovan
