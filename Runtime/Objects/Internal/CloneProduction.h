#pragma once
// The collection step of instantiation: every object to be copied gets an empty copy of its exact
// class, registered with a fresh id and entered in the table; game objects and Transforms are
// complete from here (names, layers, the copied Transform tree), every other copy still holds
// default data.
class CloneRemapTable;
class Object;
class Transform;

enum CloneProductionResult
{
    kClonesProduced,
    // Nothing was left behind: copies already produced were destroyed, the table emptied, the
    // reason logged.
    kCloneProductionFailed,
};

[[nodiscard]] CloneProductionResult ProduceEmptyClones(Object& source, Transform* newParent, CloneRemapTable& table);
