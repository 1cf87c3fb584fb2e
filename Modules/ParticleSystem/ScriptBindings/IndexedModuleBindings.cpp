// The script calls of the modules that scripts edit by index: custom data streams, trigger
// colliders, sub-emitter entries, collision planes and texture-sheet sprites, with the plain
// properties of those modules. Indexed calls resolve the system with the empty
// NullReferenceException (no module-owner message), check or clamp the index before any write,
// wait for the jobs before writing and leave the script-change flag alone, except the planes,
// which set it as the other collision setters do.
#include "Modules/ParticleSystem/ScriptBindings/ModuleBindings.h"

#include "Modules/ParticleSystem/ScriptBindings/ModuleBindingThunks.h"
#include "Runtime/Mono/ScriptingExceptions.h"

namespace
{
// Serves the script calls that read and edit particle system modules holding numbered slots or
// lists. A call finds the ParticleSystem behind the script object and reaches the module data
// through a small accessor such as CustomDataOf or SpritesOf; the data lives in the system, and
// nothing is kept here between calls. Stream, component and list positions out of range raise,
// while collider and plane slots are clamped. At the end the call tables are expanded twice, first
// into functions and then into null-terminated arrays, which the exported getters hand out.
constexpr int32_t kLastStream = CustomDataModule::kStreams - 1;
constexpr int32_t kLastComponent = CustomDataModule::kComponents - 1;

// Every index check raises before the call has allocated or written anything.
void CheckIndex(int32_t index, int32_t count)
{
    // Callers index right after this check, so they rely on the raise not returning. With an empty
    // list count is 0, so even index 0 raises, and the message gives the upper bound as -1.
    if (index < 0 || index >= count)
        RaiseIndexOutOfRangeException("index (%d) is out of bounds (0-%d)", index, count - 1);
}

// Brings a slot number into 0 to slots - 1 instead of raising. With 4 slots, -2 gives 0, 2 stays 2
// and 9 gives 3, so a write past the end replaces the last slot. Needs at least one slot, since 0
// slots would turn index 0 into -1.
int32_t ClampedSlot(int32_t index, int32_t slots)
{
    return index < 0 ? 0 : (index >= slots ? slots - 1 : index);
}

// ---- Custom data ---------------------------------------------------------------------------------
void CheckStream(int32_t stream)
{
    // The unsigned cast lets one comparison catch both ends: -1 becomes 4294967295, which is above
    // the last stream.
    if (uint32_t(stream) > uint32_t(kLastStream))
        RaiseIndexOutOfRangeException("stream (%d) is out of bounds (0-%d)", stream, kLastStream);
}

// A stream has four curves; any other component would index past them.
void CheckComponent(int32_t component)
{
    if (uint32_t(component) > uint32_t(kLastComponent))
        RaiseIndexOutOfRangeException("component (%d) is out of bounds (0-%d)", component, kLastComponent);
}

// Returns a reference into the live module, so a setter has to resolve the system with the syncing
// call before it stores through this.
CustomDataModule& CustomDataOf(ParticleSystem& s)
{
    return s.GetModules()->m_CustomDataModule;
}

int32_t CustomDataModule_GetMode(ScriptingObjectPtr self, int32_t stream)
{
    CheckStream(stream);
    // Reads without waiting for the jobs; the setter below is the one that syncs.
    return CustomDataOf(ResolveParticleSystem(self)).mode[stream];
}

void CustomDataModule_SetMode(ScriptingObjectPtr self, int32_t stream, int32_t mode)
{
    CheckStream(stream);
    CustomDataOf(ResolveAndSyncParticleSystem(self)).mode[stream] = mode;
}

int32_t CustomDataModule_GetVectorComponentCount(ScriptingObjectPtr self, int32_t stream)
{
    CheckStream(stream);
    return CustomDataOf(ResolveParticleSystem(self)).vectorComponentCount[stream];
}

void CustomDataModule_SetVectorComponentCount(ScriptingObjectPtr self, int32_t stream, int32_t count)
{
    CheckStream(stream);
    CustomDataOf(ResolveAndSyncParticleSystem(self)).vectorComponentCount[stream] = count;
}

// Both indices are checked before the system is resolved, so a bad stream or component raises even
// when self names no system. Unlike the mode and count getters, this one syncs before it converts
// the curve into the caller's struct.
void CustomDataModule_GetVector(ScriptingObjectPtr self, int32_t stream, int32_t component, ScriptMinMaxCurve* out)
{
    CheckStream(stream);
    CheckComponent(component);
    MinMaxCurveToScript(CustomDataOf(ResolveAndSyncParticleSystem(self)).vector[stream][component], *out);
}

void CustomDataModule_SetVector(ScriptingObjectPtr self, int32_t stream, int32_t component, const ScriptMinMaxCurve* value)
{
    CheckStream(stream);
    CheckComponent(component);
    // The curve's mode is checked ahead of the resolve, so a rejected value leaves the stored
    // curve untouched and costs no wait for the jobs.
    CheckScriptCurveMode(*value);
    MinMaxCurveFromScript(*value, CustomDataOf(ResolveAndSyncParticleSystem(self)).vector[stream][component]);
}

// Syncs before reading, as the curve getter does. A stream has a single colour value, so there is
// no component to check.
void CustomDataModule_GetColor(ScriptingObjectPtr self, int32_t stream, ScriptMinMaxGradient* out)
{
    CheckStream(stream);
    MinMaxGradientToScript(CustomDataOf(ResolveAndSyncParticleSystem(self)).color[stream], *out);
}

void CustomDataModule_SetColor(ScriptingObjectPtr self, int32_t stream, const ScriptMinMaxGradient* value)
{
    CheckStream(stream);
    // Same order as for curves: the gradient's mode is checked before the system is resolved and
    // before the stored colour is overwritten.
    CheckScriptGradientMode(*value);
    MinMaxGradientFromScript(*value, CustomDataOf(ResolveAndSyncParticleSystem(self)).color[stream]);
}

// ---- Trigger colliders ---------------------------------------------------------------------------
ScriptingObjectPtr TriggerModule_GetCollider(ScriptingObjectPtr self, int32_t index)
{
    const TriggerModule& trigger = ResolveParticleSystem(self).GetModules()->m_TriggerModule;
    // The slot holds an instance id, not a pointer, and the script object is looked up from that
    // id on each call.
    return InstanceIDToScriptingObject(trigger.collisionShapes[ClampedSlot(index, kTriggerColliderSlots)].GetInstanceID());
}

// The collider is turned into its id before the system is resolved and synced; only that id is
// stored in the slot. An index outside the slots lands on the first or last one and replaces what
// was there.
void TriggerModule_SetCollider(ScriptingObjectPtr self, int32_t index, ScriptingObjectPtr collider)
{
    const InstanceID id = GetInstanceIDFromScriptingObject(collider);
    ParticleSystem& s = ResolveAndSyncParticleSystem(self);
    s.GetModules()->m_TriggerModule.collisionShapes[ClampedSlot(index, kTriggerColliderSlots)].SetInstanceID(id);
}

// Takes no system, because the number of slots is a constant shared by all of them. Scripts can
// use it to stay below the index where clamping begins.
int32_t TriggerModule_GetMaxColliderCount()
{
    return kTriggerColliderSlots;
}

// ---- Sub-emitter entries -------------------------------------------------------------------------
SubModule& SubOf(ParticleSystem& s)
{
    return s.GetModules()->m_SubModule;
}

// The entry at a checked list position; a list whose lone entry names no live system has none.
SubEmitterData& CheckedEntry(ParticleSystem& s, int32_t index)
{
    SubModule& sub = SubOf(s);
    // Uses the module's own count rather than the size of the list, because the two can differ: a
    // list of one entry may count as 0, and then index 0 raises although the entry exists.
    CheckIndex(index, sub.GetSubEmittersCount());
    return sub.subEmitters[size_t(index)];
}

int32_t SubEmittersModule_GetSubEmittersCount(ScriptingObjectPtr self)
{
    // A missing system counts as having no sub-emitters here, whereas the indexed getters below
    // raise.
    ParticleSystem* s = FindParticleSystem(self);
    return s != nullptr ? SubOf(*s).GetSubEmittersCount() : 0;
}

ScriptingObjectPtr SubEmittersModule_GetSubEmitterSystem(ScriptingObjectPtr self, int32_t index)
{
    return InstanceIDToScriptingObject(CheckedEntry(ResolveParticleSystem(self), index).emitter.GetInstanceID());
}

int32_t SubEmittersModule_GetSubEmitterType(ScriptingObjectPtr self, int32_t index)
{
    return CheckedEntry(ResolveParticleSystem(self), index).type;
}

int32_t SubEmittersModule_GetSubEmitterProperties(ScriptingObjectPtr self, int32_t index)
{
    return CheckedEntry(ResolveParticleSystem(self), index).properties;
}

// Writes check the index against the list as it is once the jobs are done with it.
SubEmitterData& CheckedEntryForWrite(ScriptingObjectPtr self, int32_t index)
{
    ParticleSystem& s = ResolveParticleSystem(self);
    CheckIndex(index, SubOf(s).GetSubEmittersCount());
    // The check above comes first, so a bad index raises without waiting. The sync must stay ahead
    // of the return, because callers write through the reference as soon as they get it.
    s.SyncJobs(true);
    return SubOf(s).subEmitters[size_t(index)];
}

// The emitter to store is looked up before the target entry is checked. The reference from
// CheckedEntryForWrite is used at once and not kept, since a later change to the list could move
// the entries.
void SubEmittersModule_SetSubEmitterSystem(ScriptingObjectPtr self, int32_t index, ScriptingObjectPtr system)
{
    ParticleSystem* emitter = FindParticleSystem(system);
    CheckedEntryForWrite(self, index).emitter = PPtr<ParticleSystem>(emitter);
}

void SubEmittersModule_SetSubEmitterType(ScriptingObjectPtr self, int32_t index, int32_t type)
{
    CheckedEntryForWrite(self, index).type = type;
}

void SubEmittersModule_SetSubEmitterProperties(ScriptingObjectPtr self, int32_t index, int32_t properties)
{
    CheckedEntryForWrite(self, index).properties = properties;
}

void SubEmittersModule_RemoveSubEmitter(ScriptingObjectPtr self, int32_t index)
{
    // Called only for its index check and its sync; the returned entry is not needed.
    CheckedEntryForWrite(self, index);
    // The system is looked up a second time without a null test, because the call above has
    // already resolved the same self.
    dynamic_array<SubEmitterData>& list = SubOf(*FindParticleSystem(self)).subEmitters;
    // Later entries move down by one: removing index 1 of four turns entries 2 and 3 into 1 and 2,
    // so indices that a script has kept must be adjusted.
    list.erase(list.begin() + index);
}

void SubEmittersModule_AddSubEmitter(ScriptingObjectPtr self, ScriptingObjectPtr system, int32_t type, int32_t properties)
{
    // Tested before self is resolved, so when both are missing the script gets this message. Only
    // the script reference is tested; whatever FindParticleSystem returns is passed on as it is.
    if (system == nullptr)
        RaiseNullReferenceException("subEmitter is null");
    ParticleSystem* emitter = FindParticleSystem(system);
    ParticleSystem& s = ResolveAndSyncParticleSystem(self);
    SubOf(s).AddSubEmitter(emitter, type, properties);
}

// Shared body of the birth, collision and death getters. There is no CheckIndex here: type and
// index go together to the SubModule, which picks the entry.
ScriptingObjectPtr GetTypedSubEmitter(ScriptingObjectPtr self, int type, int32_t index)
{
    return InstanceIDToScriptingObject(SubOf(ResolveParticleSystem(self)).GetSubEmitter(type, index));
}

// Shared body of the three typed setters. It syncs before handing over to the SubModule, which
// makes the change to the list.
void SetTypedSubEmitter(ScriptingObjectPtr self, int type, int32_t index, ScriptingObjectPtr system)
{
    ParticleSystem* emitter = FindParticleSystem(system);
    ParticleSystem& s = ResolveAndSyncParticleSystem(self);
    SubOf(s).SetSubEmitter(type, index, emitter);
}

// The typed calls differ only in the constant they pass, so a change in behaviour belongs in the
// two shared functions above.
ScriptingObjectPtr SubEmittersModule_GetBirth(ScriptingObjectPtr self, int32_t index) { return GetTypedSubEmitter(self, kSubEmitterBirth, index); }
ScriptingObjectPtr SubEmittersModule_GetCollision(ScriptingObjectPtr self, int32_t index) { return GetTypedSubEmitter(self, kSubEmitterCollision, index); }
ScriptingObjectPtr SubEmittersModule_GetDeath(ScriptingObjectPtr self, int32_t index) { return GetTypedSubEmitter(self, kSubEmitterDeath, index); }
void SubEmittersModule_SetBirth(ScriptingObjectPtr self, int32_t index, ScriptingObjectPtr system) { SetTypedSubEmitter(self, kSubEmitterBirth, index, system); }
void SubEmittersModule_SetCollision(ScriptingObjectPtr self, int32_t index, ScriptingObjectPtr system)
{
    SetTypedSubEmitter(self, kSubEmitterCollision, index, system);
}
void SubEmittersModule_SetDeath(ScriptingObjectPtr self, int32_t index, ScriptingObjectPtr system) { SetTypedSubEmitter(self, kSubEmitterDeath, index, system); }

// ---- Collision planes ----------------------------------------------------------------------------
int32_t CollisionModule_GetMaxPlaneCount(ScriptingObjectPtr)
{
    // The parameter is unnamed because self is never resolved; the call answers even without a
    // live system.
    return kCollisionPlaneSlots;
}

ScriptingObjectPtr CollisionModule_GetPlane(ScriptingObjectPtr self, int32_t index)
{
    const CollisionModule& collision = ResolveParticleSystem(self).GetModules()->m_CollisionModule;
    return InstanceIDToScriptingObject(collision.planes[ClampedSlot(index, kCollisionPlaneSlots)].GetInstanceID());
}

void CollisionModule_SetPlane(ScriptingObjectPtr self, int32_t index, ScriptingObjectPtr transform)
{
    const InstanceID id = GetInstanceIDFromScriptingObject(transform);
    ParticleSystem& s = ResolveAndSyncParticleSystem(self);
    s.GetModules()->m_CollisionModule.planes[ClampedSlot(index, kCollisionPlaneSlots)].SetInstanceID(id);
    // Must follow the store, as in the generated setters, which also end with this call.
    EndModuleWrite(s);
}

// ---- Texture-sheet sprites -----------------------------------------------------------------------
dynamic_array<SpriteData>& SpritesOf(ParticleSystem& s)
{
    return s.GetModules()->m_UVModule.sprites;
}

// The size is made signed so that it fits CheckIndex, where count - 1 has to give -1 for an empty
// list instead of wrapping to a huge number.
int32_t SpriteCount(ParticleSystem& s)
{
    return int32_t(SpritesOf(s).size());
}

int32_t TextureSheetAnimationModule_GetSpriteCount(ScriptingObjectPtr self)
{
    // A missing system gives 0 instead of raising, so a script loop over the sprites simply does
    // not run.
    ParticleSystem* s = FindParticleSystem(self);
    return s != nullptr ? SpriteCount(*s) : 0;
}

ScriptingObjectPtr TextureSheetAnimationModule_GetSprite(ScriptingObjectPtr self, int32_t index)
{
    ParticleSystem& s = ResolveParticleSystem(self);
    CheckIndex(index, SpriteCount(s));
    return InstanceIDToScriptingObject(SpritesOf(s)[size_t(index)].sprite.GetInstanceID());
}

void TextureSheetAnimationModule_SetSprite(ScriptingObjectPtr self, int32_t index, ScriptingObjectPtr sprite)
{
    ParticleSystem& s = ResolveParticleSystem(self);
    // The system is resolved without a sync so that the index can be checked first; the wait
    // happens only once the write is certain to go ahead.
    CheckIndex(index, SpriteCount(s));
    const InstanceID id = GetInstanceIDFromScriptingObject(sprite);
    s.SyncJobs(true);
    SpritesOf(s)[size_t(index)].sprite.SetInstanceID(id);
}

// Needs no index, as the new sprite is handed to the module's own AddSprite. A null reference
// raises before the system is resolved or the jobs are waited for.
void TextureSheetAnimationModule_AddSprite(ScriptingObjectPtr self, ScriptingObjectPtr sprite)
{
    if (sprite == nullptr)
        RaiseNullReferenceException("sprite is null");
    const InstanceID id = GetInstanceIDFromScriptingObject(sprite);
    ParticleSystem& s = ResolveAndSyncParticleSystem(self);
    s.GetModules()->m_UVModule.AddSprite(id);
}

void TextureSheetAnimationModule_RemoveSprite(ScriptingObjectPtr self, int32_t index)
{
    ParticleSystem& s = ResolveParticleSystem(self);
    CheckIndex(index, SpriteCount(s));
    s.SyncJobs(true);
    dynamic_array<SpriteData>& sprites = SpritesOf(s);
    // Erasing shifts the following sprites down by one, so the sprite that was at index + 1 is now
    // at index.
    sprites.erase(sprites.begin() + index);
}

// ---- The tables ----------------------------------------------------------------------------------
#define PSB_MODULE CustomDataModule
// This first pass writes the functions of the table's rows. It needs no PSB_CLASS, because only
// the registration entries carry the class name. It must stay above the arrays, which take the
// addresses of these functions.
#define PSB_TABLE "Modules/ParticleSystem/ScriptBindings/CustomDataModuleCalls.inc"
#include "Modules/ParticleSystem/ScriptBindings/ModuleTableThunks.inc"
#undef PSB_MODULE
#undef PSB_TABLE

#define PSB_MODULE TriggerModule
#define PSB_TABLE "Modules/ParticleSystem/ScriptBindings/TriggerModuleCalls.inc"
#include "Modules/ParticleSystem/ScriptBindings/ModuleTableThunks.inc"
#undef PSB_MODULE
#undef PSB_TABLE

#define PSB_MODULE SubEmittersModule
#define PSB_TABLE "Modules/ParticleSystem/ScriptBindings/SubEmittersModuleCalls.inc"
#include "Modules/ParticleSystem/ScriptBindings/ModuleTableThunks.inc"
#undef PSB_MODULE
#undef PSB_TABLE

#define PSB_MODULE CollisionModule
#define PSB_TABLE "Modules/ParticleSystem/ScriptBindings/CollisionModuleCalls.inc"
#include "Modules/ParticleSystem/ScriptBindings/ModuleTableThunks.inc"
#undef PSB_MODULE
#undef PSB_TABLE

#define PSB_MODULE TextureSheetAnimationModule
#define PSB_TABLE "Modules/ParticleSystem/ScriptBindings/TextureSheetAnimationModuleCalls.inc"
#include "Modules/ParticleSystem/ScriptBindings/ModuleTableThunks.inc"
#undef PSB_MODULE
#undef PSB_TABLE

#define PSB_MODULE CustomDataModule
// Has to be a string literal, since the entry macro joins it to its neighbours at compile time to
// form the full call name.
#define PSB_CLASS "CustomDataModule"
#define PSB_TABLE "Modules/ParticleSystem/ScriptBindings/CustomDataModuleCalls.inc"
// The second pass turns the same rows into pairs of call name and function address. The null pair
// at the end marks where to stop, as the array is handed out without a length.
const InternalCallEntry kCustomDataModuleCalls[] = {
#include "Modules/ParticleSystem/ScriptBindings/ModuleTableEntries.inc"
    {nullptr, nullptr}};
#undef PSB_MODULE
#undef PSB_CLASS
#undef PSB_TABLE

#define PSB_MODULE TriggerModule
#define PSB_CLASS "TriggerModule"
#define PSB_TABLE "Modules/ParticleSystem/ScriptBindings/TriggerModuleCalls.inc"
const InternalCallEntry kTriggerModuleCalls[] = {
#include "Modules/ParticleSystem/ScriptBindings/ModuleTableEntries.inc"
    {nullptr, nullptr}};
#undef PSB_MODULE
#undef PSB_CLASS
#undef PSB_TABLE

#define PSB_MODULE SubEmittersModule
#define PSB_CLASS "SubEmittersModule"
#define PSB_TABLE "Modules/ParticleSystem/ScriptBindings/SubEmittersModuleCalls.inc"
const InternalCallEntry kSubEmittersModuleCalls[] = {
#include "Modules/ParticleSystem/ScriptBindings/ModuleTableEntries.inc"
    {nullptr, nullptr}};
#undef PSB_MODULE
#undef PSB_CLASS
#undef PSB_TABLE

#define PSB_MODULE CollisionModule
#define PSB_CLASS "CollisionModule"
#define PSB_TABLE "Modules/ParticleSystem/ScriptBindings/CollisionModuleCalls.inc"
const InternalCallEntry kCollisionModuleCalls[] = {
#include "Modules/ParticleSystem/ScriptBindings/ModuleTableEntries.inc"
    {nullptr, nullptr}};
#undef PSB_MODULE
#undef PSB_CLASS
#undef PSB_TABLE

#define PSB_MODULE TextureSheetAnimationModule
#define PSB_CLASS "TextureSheetAnimationModule"
#define PSB_TABLE "Modules/ParticleSystem/ScriptBindings/TextureSheetAnimationModuleCalls.inc"
const InternalCallEntry kTextureSheetAnimationModuleCalls[] = {
#include "Modules/ParticleSystem/ScriptBindings/ModuleTableEntries.inc"
    {nullptr, nullptr}};
#undef PSB_MODULE
#undef PSB_CLASS
#undef PSB_TABLE
} // namespace

// These getters stand outside the unnamed namespace so that other source files can link to them.
// Each returns a static array that lives as long as the program and must not be freed; read it up
// to the null pair.
const InternalCallEntry* GetCustomDataModuleBindingBlock() { return kCustomDataModuleCalls; }
const InternalCallEntry* GetTriggerModuleBindingBlock() { return kTriggerModuleCalls; }
const InternalCallEntry* GetSubEmittersModuleBindingBlock() { return kSubEmittersModuleCalls; }
const InternalCallEntry* GetCollisionModuleBindingBlock() { return kCollisionModuleCalls; }
const InternalCallEntry* GetTextureSheetAnimationModuleBindingBlock() { return kTextureSheetAnimationModuleCalls; }
