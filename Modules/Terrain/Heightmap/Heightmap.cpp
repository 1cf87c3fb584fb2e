// The heightmap's life: construction, destruction and its stored form.
#include "Modules/Terrain/Heightmap/Heightmap.h"
#include "Modules/Terrain/Heightmap/HeightmapOwner.h"
#include "Runtime/Transfer/Transfer.h"
#include "Runtime/Transfer/TransferFwd.h"

Heightmap::Heightmap(HeightmapOwner* owner)
    : m_Owner(owner),
      m_Heights(kMemTerrain),
      m_PrecomputedError(kMemTerrain),
      m_MinMaxPatchHeights(kMemTerrain),
      m_Width(0),
      m_Height(0),
      m_Levels(0),
      m_Thickness(1.0f),
      m_Scale(1.0f, 1.0f, 1.0f),
      m_PhysicsHeightField(nullptr),
      m_PyramidNeedsRebuild(false)
{
}

Heightmap::~Heightmap()
{
    // The users are not told: each has unlinked itself or goes with the terrain.
    m_Users.DetachAll();
    ReleasePhysicsHeightField();
}

int32_t Heightmap::OwnerInstanceID() const
{
    return m_Owner != nullptr ? m_Owner->GetHeightmapOwnerInstanceID() : 0;
}

template<class TransferFunction>
void Heightmap::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(m_Heights);
    TRANSFER(m_PrecomputedError);
    TRANSFER(m_MinMaxPatchHeights);
    TRANSFER(m_Width);
    TRANSFER(m_Height);
    TRANSFER(m_Thickness);
    TRANSFER(m_Levels);
    TRANSFER(m_Scale);
    // The first version's pyramid is made again, but only by the consistency check that follows
    // every read: here the arrays may not yet have the sizes the levels give.
    if (transfer.IsVersionSmallerOrEqual(1))
        m_PyramidNeedsRebuild = true;
}

#define TOVAN_HEIGHTMAP_TRANSFER_INSTANCE(Kind, ...) template void Heightmap::Transfer<Kind>(Kind & transfer);
TOVAN_FOR_EACH_TRANSFER_KIND(TOVAN_HEIGHTMAP_TRANSFER_INSTANCE)
