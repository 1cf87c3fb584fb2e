#pragma once
// The type a script's asset load asks for: a managed type object, kept alive by a strong handle
// for as long as the filter lives (an asset request keeps it while its load runs).
#include "Modules/AssetBundle/AssetTypeFilter.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"
#include "Runtime/Objects/ScriptingGCHandle.h"

class ScriptTypeFilter final : public AssetTypeFilter
{
public:
    explicit ScriptTypeFilter(ScriptingSystemTypeObjectPtr type);
    ~ScriptTypeFilter() override;
    bool MatchesStoredType(const RTTI& type) const override;
    bool MatchesObject(Object& object) const override;

private:
    bool Matches(ScriptingClassPtr klass) const;
    ScriptingGCHandle m_TypeObject;
    ScriptingClassPtr m_Class;
};
