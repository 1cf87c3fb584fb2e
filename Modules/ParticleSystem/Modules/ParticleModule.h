#pragma once
// What every particle module shares. A module is a member of its system's module set by value
// and follows one contract, so the set, the update pipeline and the animated-property table can
// treat all modules alike:
// - `enabled` comes first in every stored form (one byte, aligned to four after it);
// - `Reset` restores the module's defaults, the on/off switch included;
// - modules whose settings have a valid range or derived flags give `CheckConsistency`, which the
//   set runs after every transfer of the module;
// - one templated `Transfer` that begins with ParticleModule::Transfer;
// - update kernels take a particle range [begin, end) and step four particles at a time;
// - a static table of property rows {name, kind, getter, setter} that animation can reach; row 0
//   is "<Module>.enabled" (the initial module excepted). The rows' CRC-32 keys are sorted once,
//   by the binder that serves them.
// The base declares nothing virtual but its destructor: the set calls each module's operations
// through its concrete class.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

class Object;
class MinMaxCurve;
class ParticleSystemModules;
struct RTTI;

class ParticleModule
{
public:
    virtual ~ParticleModule() = default;

    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Enabled, "enabled");
        transfer.Align();
    }

protected:
    bool m_Enabled = false;
};

// A bool row stores "on" for any value away from zero, negative ones too; NaN is off.
inline bool BoolFromPropertyValue(float value)
{
    return value > 0.001f || value < -0.001f;
}
inline float PropertyValueFromBool(bool value)
{
    return value ? 1.0f : 0.0f;
}
// A curve's ".scalar" row: the polynomial form folds the scalar in, so it is rebuilt.
void SetCurveScalarFromProperty(MinMaxCurve& curve, float value);

// The particle system a row is read or written on, as the binder resolves it.
struct ParticlePropertyTarget
{
    Object* system;
    ParticleSystemModules* modules;
    // Waits until no update job of the system runs; every row write calls it first.
    void (*syncJobs)(Object* system);
};

enum class ParticlePropertyKind : uint8_t
{
    kBool,
    kFloat,
};

class ParticleModulePropertyHandler;

// One row of the binder's table.
struct ParticlePropertyEntry
{
    uint32_t nameHash;  // CRC-32 of the full property name
    ParticleModulePropertyHandler* handler;
    const RTTI* valueKind;
    int32_t index;  // row number within its module
};

// A module's rows as the animation binder sees them; one stateless handler per module class.
class ParticleModulePropertyHandler
{
public:
    virtual ~ParticleModulePropertyHandler() = default;
    // Appends the module's rows (indices 0, 1, 2 ... in the module's order).
    virtual void BuildPropertyTable(dynamic_array<ParticlePropertyEntry>& rows) = 0;
    // An index past the last row reads 0.
    virtual float GetPropertyValue(ParticlePropertyTarget& target, int index) = 0;
    // An index past the last row changes nothing and does not sync.
    virtual void SetPropertyValue(ParticlePropertyTarget& target, int index, float value) = 0;
};

template<class Module>
struct ParticlePropertyRow
{
    const char* name;
    ParticlePropertyKind kind;
    float (*get)(const Module&);
    void (*set)(Module&, float);
};

// The value kinds animation knows rows by.
const RTTI* ValueKindOf(ParticlePropertyKind kind);
uint32_t PropertyNameHash(const char* name);
// Row writes come from animation on the main thread while the system's jobs are synced.
void AssertRowWriteOnMainThread();

// The handler over a module's static row table. `moduleOf` finds the module in the target.
template<class Module>
class ParticleModuleRowsHandler : public ParticleModulePropertyHandler
{
public:
    template<int N>
    ParticleModuleRowsHandler(const ParticlePropertyRow<Module> (&rows)[N], Module* (*moduleOf)(ParticlePropertyTarget&))
        : m_Rows(rows), m_Count(N), m_ModuleOf(moduleOf) {}
    ParticleModuleRowsHandler(const ParticlePropertyRow<Module>* rows, int count, Module* (*moduleOf)(ParticlePropertyTarget&))
        : m_Rows(rows), m_Count(count), m_ModuleOf(moduleOf) {}

    void BuildPropertyTable(dynamic_array<ParticlePropertyEntry>& rows) override
    {
        for (int i = 0; i < m_Count; ++i)
            rows.push_back(ParticlePropertyEntry{PropertyNameHash(m_Rows[i].name), this, ValueKindOf(m_Rows[i].kind), i});
    }
    float GetPropertyValue(ParticlePropertyTarget& target, int index) override
    {
        Module* module = index >= 0 && index < m_Count ? m_ModuleOf(target) : nullptr;
        return module ? m_Rows[index].get(*module) : 0.0f;
    }
    void SetPropertyValue(ParticlePropertyTarget& target, int index, float value) override
    {
        Module* module = index >= 0 && index < m_Count ? m_ModuleOf(target) : nullptr;
        if (!module)
            return;
        AssertRowWriteOnMainThread();
        if (target.syncJobs)
            target.syncJobs(target.system);
        m_Rows[index].set(*module, value);
    }

private:
    const ParticlePropertyRow<Module>* m_Rows;
    int m_Count;
    Module* (*m_ModuleOf)(ParticlePropertyTarget&);
};

// Row 0 of every module but the initial one.
template<class Module>
constexpr ParticlePropertyRow<Module> EnabledPropertyRow(const char* name)
{
    return ParticlePropertyRow<Module>{name, ParticlePropertyKind::kBool,
        [](const Module& m) { return PropertyValueFromBool(m.GetEnabled()); },
        [](Module& m, float v) { m.SetEnabled(BoolFromPropertyValue(v)); }};
}
