/*
 * Turns one contiguous tile block into typed section pointers without copying: the header's counts
 * give the section offsets and everything is then read in place, so a view is usable only while
 * its block stays alive and unmoved.
 */
#include "Modules/AI/Carving/CarveTileView.h"

namespace Tovan
{
CarveTileView MapCarveTile(const unsigned char* data)
{
    CarveTileView view;
    view.header = reinterpret_cast<const NavMeshHeader*>(data);
    const NavMeshTileLayout layout = ComputeNavMeshTileLayout(*view.header);
    view.vertices = reinterpret_cast<const Vector3f*>(data + layout.verts);
    view.polygons = reinterpret_cast<const NavMeshPoly*>(data + layout.polys);
    view.detailMeshes = reinterpret_cast<const NavMeshPolyDetail*>(data + layout.detailMeshes);
    view.detailVertices = reinterpret_cast<const Vector3f*>(data + layout.detailVerts);
    view.detailTriangles = reinterpret_cast<const uint16_t*>(data + layout.detailTris);
    return view;
}

Vector3f CarveTileCentre(const NavMeshHeader& h)
{
    return Vector3f((h.bmin[0] + h.bmax[0]) * 0.5f, (h.bmin[1] + h.bmax[1]) * 0.5f, (h.bmin[2] + h.bmax[2]) * 0.5f);
}
} // namespace Tovan
