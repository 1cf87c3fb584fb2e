// The script calls of grids and grid layouts: each finds the engine object behind the managed one
// (a null or destroyed object raises the script's NullReferenceException), copies the structure
// arguments in, calls the layout operation and copies the result out. The layout operations are
// virtual, so the GridLayout calls on a tilemap answer as the tilemap does.
#include "Modules/Grid/Scripting/GridBindings.h"

#include "Modules/Grid/Grid.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ObjectModelBindingSupport.h"

namespace
{
// The managed classes guarantee the engine classes behind them.
GridLayout& Layout(ScriptingObjectPtr self) { return BoundSelf<GridLayout>(self); }
// Needed by the setters, which GridLayout does not declare; a tilemap can be read through Layout
// but not changed through here.
Grid& GridOf(ScriptingObjectPtr self) { return BoundSelf<Grid>(self); }

// Structures leave through the out pointer, while plain integers, as in get_cellLayout, are
// returned directly. The managed declarations have to follow the same split.
void GridLayout_INTERNAL_get_cellSize(ScriptingObjectPtr self, Vector3f* out) { *out = Layout(self).GetCellSize(); }
void GridLayout_INTERNAL_get_cellGap(ScriptingObjectPtr self, Vector3f* out) { *out = Layout(self).GetCellGap(); }
int32_t GridLayout_get_cellLayout(ScriptingObjectPtr self) { return Layout(self).GetCellLayout(); }
int32_t GridLayout_get_cellSwizzle(ScriptingObjectPtr self) { return Layout(self).GetCellSwizzle(); }
// The operation returns its result by value, so the store into out comes after the input has been
// fully used.
void GridLayout_INTERNAL_CALL_CellToLocal(ScriptingObjectPtr self, const Vector3Int* cell, Vector3f* out) { *out = Layout(self).CellToLocal(*cell); }
// Gives a whole cell, with the floor tolerance applied; the interpolated variant below keeps the
// fraction.
void GridLayout_INTERNAL_CALL_LocalToCell(ScriptingObjectPtr self, const Vector3f* local, Vector3Int* out) { *out = Layout(self).LocalToCell(*local); }
void GridLayout_INTERNAL_CALL_CellToLocalInterpolated(ScriptingObjectPtr self, const Vector3f* cell, Vector3f* out)
{
    *out = Layout(self).CellToLocalInterpolated(*cell);
}
// A local x of 2.25 on a unit grid answers 2.25 here, where LocalToCell answers 2.
void GridLayout_INTERNAL_CALL_LocalToCellInterpolated(ScriptingObjectPtr self, const Vector3f* local, Vector3f* out)
{
    *out = Layout(self).LocalToCellInterpolated(*local);
}
// The world calls include the transform of the object, so the same cell can answer differently
// after the object moves, while the local calls above do not depend on it.
void GridLayout_INTERNAL_CALL_CellToWorld(ScriptingObjectPtr self, const Vector3Int* cell, Vector3f* out) { *out = Layout(self).CellToWorld(*cell); }
void GridLayout_INTERNAL_CALL_WorldToCell(ScriptingObjectPtr self, const Vector3f* world, Vector3Int* out) { *out = Layout(self).WorldToCell(*world); }
void GridLayout_INTERNAL_CALL_LocalToWorld(ScriptingObjectPtr self, const Vector3f* local, Vector3f* out) { *out = Layout(self).LocalToWorld(*local); }
void GridLayout_INTERNAL_CALL_WorldToLocal(ScriptingObjectPtr self, const Vector3f* world, Vector3f* out) { *out = Layout(self).WorldToLocal(*world); }
// The Vector3Int argument selects the single-cell overload. The overload for a block of cells has
// no entry in this table.
void GridLayout_INTERNAL_CALL_GetBoundsLocal(ScriptingObjectPtr self, const Vector3Int* cell, AABB* out) { *out = Layout(self).GetBoundsLocal(*cell); }
void GridLayout_INTERNAL_CALL_GetLayoutCellCenter(ScriptingObjectPtr self, Vector3f* out) { *out = Layout(self).GetLayoutCellCenter(); }

// For a grid this answers the same as the GridLayout call, because both end in the same virtual
// getter.
void Grid_INTERNAL_get_cellSize(ScriptingObjectPtr self, Vector3f* out) { *out = GridOf(self).GetCellSize(); }
// A size with a NaN or infinite component is dropped without an exception: the script reads back
// the old value and no message goes out.
void Grid_INTERNAL_set_cellSize(ScriptingObjectPtr self, const Vector3f* value) { GridOf(self).SetCellSize(*value); }
void Grid_INTERNAL_get_cellGap(ScriptingObjectPtr self, Vector3f* out) { *out = GridOf(self).GetCellGap(); }
void Grid_INTERNAL_set_cellGap(ScriptingObjectPtr self, const Vector3f* value) { GridOf(self).SetCellGap(*value); }
int32_t Grid_get_cellLayout(ScriptingObjectPtr self) { return GridOf(self).GetCellLayout(); }
// Accepts any integer. A script that sets 2 reads 2 back until the consistency check returns it to
// 0.
void Grid_set_cellLayout(ScriptingObjectPtr self, int32_t value) { GridOf(self).SetCellLayout(value); }
int32_t Grid_get_cellSwizzle(ScriptingObjectPtr self) { return GridOf(self).GetCellSwizzle(); }
// An out-of-range order is likewise kept and read back, but converts as XYZ.
void Grid_set_cellSwizzle(ScriptingObjectPtr self, int32_t value) { GridOf(self).SetCellSwizzle(value); }
// Takes no object, so it works without a grid and has no null case to raise.
void Grid_INTERNAL_CALL_Swizzle(int32_t swizzle, const Vector3f* value, Vector3f* out) { *out = Grid::Swizzle(swizzle, *value); }
void Grid_INTERNAL_CALL_InverseSwizzle(int32_t swizzle, const Vector3f* value, Vector3f* out) { *out = Grid::InverseSwizzle(swizzle, *value); }

// One token yields both halves of an entry: the text after the class name and the function with
// the matching prefix. Renaming a function therefore renames the script call it answers, and the
// managed side must change with it.
#define GRID_LAYOUT_CALL(name) {"TovanEngine.GridLayout::" #name, reinterpret_cast<const void*>(GridLayout_##name)}
// The cast to a plain pointer drops the signature, so the compiler cannot notice when a native's
// parameters stop matching its managed declaration.
#define GRID_CALL(name) {"TovanEngine.Grid::" #name, reinterpret_cast<const void*>(Grid_##name)}
// A function above is reachable from scripts only through its row here. The null pair must stay
// last, since the array is handed over without a length.
const InternalCallEntry kGridCalls[] = {
    GRID_LAYOUT_CALL(INTERNAL_get_cellSize),
    GRID_LAYOUT_CALL(INTERNAL_get_cellGap),
    GRID_LAYOUT_CALL(get_cellLayout),
    GRID_LAYOUT_CALL(get_cellSwizzle),
    GRID_LAYOUT_CALL(INTERNAL_CALL_CellToLocal),
    GRID_LAYOUT_CALL(INTERNAL_CALL_LocalToCell),
    GRID_LAYOUT_CALL(INTERNAL_CALL_CellToLocalInterpolated),
    GRID_LAYOUT_CALL(INTERNAL_CALL_LocalToCellInterpolated),
    GRID_LAYOUT_CALL(INTERNAL_CALL_CellToWorld),
    GRID_LAYOUT_CALL(INTERNAL_CALL_WorldToCell),
    GRID_LAYOUT_CALL(INTERNAL_CALL_LocalToWorld),
    GRID_LAYOUT_CALL(INTERNAL_CALL_WorldToLocal),
    GRID_LAYOUT_CALL(INTERNAL_CALL_GetBoundsLocal),
    GRID_LAYOUT_CALL(INTERNAL_CALL_GetLayoutCellCenter),
    GRID_CALL(INTERNAL_get_cellSize),
    GRID_CALL(INTERNAL_set_cellSize),
    GRID_CALL(INTERNAL_get_cellGap),
    GRID_CALL(INTERNAL_set_cellGap),
    GRID_CALL(get_cellLayout),
    GRID_CALL(set_cellLayout),
    GRID_CALL(get_cellSwizzle),
    GRID_CALL(set_cellSwizzle),
    GRID_CALL(INTERNAL_CALL_Swizzle),
    GRID_CALL(INTERNAL_CALL_InverseSwizzle),
    {nullptr, nullptr},
};
#undef GRID_CALL
#undef GRID_LAYOUT_CALL
} // namespace

// Passes the whole table at once; the grid module calls this at its internal-call stage.
void RegisterGridBindings() { RegisterInternalCallBlock(kGridCalls); }
// Returns the registered array itself, not a copy; it has static storage, so the pointer stays
// valid.
const InternalCallEntry* GetGridBindingTable() { return kGridCalls; }
