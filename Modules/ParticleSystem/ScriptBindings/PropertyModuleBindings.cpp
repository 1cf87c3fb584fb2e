// The script calls of the modules that scripts reach only through properties: lights, trails,
// noise, and the over-lifetime, by-speed and force modules. Each comes from its table; the trail's
// texture mode, a float written into an integer setting, is the one call written out.
#include "Modules/ParticleSystem/ScriptBindings/ModuleBindings.h"

#include "Modules/ParticleSystem/ScriptBindings/ModuleBindingThunks.h"

namespace
{
// Zero comes back both for a stored mode of 0 and when the lookup finds no particle system, so a
// caller cannot tell the two apart by the value. This function and the setter below stand above
// the macro blocks because a call table can only take the address of a function already declared.
int32_t TrailModule_GetTextureMode(ScriptingObjectPtr self)
{
    ParticleSystem* s = FindParticleSystem(self);
    return s != nullptr ? s->GetModules()->m_TrailModule.textureMode : 0;
}

// Scripts pass the mode as a float; it is stored truncated toward zero.
void TrailModule_SetTextureMode(ScriptingObjectPtr self, float mode)
{
    // BeginModuleWrite hands back a reference, so unlike the getter there is no null case to
    // handle here. The same system is passed to EndModuleWrite, which has to follow the
    // assignment: the write to the module sits between the two calls.
    ParticleSystem& s = BeginModuleWrite(self);
    // 1.9 is stored as 1 and -0.9 as 0. No range check is made here on the resulting integer
    // before it goes into the module.
    s.GetModules()->m_TrailModule.textureMode = ScriptFloatToInt32(mode);
    EndModuleWrite(s);
}


// First of two passes over the call tables. This one defines the functions that the arrays further
// down list, so it has to come before them. The shared include takes its input through the two
// macros: PSB_MODULE is a bare token, which can name a type or become part of an identifier, and
// PSB_TABLE is a quoted path, which can stand in an include directive.
#define PSB_MODULE LightsModule
#define PSB_TABLE "Modules/ParticleSystem/ScriptBindings/LightsModuleCalls.inc"
#include "Modules/ParticleSystem/ScriptBindings/ModuleTableThunks.inc"
#undef PSB_MODULE
#undef PSB_TABLE

// The macros are undefined after each block because defining a macro again with a different value
// is an error; a block that lost its #undef lines would break the next one.
#define PSB_MODULE TrailModule
#define PSB_TABLE "Modules/ParticleSystem/ScriptBindings/TrailModuleCalls.inc"
#include "Modules/ParticleSystem/ScriptBindings/ModuleTableThunks.inc"
#undef PSB_MODULE
#undef PSB_TABLE

#define PSB_MODULE NoiseModule
#define PSB_TABLE "Modules/ParticleSystem/ScriptBindings/NoiseModuleCalls.inc"
#include "Modules/ParticleSystem/ScriptBindings/ModuleTableThunks.inc"
#undef PSB_MODULE
#undef PSB_TABLE

// PSB_TABLE has to name the table of the module in PSB_MODULE. Only these two lines tie them
// together, so copying a block and changing just one of them would expand the calls of one module
// against another.
#define PSB_MODULE VelocityOverLifetimeModule
#define PSB_TABLE "Modules/ParticleSystem/ScriptBindings/VelocityOverLifetimeModuleCalls.inc"
#include "Modules/ParticleSystem/ScriptBindings/ModuleTableThunks.inc"
#undef PSB_MODULE
#undef PSB_TABLE

#define PSB_MODULE LimitVelocityOverLifetimeModule
#define PSB_TABLE "Modules/ParticleSystem/ScriptBindings/LimitVelocityOverLifetimeModuleCalls.inc"
#include "Modules/ParticleSystem/ScriptBindings/ModuleTableThunks.inc"
#undef PSB_MODULE
#undef PSB_TABLE

#define PSB_MODULE InheritVelocityModule
#define PSB_TABLE "Modules/ParticleSystem/ScriptBindings/InheritVelocityModuleCalls.inc"
#include "Modules/ParticleSystem/ScriptBindings/ModuleTableThunks.inc"
#undef PSB_MODULE
#undef PSB_TABLE

#define PSB_MODULE ForceOverLifetimeModule
#define PSB_TABLE "Modules/ParticleSystem/ScriptBindings/ForceOverLifetimeModuleCalls.inc"
#include "Modules/ParticleSystem/ScriptBindings/ModuleTableThunks.inc"
#undef PSB_MODULE
#undef PSB_TABLE

#define PSB_MODULE ExternalForcesModule
#define PSB_TABLE "Modules/ParticleSystem/ScriptBindings/ExternalForcesModuleCalls.inc"
#include "Modules/ParticleSystem/ScriptBindings/ModuleTableThunks.inc"
#undef PSB_MODULE
#undef PSB_TABLE

#define PSB_MODULE ColorOverLifetimeModule
#define PSB_TABLE "Modules/ParticleSystem/ScriptBindings/ColorOverLifetimeModuleCalls.inc"
#include "Modules/ParticleSystem/ScriptBindings/ModuleTableThunks.inc"
#undef PSB_MODULE
#undef PSB_TABLE

#define PSB_MODULE ColorBySpeedModule
#define PSB_TABLE "Modules/ParticleSystem/ScriptBindings/ColorBySpeedModuleCalls.inc"
#include "Modules/ParticleSystem/ScriptBindings/ModuleTableThunks.inc"
#undef PSB_MODULE
#undef PSB_TABLE

#define PSB_MODULE SizeOverLifetimeModule
#define PSB_TABLE "Modules/ParticleSystem/ScriptBindings/SizeOverLifetimeModuleCalls.inc"
#include "Modules/ParticleSystem/ScriptBindings/ModuleTableThunks.inc"
#undef PSB_MODULE
#undef PSB_TABLE

#define PSB_MODULE SizeBySpeedModule
#define PSB_TABLE "Modules/ParticleSystem/ScriptBindings/SizeBySpeedModuleCalls.inc"
#include "Modules/ParticleSystem/ScriptBindings/ModuleTableThunks.inc"
#undef PSB_MODULE
#undef PSB_TABLE

#define PSB_MODULE RotationOverLifetimeModule
#define PSB_TABLE "Modules/ParticleSystem/ScriptBindings/RotationOverLifetimeModuleCalls.inc"
#include "Modules/ParticleSystem/ScriptBindings/ModuleTableThunks.inc"
#undef PSB_MODULE
#undef PSB_TABLE

// Last block of the first pass. A new module needs a block here, a matching one in the second pass
// and a getter at the end of the file; with the array alone, its entries would have no functions
// to point to.
#define PSB_MODULE RotationBySpeedModule
#define PSB_TABLE "Modules/ParticleSystem/ScriptBindings/RotationBySpeedModuleCalls.inc"
#include "Modules/ParticleSystem/ScriptBindings/ModuleTableThunks.inc"
#undef PSB_MODULE
#undef PSB_TABLE

// Second pass: the same tables are expanded again, now as array elements. Since one table yields
// both the functions and their entries, a call added to it gets both without an edit here.
#define PSB_MODULE LightsModule
// This pass also needs the class name as text, hence a third macro. The string must be kept equal
// to PSB_MODULE by hand, as the compiler does not compare the two.
#define PSB_CLASS "LightsModule"
#define PSB_TABLE "Modules/ParticleSystem/ScriptBindings/LightsModuleCalls.inc"
// The include supplies the elements between the braces, the last of them with a trailing comma,
// since the closing pair follows directly. That pair of null pointers marks the end: the getters
// hand out a bare pointer without a count, so a reader walking the list has to stop there.
const InternalCallEntry kLightsModuleCalls[] = {
#include "Modules/ParticleSystem/ScriptBindings/ModuleTableEntries.inc"
    {nullptr, nullptr}};
#undef PSB_MODULE
#undef PSB_CLASS
#undef PSB_TABLE

// PSB_MODULE and PSB_TABLE repeat the values of the first pass, where they were undefined again. A
// different path here would list calls that have no function, or leave functions that no entry
// refers to.
#define PSB_MODULE TrailModule
#define PSB_CLASS "TrailModule"
#define PSB_TABLE "Modules/ParticleSystem/ScriptBindings/TrailModuleCalls.inc"
const InternalCallEntry kTrailModuleCalls[] = {
#include "Modules/ParticleSystem/ScriptBindings/ModuleTableEntries.inc"
    {nullptr, nullptr}};
#undef PSB_MODULE
#undef PSB_CLASS
#undef PSB_TABLE

#define PSB_MODULE NoiseModule
#define PSB_CLASS "NoiseModule"
#define PSB_TABLE "Modules/ParticleSystem/ScriptBindings/NoiseModuleCalls.inc"
const InternalCallEntry kNoiseModuleCalls[] = {
#include "Modules/ParticleSystem/ScriptBindings/ModuleTableEntries.inc"
    {nullptr, nullptr}};
#undef PSB_MODULE
#undef PSB_CLASS
#undef PSB_TABLE

#define PSB_MODULE VelocityOverLifetimeModule
#define PSB_CLASS "VelocityOverLifetimeModule"
#define PSB_TABLE "Modules/ParticleSystem/ScriptBindings/VelocityOverLifetimeModuleCalls.inc"
const InternalCallEntry kVelocityOverLifetimeModuleCalls[] = {
#include "Modules/ParticleSystem/ScriptBindings/ModuleTableEntries.inc"
    {nullptr, nullptr}};
#undef PSB_MODULE
#undef PSB_CLASS
#undef PSB_TABLE

#define PSB_MODULE LimitVelocityOverLifetimeModule
#define PSB_CLASS "LimitVelocityOverLifetimeModule"
#define PSB_TABLE "Modules/ParticleSystem/ScriptBindings/LimitVelocityOverLifetimeModuleCalls.inc"
const InternalCallEntry kLimitVelocityOverLifetimeModuleCalls[] = {
#include "Modules/ParticleSystem/ScriptBindings/ModuleTableEntries.inc"
    {nullptr, nullptr}};
#undef PSB_MODULE
#undef PSB_CLASS
#undef PSB_TABLE

#define PSB_MODULE InheritVelocityModule
#define PSB_CLASS "InheritVelocityModule"
#define PSB_TABLE "Modules/ParticleSystem/ScriptBindings/InheritVelocityModuleCalls.inc"
const InternalCallEntry kInheritVelocityModuleCalls[] = {
#include "Modules/ParticleSystem/ScriptBindings/ModuleTableEntries.inc"
    {nullptr, nullptr}};
#undef PSB_MODULE
#undef PSB_CLASS
#undef PSB_TABLE

#define PSB_MODULE ForceOverLifetimeModule
#define PSB_CLASS "ForceOverLifetimeModule"
#define PSB_TABLE "Modules/ParticleSystem/ScriptBindings/ForceOverLifetimeModuleCalls.inc"
const InternalCallEntry kForceOverLifetimeModuleCalls[] = {
#include "Modules/ParticleSystem/ScriptBindings/ModuleTableEntries.inc"
    {nullptr, nullptr}};
#undef PSB_MODULE
#undef PSB_CLASS
#undef PSB_TABLE

#define PSB_MODULE ExternalForcesModule
#define PSB_CLASS "ExternalForcesModule"
#define PSB_TABLE "Modules/ParticleSystem/ScriptBindings/ExternalForcesModuleCalls.inc"
const InternalCallEntry kExternalForcesModuleCalls[] = {
#include "Modules/ParticleSystem/ScriptBindings/ModuleTableEntries.inc"
    {nullptr, nullptr}};
#undef PSB_MODULE
#undef PSB_CLASS
#undef PSB_TABLE

#define PSB_MODULE ColorOverLifetimeModule
#define PSB_CLASS "ColorOverLifetimeModule"
#define PSB_TABLE "Modules/ParticleSystem/ScriptBindings/ColorOverLifetimeModuleCalls.inc"
const InternalCallEntry kColorOverLifetimeModuleCalls[] = {
#include "Modules/ParticleSystem/ScriptBindings/ModuleTableEntries.inc"
    {nullptr, nullptr}};
#undef PSB_MODULE
#undef PSB_CLASS
#undef PSB_TABLE

#define PSB_MODULE ColorBySpeedModule
#define PSB_CLASS "ColorBySpeedModule"
#define PSB_TABLE "Modules/ParticleSystem/ScriptBindings/ColorBySpeedModuleCalls.inc"
const InternalCallEntry kColorBySpeedModuleCalls[] = {
#include "Modules/ParticleSystem/ScriptBindings/ModuleTableEntries.inc"
    {nullptr, nullptr}};
#undef PSB_MODULE
#undef PSB_CLASS
#undef PSB_TABLE

#define PSB_MODULE SizeOverLifetimeModule
#define PSB_CLASS "SizeOverLifetimeModule"
#define PSB_TABLE "Modules/ParticleSystem/ScriptBindings/SizeOverLifetimeModuleCalls.inc"
const InternalCallEntry kSizeOverLifetimeModuleCalls[] = {
#include "Modules/ParticleSystem/ScriptBindings/ModuleTableEntries.inc"
    {nullptr, nullptr}};
#undef PSB_MODULE
#undef PSB_CLASS
#undef PSB_TABLE

#define PSB_MODULE SizeBySpeedModule
#define PSB_CLASS "SizeBySpeedModule"
#define PSB_TABLE "Modules/ParticleSystem/ScriptBindings/SizeBySpeedModuleCalls.inc"
const InternalCallEntry kSizeBySpeedModuleCalls[] = {
#include "Modules/ParticleSystem/ScriptBindings/ModuleTableEntries.inc"
    {nullptr, nullptr}};
#undef PSB_MODULE
#undef PSB_CLASS
#undef PSB_TABLE

#define PSB_MODULE RotationOverLifetimeModule
#define PSB_CLASS "RotationOverLifetimeModule"
#define PSB_TABLE "Modules/ParticleSystem/ScriptBindings/RotationOverLifetimeModuleCalls.inc"
const InternalCallEntry kRotationOverLifetimeModuleCalls[] = {
#include "Modules/ParticleSystem/ScriptBindings/ModuleTableEntries.inc"
    {nullptr, nullptr}};
#undef PSB_MODULE
#undef PSB_CLASS
#undef PSB_TABLE

#define PSB_MODULE RotationBySpeedModule
#define PSB_CLASS "RotationBySpeedModule"
#define PSB_TABLE "Modules/ParticleSystem/ScriptBindings/RotationBySpeedModuleCalls.inc"
const InternalCallEntry kRotationBySpeedModuleCalls[] = {
#include "Modules/ParticleSystem/ScriptBindings/ModuleTableEntries.inc"
    {nullptr, nullptr}};
#undef PSB_MODULE
#undef PSB_CLASS
#undef PSB_TABLE
} // namespace

// The arrays are in the unnamed namespace and cannot be named from another source file, so these
// functions give access to them. The pointers stay valid for the whole run, as the arrays have
// static storage; a caller can keep one but must not free it or write through it.
const InternalCallEntry* GetLightsModuleBindingBlock() { return kLightsModuleCalls; }
const InternalCallEntry* GetTrailModuleBindingBlock() { return kTrailModuleCalls; }
const InternalCallEntry* GetNoiseModuleBindingBlock() { return kNoiseModuleCalls; }
const InternalCallEntry* GetVelocityOverLifetimeModuleBindingBlock() { return kVelocityOverLifetimeModuleCalls; }
const InternalCallEntry* GetLimitVelocityOverLifetimeModuleBindingBlock() { return kLimitVelocityOverLifetimeModuleCalls; }
const InternalCallEntry* GetInheritVelocityModuleBindingBlock() { return kInheritVelocityModuleCalls; }
const InternalCallEntry* GetForceOverLifetimeModuleBindingBlock() { return kForceOverLifetimeModuleCalls; }
const InternalCallEntry* GetExternalForcesModuleBindingBlock() { return kExternalForcesModuleCalls; }
const InternalCallEntry* GetColorOverLifetimeModuleBindingBlock() { return kColorOverLifetimeModuleCalls; }
const InternalCallEntry* GetColorBySpeedModuleBindingBlock() { return kColorBySpeedModuleCalls; }
const InternalCallEntry* GetSizeOverLifetimeModuleBindingBlock() { return kSizeOverLifetimeModuleCalls; }
const InternalCallEntry* GetSizeBySpeedModuleBindingBlock() { return kSizeBySpeedModuleCalls; }
const InternalCallEntry* GetRotationOverLifetimeModuleBindingBlock() { return kRotationOverLifetimeModuleCalls; }
// Each getter returns the array of its own name. They share one return type, so a getter that
// returned the wrong array would still compile and hand out another module's calls.
const InternalCallEntry* GetRotationBySpeedModuleBindingBlock() { return kRotationBySpeedModuleCalls; }
