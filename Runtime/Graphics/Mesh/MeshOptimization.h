#pragma once
// Reorderings that change what order a mesh is drawn in, never what it draws.
class Mesh;

// Every triangle-bearing sub-mesh (strips and quads become triangle lists) is reordered for a
// 16-entry vertex cache; line and point sub-meshes are left as they are.
void OptimizeTriangleOrder(Mesh& mesh);
// The same cache model with the worst choice at every step (for measuring).
void PessimizeTriangleOrder(Mesh& mesh);
// Renumbers the vertices in the order the triangles first use them (sub-mesh after sub-mesh),
// then the vertices of line and point sub-meshes in index order; vertices nothing uses are
// dropped. Channels, bone weights and blend-shape deltas follow the new numbering.
void ReorderVerticesByFirstUse(Mesh& mesh);
