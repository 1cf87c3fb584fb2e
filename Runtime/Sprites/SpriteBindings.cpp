// Script calls of Sprite, Sprites.DataUtility, SpriteRenderer, the sprite atlas and its manager,
// and SortingGroup. Every instance call resolves its receiver first (a null or destroyed object
// raises a NullReferenceException with an empty message). Raising unwinds past native frames
// without running destructors, so a call raises before it builds anything that owns memory.
#include "Runtime/Sprites/SpriteBindings.h"

#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ScriptingStringArgument.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/ObjectInstantiation.h"
#include "Runtime/Sprites/SortingGroup.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Sprites/SpriteAtlas.h"
#include "Runtime/Sprites/SpriteAtlasManager.h"
#include "Runtime/Sprites/SpriteRenderData.h"
#include "Runtime/Sprites/SpriteRenderer.h"

namespace
{
// Maps a script object to a reference to the native T behind it. An object of another type raises
// the same exception as a null one, so the static_cast runs just on a proven T. Raising does not
// return, which is why callers use the reference without a check of their own. The reference
// carries no ownership.
template<class T>
T& Receiver(ScriptingObjectPtr self)
{
    // The lookup gives null when the script object has no native object behind it, for example
    // after destruction; the type test may run only after that check.
    Object* object = GetEngineObjectFromScriptingObject(self);
    if (object == nullptr || !object->Is<T>())
        RaiseNullException();
    return static_cast<T&>(*object);
}

// Packed but not rectangle-packed: the texture rectangle means nothing.
bool IsTightlyPacked(const Sprite& sprite)
{
    // Looks at the two lowest bits together: bit 0 says packed, bit 1 says rectangle mode. The
    // value 1 is packed without rectangle mode; 3 is packed as a rectangle, and 0 or 2 is not
    // packed, so both of those pass the texture rectangle calls.
    return (sprite.GetRenderData().settingsRaw & 3u) == 1u;
}

// Tests the packed bit alone, whatever the mode. The packing mode and rotation calls use it as
// their precondition.
bool IsPacked(const Sprite& sprite)
{
    return (sprite.GetRenderData().settingsRaw & kSpritePackedBit) != 0;
}

// Shortens the lookup of a core class when an array of that element type has to be created.
ScriptingClassPtr CoreClass(CoreScriptingClassIndex index)
{
    return GetCoreScriptingClasses().Class(index);
}

// ---- Sprite ----------------------------------------------------------------------------------------

ScriptingObjectPtr Sprite_CUSTOM_INTERNAL_CALL_Create(ScriptingObjectPtr textureObject, const Rectf& rect, const Vector2f& pivot, float pixelsPerUnit,
                                                      uint32_t extrude, int32_t meshType, const Vector4f& border)
{
    // The texture is an argument and not a receiver, so it does not go through Receiver: a null,
    // destroyed or non-Texture2D object gives a null sprite instead of an exception.
    Object* object = GetEngineObjectFromScriptingObject(textureObject);
    if (object == nullptr || !object->Is<Texture2D>())
        return nullptr;
    // The size test below uses the data width and height of the texture, the same measure
    // WriteTiledSpriteUVs divides by.
    Texture2D& texture = static_cast<Texture2D&>(*object);
    const int32_t width = texture.GetDataWidth(), height = texture.GetDataHeight();
    // Compares the right and top edges with the texture. On a 128 wide texture, x 100 with width
    // 28 ends exactly at 128 and is accepted, while width 30 ends at 130 and raises.
    if (rect.x + rect.width > float(width) || rect.y + rect.height > float(height))
        RaiseArgumentException("Could not create sprite (%f, %f, %f, %f) from a %dx%d texture.", rect.x, rect.y, rect.width, rect.height, width, height);
    // Written as a negated comparison so that NaN raises too; a plain test for values of 0 or less
    // would let it through.
    if (!(pixelsPerUnit > 0.0f))
        RaiseArgumentException("PixelToUnits must be set to a positive non-zero value.");
    // A plain array on the stack owns no heap memory, and both checks that can raise have already
    // run by this point.
    char error[256] = {};
    Sprite* sprite = CreateSprite(texture, rect, pivot, pixelsPerUnit, extrude, meshType, border, error, sizeof(error));
    return GetScriptingWrapper(sprite);
}

// Struct results travel through an out pointer instead of the return value, here and in the other
// calls with an out parameter. If the receiver raises, out has not been written.
void Sprite_INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* out)
{
    Receiver<Sprite>(self).GetBounds(*out, Vector2f(0, 0), false, false);
}

void Sprite_INTERNAL_get_rect(ScriptingObjectPtr self, Rectf* out)
{
    *out = Receiver<Sprite>(self).GetRect();
}

float Sprite_get_pixelsPerUnit(ScriptingObjectPtr self)
{
    return Receiver<Sprite>(self).GetPixelsToUnits();
}

void Sprite_INTERNAL_get_border(ScriptingObjectPtr self, Vector4f* out)
{
    *out = Receiver<Sprite>(self).GetBorder();
}

// The sprite keeps its pivot as a fraction of its rectangle, and scripts get it in pixels. A 64 x
// 32 rectangle with pivot (0.5, 0.25) gives (32, 8). The position of the rectangle is not added,
// so the result is relative to its corner.
void Sprite_Internal_GetPivot(ScriptingObjectPtr self, Vector2f* out)
{
    const Sprite& sprite = Receiver<Sprite>(self);
    *out = Vector2f(sprite.GetRect().width * sprite.GetPivot().x, sprite.GetRect().height * sprite.GetPivot().y);
}

void Sprite_INTERNAL_get_textureRect(ScriptingObjectPtr self, Rectf* out)
{
    const Sprite& sprite = Receiver<Sprite>(self);
    // Checked before out is written. Unpacked sprites and rectangle-packed ones go on to the
    // stored rectangle.
    if (IsTightlyPacked(sprite))
        RaiseTovanException("Sprite is not rectangle-packed. TextureRect is invalid.");
    *out = sprite.GetRenderData().textureRect;
}

void Sprite_Internal_GetTextureRectOffset(ScriptingObjectPtr self, Vector2f* out)
{
    const Sprite& sprite = Receiver<Sprite>(self);
    // The offset belongs to the texture rectangle, so it is refused under the same condition.
    if (IsTightlyPacked(sprite))
        RaiseTovanException("Sprite is not rectangle-packed. TextureRectOffset is invalid.");
    *out = sprite.GetRenderData().textureRectOffset;
}

// Never raises for an unpacked sprite, so a script can ask this before it reads the packing mode
// or rotation, which do raise.
uint8_t Sprite_get_packed(ScriptingObjectPtr self)
{
    return IsPacked(Receiver<Sprite>(self));
}

int32_t Sprite_get_packingMode(ScriptingObjectPtr self)
{
    const Sprite& sprite = Receiver<Sprite>(self);
    // The mode bit has a meaning just for packed sprites, so an unpacked one raises instead of
    // reporting mode 0.
    if (!IsPacked(sprite))
        RaiseTovanException("Sprite is not packed.");
    // Bit 1 of the settings: 0 is the tight case that IsTightlyPacked finds, 1 is rectangle
    // packing. A raw value of 3 gives 1.
    return int32_t((sprite.GetRenderData().settingsRaw >> 1) & 1u);
}

int32_t Sprite_get_packingRotation(ScriptingObjectPtr self)
{
    const Sprite& sprite = Receiver<Sprite>(self);
    if (!IsPacked(sprite))
        RaiseTovanException("Sprite is not packed.");
    // The four bits above the mode bit, so the result lies between 0 and 15. A raw value of 11
    // (binary 1011) is packed, in mode 1, with rotation 2.
    return int32_t((sprite.GetRenderData().settingsRaw >> 2) & 15u);
}

ScriptingObjectPtr Sprite_get_texture(ScriptingObjectPtr self)
{
    // Read from the render data, so the result is the texture the sprite is drawn from at present,
    // not necessarily the one it was created with.
    return GetScriptingWrapper(Receiver<Sprite>(self).GetRenderData().texture.Get());
}

ScriptingObjectPtr Sprite_get_associatedAlphaSplitTexture(ScriptingObjectPtr self)
{
    return GetScriptingWrapper(Receiver<Sprite>(self).GetRenderData().alphaTexture.Get());
}

// The first two floats of a channel of every vertex, into a new Vector2 array.
ScriptingArrayPtr VertexChannelArray(const Sprite& sprite, int channel)
{
    // Acquiring holds the shared mesh data while this function reads it. The channel pointer below
    // points into that data, so it may not be used after the release at the end.
    SharedMeshData* shared = sprite.GetRenderData().AcquireSharedData();
    const VertexData& data = shared->m_VertexData;
    // A mesh without the channel leaves first null, which makes count 0. The script then gets an
    // empty array, not null.
    const uint8_t* first = data.HasChannel(channel) ? data.GetChannelPointer(channel) : nullptr;
    const uint32_t count = first != nullptr ? data.GetVertexCount() : 0;
    const uint32_t stride = first != nullptr ? data.GetChannelStride(channel) : 0;
    // The array is created once at its final length, since the loop fills it by index.
    ScriptingArrayPtr array = CreateScriptingArray(CoreClass(kCoreVector2), int32_t(sizeof(Vector2f)), int32_t(count));
    for (uint32_t i = 0; i < count; ++i)
    {
        float v[2];
        // Steps by the channel's stride and takes two floats, so further components such as the z
        // of a position are dropped. With a stride of 24, vertex 3 is read from byte 72. Copying
        // the bytes avoids relying on the alignment of the source.
        std::memcpy(v, first + size_t(i) * stride, sizeof(v));
        *static_cast<Vector2f*>(GetScriptingArrayElementPtr(array, int32_t(i), int32_t(sizeof(Vector2f)))) = Vector2f(v[0], v[1]);
    }
    // Pairs with the acquire above and has to follow the last read through first. An early return
    // added to the loop would need its own release.
    ReleaseSharedMeshData(shared);
    return array;
}

// Gives x and y of each position as stored in the render data; unlike the uv call it does not
// prepare that data first.
ScriptingArrayPtr Sprite_get_vertices(ScriptingObjectPtr self)
{
    return VertexChannelArray(Receiver<Sprite>(self), kShaderChannelVertex);
}

ScriptingArrayPtr Sprite_get_uv(ScriptingObjectPtr self)
{
    // Kept as a reference because the sprite is used twice: its render data is prepared first, so
    // that pending texture coordinate changes are in place, and then read. The result of the
    // preparation is ignored and the channel is returned either way.
    Sprite& sprite = Receiver<Sprite>(self);
    (void)sprite.PrepareRenderData(false);
    return VertexChannelArray(sprite, kShaderChannelTexCoord0);
}

ScriptingArrayPtr Sprite_get_triangles(ScriptingObjectPtr self)
{
    // Follows the same acquire, copy and release order as VertexChannelArray. The indices are
    // copied as one block, because source and script array both hold tightly packed 16-bit values.
    SharedMeshData* shared = Receiver<Sprite>(self).GetRenderData().AcquireSharedData();
    const uint32_t count = shared->GetIndexCount();
    ScriptingArrayPtr array = CreateScriptingArray(GetCommonScriptingClasses().Class(kCommonUInt16), 2, int32_t(count));
    // An empty array has no element 0 to take the address of, so the copy is skipped and the empty
    // array is returned.
    if (count != 0)
        std::memcpy(GetScriptingArrayElementPtr(array, 0, 2), shared->m_IndexBuffer.data(), size_t(count) * 2);
    // Released only after the copy, which reads straight from the index buffer.
    ReleaseSharedMeshData(shared);
    return array;
}

void Sprite_OverrideGeometry(ScriptingObjectPtr self, ScriptingArrayPtr vertices, ScriptingArrayPtr triangles)
{
    Sprite& sprite = Receiver<Sprite>(self);
    // A refusal is logged with the sprite's name and the call returns normally; no exception
    // reaches the script, and the geometry stays as it was.
    if (!sprite.CanOverrideGeometry())
    {
        ErrorStringFormat("Not allowed to override geometry on sprite '%s'", sprite.GetName());
        return;
    }
    // A null array counts as an empty one. Both cases end up as a null pointer with length 0 for
    // the sprite.
    const int32_t vertexCount = vertices != nullptr ? GetScriptingArrayLength(vertices) : 0;
    const int32_t indexCount = triangles != nullptr ? GetScriptingArrayLength(triangles) : 0;
    // Points straight into the script array without a copy. The address of element 0 is taken only
    // when there is one.
    const Vector2f* v = vertexCount > 0 ? static_cast<const Vector2f*>(GetScriptingArrayElementPtr(vertices, 0, int32_t(sizeof(Vector2f)))) : nullptr;
    // The element size of 2 must match the ushort elements of the script array, as in the triangle
    // getter.
    const uint16_t* t = indexCount > 0 ? static_cast<const uint16_t*>(GetScriptingArrayElementPtr(triangles, 0, 2)) : nullptr;
    (void)sprite.OverrideGeometry(v, size_t(vertexCount), t, size_t(indexCount));
}

// ---- Sprites.DataUtility ---------------------------------------------------------------------------

void DataUtility_GetInnerUV(ScriptingObjectPtr sprite, Vector4f* out)
{
    *out = Receiver<Sprite>(sprite).GetInnerUV();
}

void DataUtility_GetOuterUV(ScriptingObjectPtr sprite, Vector4f* out)
{
    *out = Receiver<Sprite>(sprite).GetOuterUV();
}

void DataUtility_GetPadding(ScriptingObjectPtr sprite, Vector4f* out)
{
    *out = Receiver<Sprite>(sprite).GetPadding();
}

void DataUtility_Internal_GetMinSize(ScriptingObjectPtr sprite, Vector2f* out)
{
    // Adds the borders of opposite sides: x with z for the width, y with w for the height. A
    // border of (4, 2, 6, 3) gives (10, 5).
    const Vector4f& border = Receiver<Sprite>(sprite).GetBorder();
    *out = Vector2f(border.x + border.z, border.y + border.w);
}

// ---- SpriteRenderer --------------------------------------------------------------------------------

ScriptingObjectPtr SpriteRenderer_GetSprite_INTERNAL(ScriptingObjectPtr self)
{
    // The renderer refers to its sprite by instance ID, so the object is looked up anew on each
    // call.
    return GetScriptingWrapper(PPtr<Sprite>::FromInstanceID(Receiver<SpriteRenderer>(self).GetSpriteInstanceID()).Get());
}

void SpriteRenderer_SetSprite_INTERNAL(ScriptingObjectPtr self, ScriptingObjectPtr sprite)
{
    // The sprite is passed on as an instance ID, the same form the getter reads back. It is an
    // argument, so it is not run through Receiver and a null sprite does not raise here.
    const InstanceID id = GetInstanceIDFromScriptingObject(sprite);
    Receiver<SpriteRenderer>(self).SetSprite(id);
}

void SpriteRenderer_INTERNAL_get_color(ScriptingObjectPtr self, ColorRGBAf* out)
{
    *out = Receiver<SpriteRenderer>(self).GetColor();
}

void SpriteRenderer_INTERNAL_set_color(ScriptingObjectPtr self, const ColorRGBAf& color)
{
    Receiver<SpriteRenderer>(self).SetColor(color);
}

// Booleans cross the script boundary as one byte, hence uint8_t in these getters and setters.
uint8_t SpriteRenderer_get_flipX(ScriptingObjectPtr self) { return Receiver<SpriteRenderer>(self).GetFlipX(); }
// Turns the byte into a real bool, so any non-zero value counts as true.
void SpriteRenderer_set_flipX(ScriptingObjectPtr self, uint8_t flip) { Receiver<SpriteRenderer>(self).SetFlipX(flip != 0); }
uint8_t SpriteRenderer_get_flipY(ScriptingObjectPtr self) { return Receiver<SpriteRenderer>(self).GetFlipY(); }
void SpriteRenderer_set_flipY(ScriptingObjectPtr self, uint8_t flip) { Receiver<SpriteRenderer>(self).SetFlipY(flip != 0); }
int32_t SpriteRenderer_get_drawMode(ScriptingObjectPtr self) { return Receiver<SpriteRenderer>(self).GetDrawMode(); }
// Modes are passed as plain int32 values, and this layer does no range check; the renderer
// receives the number as the script gave it.
void SpriteRenderer_set_drawMode(ScriptingObjectPtr self, int32_t mode) { Receiver<SpriteRenderer>(self).SetDrawMode(mode); }
int32_t SpriteRenderer_get_tileMode(ScriptingObjectPtr self) { return Receiver<SpriteRenderer>(self).GetSpriteTileMode(); }
void SpriteRenderer_set_tileMode(ScriptingObjectPtr self, int32_t mode) { Receiver<SpriteRenderer>(self).SetSpriteTileMode(mode); }
void SpriteRenderer_INTERNAL_get_size(ScriptingObjectPtr self, Vector2f* out) { *out = Receiver<SpriteRenderer>(self).GetSize(); }
void SpriteRenderer_INTERNAL_set_size(ScriptingObjectPtr self, const Vector2f& size) { Receiver<SpriteRenderer>(self).SetSize(size); }
float SpriteRenderer_get_adaptiveModeThreshold(ScriptingObjectPtr self) { return Receiver<SpriteRenderer>(self).GetAdaptiveModeThreshold(); }
void SpriteRenderer_set_adaptiveModeThreshold(ScriptingObjectPtr self, float threshold)
{
    Receiver<SpriteRenderer>(self).SetAdaptiveModeThreshold(threshold);
}
// Has no setter beside it: the renderer works the answer out, and scripts can only read it.
uint8_t SpriteRenderer_get_shouldSupportTiling(ScriptingObjectPtr self) { return Receiver<SpriteRenderer>(self).ShouldSupportTiling(); }
int32_t SpriteRenderer_get_maskInteraction(ScriptingObjectPtr self) { return Receiver<SpriteRenderer>(self).GetMaskInteraction(); }
void SpriteRenderer_set_maskInteraction(ScriptingObjectPtr self, int32_t interaction)
{
    SpriteRenderer& renderer = Receiver<SpriteRenderer>(self);
    // The value has to be stored before the refresh, or the properties would be rebuilt from the
    // old interaction.
    renderer.SetMaskInteraction(interaction);
    // Even an unchanged value refreshes the material properties.
    renderer.UpdateCustomProperties();
}

void SpriteRenderer_INTERNAL_CALL_GetSpriteBounds(ScriptingObjectPtr self, AABB* out)
{
    // The bounds depend on the draw mode, so the renderer's current one is passed in explicitly.
    const SpriteRenderer& renderer = Receiver<SpriteRenderer>(self);
    *out = renderer.GetSpriteBounds(renderer.GetDrawMode());
}

// ---- Sprite atlas and its manager ------------------------------------------------------------------

void SpriteAtlasManager_Register(ScriptingObjectPtr atlas)
{
    // Without a manager the call does nothing. The atlas is an argument and not a receiver, so it
    // is handed over by instance ID with no null check here.
    if (SpriteAtlasManager* manager = GetSpriteAtlasManagerPtr())
        manager->Register(GetInstanceIDFromScriptingObject(atlas));
}

// The length of the packed list. StoreSpriteCopies counts list entries in the same way, so an
// array of this length has room for the whole list.
int32_t SpriteAtlas_get_spriteCount(ScriptingObjectPtr self) { return int32_t(Receiver<SpriteAtlas>(self).GetPackedSprites().size()); }
uint8_t SpriteAtlas_get_isVariant(ScriptingObjectPtr self) { return Receiver<SpriteAtlas>(self).IsVariant(); }
ScriptingStringPtr SpriteAtlas_get_tag(ScriptingObjectPtr self)
{
    return CreateScriptingStringFromEngineString(Receiver<SpriteAtlas>(self).GetTag());
}

// Clones of the packed sprites, bound to the atlas, into the array's first slots; the manager
// queues no requests for them.
int32_t StoreSpriteCopies(SpriteAtlas& atlas, const dynamic_array<InstanceID>& ids, ScriptingArrayPtr out, int32_t limit)
{
    // The smaller of matches and slots: 5 ids with a limit of 3 store 3 clones and return 3. The
    // remaining ids are not cloned, and slots past count are not touched.
    const int32_t count = std::min(int32_t(ids.size()), limit);
    // Fetched once, so that the same manager is switched off and on again; with no manager both
    // steps are skipped.
    SpriteAtlasManager* manager = GetSpriteAtlasManagerPtr();
    if (manager != nullptr)
        manager->SetRequestRegistrationEnabled(false);
    for (int32_t i = 0; i < count; ++i)
    {
        // An id that no longer resolves still uses up its slot and counts in the result; clone is
        // then null, and the null wrapper goes into the array. Slots therefore stay in step with
        // the ids.
        Sprite* packed = PPtr<Sprite>::FromInstanceID(ids[size_t(i)]).Get();
        Object* clone = packed != nullptr ? CloneSingle(*packed) : nullptr;
        // The atlas is set on the clone, never on the packed sprite, which stays unchanged.
        if (clone != nullptr && clone->Is<Sprite>())
            static_cast<Sprite*>(clone)->SetSpriteAtlas(atlas.GetInstanceID());
        if (out != nullptr)
            SetScriptingArrayObjectElement(out, i, GetScriptingWrapper(clone));
    }
    // Undoes the switch made before the loop. It sets true rather than a remembered state, so it
    // does not nest, and a return placed inside the loop would leave requests switched off.
    if (manager != nullptr)
        manager->SetRequestRegistrationEnabled(true);
    // Tells the script how many leading slots were written.
    return count;
}

int32_t SpriteAtlas_GetSprites(ScriptingObjectPtr self, ScriptingArrayPtr sprites)
{
    SpriteAtlas& atlas = Receiver<SpriteAtlas>(self);
    // The list owns memory, so it is built after the receiver has been resolved.
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    // Gathers plain ids, so that this call and the two lookups by name can share
    // StoreSpriteCopies, and the atlas's own list is not being walked while clones are made.
    for (const PPtr<Sprite>& sprite : atlas.GetPackedSprites())
        ids.push_back(sprite.GetInstanceID());
    // A null array gives a limit of 0: nothing is cloned and the result is 0.
    return StoreSpriteCopies(atlas, ids, sprites, sprites != nullptr ? GetScriptingArrayLength(sprites) : 0);
}

int32_t SpriteAtlas_GetSpritesByName(ScriptingObjectPtr self, ScriptingArrayPtr sprites, ScriptingStringPtr name)
{
    // Resolved first: raising leaves no converted text behind.
    SpriteAtlas& atlas = Receiver<SpriteAtlas>(self);
    core::string text;
    {
        // The argument lives just inside this block. The text is copied out by pointer and length,
        // so the copy stays valid after the converted argument is gone.
        ScriptingStringArgumentText argument(name);
        text.assign(argument.c_str(), argument.size());
    }
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    // Passes false as its last argument, where GetSprite, which stores a single clone, passes
    // true.
    atlas.FindPackedSpritesByName(ids, text, false);
    return StoreSpriteCopies(atlas, ids, sprites, sprites != nullptr ? GetScriptingArrayLength(sprites) : 0);
}

ScriptingObjectPtr SpriteAtlas_GetSprite(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // Resolved first: raising leaves no converted text behind.
    SpriteAtlas& atlas = Receiver<SpriteAtlas>(self);
    // Filled in the block below and kept for the lookup, as in GetSpritesByName.
    core::string text;
    {
        ScriptingStringArgumentText argument(name);
        text.assign(argument.c_str(), argument.size());
    }
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    atlas.FindPackedSpritesByName(ids, text, true);
    // No match gives null to the script, not an exception, and no array is created for it.
    if (ids.empty())
        return nullptr;
    // StoreSpriteCopies writes into a script array, so a one-slot array serves as the way to get a
    // single clone out. Its elements are object references, hence the pointer size.
    ScriptingArrayPtr one = CreateScriptingArray(GetScriptingClassForType(Sprite::GetTypeStatic()), int32_t(sizeof(void*)), 1);
    // The limit of 1 means that at most one clone is made, however many ids were found.
    StoreSpriteCopies(atlas, ids, one, 1);
    // Null when the matching id did not resolve to a sprite that could be cloned.
    return GetScriptingArrayObjectElement(one, 0);
}

// ---- SortingGroup ----------------------------------------------------------------------------------

int32_t SortingGroup_get_sortingLayerID(ScriptingObjectPtr self) { return Receiver<SortingGroup>(self).GetSortingLayerID(); }
void SortingGroup_set_sortingLayerID(ScriptingObjectPtr self, int32_t id) { Receiver<SortingGroup>(self).SetSortingLayerID(id); }
ScriptingStringPtr SortingGroup_get_sortingLayerName(ScriptingObjectPtr self)
{
    return CreateScriptingStringFromEngineString(Receiver<SortingGroup>(self).GetSortingLayerName());
}
void SortingGroup_set_sortingLayerName(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // Resolved before text exists, for the same reason as in the atlas calls: raising would skip
    // the destructor of the string.
    SortingGroup& group = Receiver<SortingGroup>(self);
    core::string text;
    {
        ScriptingStringArgumentText argument(name);
        text.assign(argument.c_str(), argument.size());
    }
    // The name is handed over as a C string, so it ends at the first zero character.
    group.SetSortingLayerName(text.c_str());
}
int32_t SortingGroup_get_sortingOrder(ScriptingObjectPtr self) { return Receiver<SortingGroup>(self).GetSortingOrder(); }
// The order is kept as a 16-bit value, so the usable range is -32768 to 32767, although scripts
// pass an int.
void SortingGroup_set_sortingOrder(ScriptingObjectPtr self, int32_t order) { Receiver<SortingGroup>(self).SetSortingOrder(int16_t(order)); }
// This and the next two calls expose values the group reports about its place among sorting
// groups; they have no setters in the table.
int32_t SortingGroup_get_index(ScriptingObjectPtr self) { return int32_t(Receiver<SortingGroup>(self).GetManagerIndex()); }
int32_t SortingGroup_get_sortingGroupID(ScriptingObjectPtr self) { return int32_t(Receiver<SortingGroup>(self).GetEnclosingIndex()); }
int32_t SortingGroup_get_sortingGroupOrder(ScriptingObjectPtr self) { return int32_t(Receiver<SortingGroup>(self).GetOrderInGroup()); }

// Joins string literals at compile time: "Sprite" and "get_packed" become
// "TovanEngine.Sprite::get_packed", so klass and name must be literals. The cast drops the
// function's type, so the compiler cannot notice a signature that differs from the script
// declaration; change both together.
#define CALL(klass, name, function) {"TovanEngine." klass "::" name, reinterpret_cast<const void*>(function)}
// Holds the calls of Sprite, DataUtility and SpriteRenderer in one block. The pair of null
// pointers marks the end, so new rows go above it.
const InternalCallEntry kSpriteCalls[] = {
    CALL("Sprite", "INTERNAL_CALL_Create", Sprite_CUSTOM_INTERNAL_CALL_Create),
    CALL("Sprite", "INTERNAL_get_bounds", Sprite_INTERNAL_get_bounds),
    CALL("Sprite", "INTERNAL_get_rect", Sprite_INTERNAL_get_rect),
    CALL("Sprite", "get_pixelsPerUnit", Sprite_get_pixelsPerUnit),
    CALL("Sprite", "INTERNAL_get_border", Sprite_INTERNAL_get_border),
    CALL("Sprite", "Internal_GetPivot", Sprite_Internal_GetPivot),
    CALL("Sprite", "INTERNAL_get_textureRect", Sprite_INTERNAL_get_textureRect),
    CALL("Sprite", "Internal_GetTextureRectOffset", Sprite_Internal_GetTextureRectOffset),
    CALL("Sprite", "get_packed", Sprite_get_packed),
    CALL("Sprite", "get_packingMode", Sprite_get_packingMode),
    CALL("Sprite", "get_packingRotation", Sprite_get_packingRotation),
    CALL("Sprite", "get_texture", Sprite_get_texture),
    CALL("Sprite", "get_associatedAlphaSplitTexture", Sprite_get_associatedAlphaSplitTexture),
    CALL("Sprite", "get_vertices", Sprite_get_vertices),
    CALL("Sprite", "get_uv", Sprite_get_uv),
    CALL("Sprite", "get_triangles", Sprite_get_triangles),
    CALL("Sprite", "OverrideGeometry", Sprite_OverrideGeometry),
    CALL("Sprites.DataUtility", "INTERNAL_CALL_GetInnerUV", DataUtility_GetInnerUV),
    CALL("Sprites.DataUtility", "INTERNAL_CALL_GetOuterUV", DataUtility_GetOuterUV),
    CALL("Sprites.DataUtility", "INTERNAL_CALL_GetPadding", DataUtility_GetPadding),
    CALL("Sprites.DataUtility", "Internal_GetMinSize", DataUtility_Internal_GetMinSize),
    CALL("SpriteRenderer", "GetSprite_INTERNAL", SpriteRenderer_GetSprite_INTERNAL),
    CALL("SpriteRenderer", "SetSprite_INTERNAL", SpriteRenderer_SetSprite_INTERNAL),
    CALL("SpriteRenderer", "INTERNAL_get_color", SpriteRenderer_INTERNAL_get_color),
    CALL("SpriteRenderer", "INTERNAL_set_color", SpriteRenderer_INTERNAL_set_color),
    CALL("SpriteRenderer", "get_flipX", SpriteRenderer_get_flipX),
    CALL("SpriteRenderer", "set_flipX", SpriteRenderer_set_flipX),
    CALL("SpriteRenderer", "get_flipY", SpriteRenderer_get_flipY),
    CALL("SpriteRenderer", "set_flipY", SpriteRenderer_set_flipY),
    CALL("SpriteRenderer", "get_drawMode", SpriteRenderer_get_drawMode),
    CALL("SpriteRenderer", "set_drawMode", SpriteRenderer_set_drawMode),
    CALL("SpriteRenderer", "get_tileMode", SpriteRenderer_get_tileMode),
    CALL("SpriteRenderer", "set_tileMode", SpriteRenderer_set_tileMode),
    CALL("SpriteRenderer", "INTERNAL_get_size", SpriteRenderer_INTERNAL_get_size),
    CALL("SpriteRenderer", "INTERNAL_set_size", SpriteRenderer_INTERNAL_set_size),
    CALL("SpriteRenderer", "get_adaptiveModeThreshold", SpriteRenderer_get_adaptiveModeThreshold),
    CALL("SpriteRenderer", "set_adaptiveModeThreshold", SpriteRenderer_set_adaptiveModeThreshold),
    CALL("SpriteRenderer", "get_shouldSupportTiling", SpriteRenderer_get_shouldSupportTiling),
    CALL("SpriteRenderer", "get_maskInteraction", SpriteRenderer_get_maskInteraction),
    CALL("SpriteRenderer", "set_maskInteraction", SpriteRenderer_set_maskInteraction),
    CALL("SpriteRenderer", "INTERNAL_CALL_GetSpriteBounds", SpriteRenderer_INTERNAL_CALL_GetSpriteBounds),
    {nullptr, nullptr},
};

// The class names include their namespace part, Q2D, because the macro adds just the engine
// prefix. The null pair closes the table here as well.
const InternalCallEntry kSpriteAtlasCalls[] = {
    CALL("Q2D.SpriteAtlasManager", "Register", SpriteAtlasManager_Register),
    CALL("Q2D.SpriteAtlas", "get_spriteCount", SpriteAtlas_get_spriteCount),
    CALL("Q2D.SpriteAtlas", "get_isVariant", SpriteAtlas_get_isVariant),
    CALL("Q2D.SpriteAtlas", "get_tag", SpriteAtlas_get_tag),
    CALL("Q2D.SpriteAtlas", "GetSprites", SpriteAtlas_GetSprites),
    CALL("Q2D.SpriteAtlas", "GetSpritesByName", SpriteAtlas_GetSpritesByName),
    CALL("Q2D.SpriteAtlas", "GetSprite", SpriteAtlas_GetSprite),
    {nullptr, nullptr},
};

// Closed by a null pair like the other two tables. Row order need not follow the order of the
// functions, since each row carries its own name.
const InternalCallEntry kSortingGroupCalls[] = {
    CALL("Rendering.SortingGroup", "get_sortingLayerName", SortingGroup_get_sortingLayerName),
    CALL("Rendering.SortingGroup", "set_sortingLayerName", SortingGroup_set_sortingLayerName),
    CALL("Rendering.SortingGroup", "get_sortingLayerID", SortingGroup_get_sortingLayerID),
    CALL("Rendering.SortingGroup", "set_sortingLayerID", SortingGroup_set_sortingLayerID),
    CALL("Rendering.SortingGroup", "get_sortingOrder", SortingGroup_get_sortingOrder),
    CALL("Rendering.SortingGroup", "set_sortingOrder", SortingGroup_set_sortingOrder),
    CALL("Rendering.SortingGroup", "get_sortingGroupID", SortingGroup_get_sortingGroupID),
    CALL("Rendering.SortingGroup", "get_sortingGroupOrder", SortingGroup_get_sortingGroupOrder),
    CALL("Rendering.SortingGroup", "get_index", SortingGroup_get_index),
    {nullptr, nullptr},
};
#undef CALL
}

// Hands the three tables over. They have static lifetime, so the rows and their strings stay valid
// after this returns.
void RegisterSpriteBindings()
{
    RegisterInternalCallBlock(kSpriteCalls);
    RegisterInternalCallBlock(kSpriteAtlasCalls);
    RegisterInternalCallBlock(kSortingGroupCalls);
}
