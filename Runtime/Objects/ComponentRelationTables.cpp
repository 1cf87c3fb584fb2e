/*
 * Turns fixed lists of class names into sets of type records and answers relation queries from
 * them. The first query of any kind makes GetTables build all three tables: names are resolved,
 * relation rows are spread over the derived classes, and the results go into sets ordered by
 * address. Later queries reuse those sets, and the views handed out point straight into them.
 * Everything shares s_Tables without a lock. Classes must be registered before the first query,
 * since a relation skipped then stays absent until the tables are freed.
 */
#include "Runtime/Objects/ComponentRelationTables.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Objects/TypeManager.h"
#include <algorithm>
#include <map>
#include <vector>

namespace
{
struct Row
{
    const char* type;
    const char* other;
};

// Rows naming classes this program does not register are skipped when the tables are built.
const Row kRequiredRows[] = {
    {"SpriteRenderer", "Transform"}, {"Light", "Transform"}, {"GUIElement", "Transform"}, {"GUITexture", "Transform"},
    {"Camera", "Transform"}, {"BillboardRenderer", "Transform"}, {"Halo", "Transform"}, {"MeshFilter", "Transform"},
    {"SkinnedMeshRenderer", "Transform"}, {"Renderer", "Transform"}, {"TrailRenderer", "Transform"},
    {"LineRenderer", "Transform"}, {"MeshRenderer", "Transform"}, {"SortingGroup", "Transform"},
    {"ParticleSystem", "Transform"}, {"ParticleSystemRenderer", "Transform"}, {"WorldParticleCollider", "Transform"},
    {"Rigidbody", "Transform"}, {"Collider", "Transform"}, {"BoxCollider", "Transform"}, {"SphereCollider", "Transform"},
    {"MeshCollider", "Transform"}, {"CapsuleCollider", "Transform"}, {"CharacterController", "Transform"},
    {"WheelCollider", "Transform"}, {"Cloth", "Transform"}, {"TextMesh", "Transform"}, {"TerrainCollider", "Transform"},
    {"AudioListener", "Transform"}, {"AudioSource", "Transform"}, {"AudioReverbZone", "Transform"}, {"Grid", "Transform"},
    {"EllipsoidParticleEmitter", "Transform"}, {"ParticleAnimator", "Transform"}, {"ParticleRenderer", "Transform"},
    {"Rigidbody2D", "Transform"}, {"Collider2D", "Transform"}, {"CircleCollider2D", "Transform"},
    {"BoxCollider2D", "Transform"}, {"EdgeCollider2D", "Transform"}, {"CapsuleCollider2D", "Transform"},
    {"CompositeCollider2D", "Transform"}, {"PolygonCollider2D", "Transform"}, {"Joint2D", "Transform"},
    {"AnchoredJoint2D", "Transform"}, {"SpringJoint2D", "Transform"}, {"DistanceJoint2D", "Transform"},
    {"FrictionJoint2D", "Transform"}, {"HingeJoint2D", "Transform"}, {"RelativeJoint2D", "Transform"},
    {"SliderJoint2D", "Transform"}, {"TargetJoint2D", "Transform"}, {"FixedJoint2D", "Transform"},
    {"WheelJoint2D", "Transform"}, {"SpriteMask", "Transform"}, {"Tilemap", "Transform"},
    {"TilemapRenderer", "Transform"}, {"TilemapCollider2D", "Transform"}, {"VideoPlayer", "Transform"},
    {"FlareLayer", "Camera"}, {"GUILayer", "Camera"},
    {"Joint", "Rigidbody"}, {"ConstantForce", "Rigidbody"},
    {"Cloth", "SkinnedMeshRenderer"},
    {"TextMesh", "MeshRenderer"},
    {"Canvas", "RectTransform"},
    {"AudioLowPassFilter", "AudioBehaviour"}, {"AudioHighPassFilter", "AudioBehaviour"},
    {"AudioDistortionFilter", "AudioBehaviour"}, {"AudioEchoFilter", "AudioBehaviour"},
    {"AudioChorusFilter", "AudioBehaviour"}, {"AudioReverbFilter", "AudioBehaviour"},
    {"CompositeCollider2D", "Rigidbody2D"}, {"Joint2D", "Rigidbody2D"}, {"AnchoredJoint2D", "Rigidbody2D"},
    {"SpringJoint2D", "Rigidbody2D"}, {"DistanceJoint2D", "Rigidbody2D"}, {"FrictionJoint2D", "Rigidbody2D"},
    {"HingeJoint2D", "Rigidbody2D"}, {"RelativeJoint2D", "Rigidbody2D"}, {"SliderJoint2D", "Rigidbody2D"},
    {"TargetJoint2D", "Rigidbody2D"}, {"FixedJoint2D", "Rigidbody2D"}, {"WheelJoint2D", "Rigidbody2D"},
    {"ConstantForce2D", "Rigidbody2D"},
    {"TilemapRenderer", "Tilemap"}, {"TilemapCollider2D", "Tilemap"},
};

// A row works one way: MeshFilter with TextMesh gives MeshFilter a conflict, and the reverse needs
// the separate TextMesh row. Effector2D is paired with itself, so a second effector conflicts with
// the first.
const Row kConflictRows[] = {
    {"MeshFilter", "TextMesh"}, {"MeshFilter", "SpriteRenderer"}, {"MeshFilter", "TilemapRenderer"},
    {"TextMesh", "MeshFilter"},
    {"MeshRenderer", "SpriteRenderer"}, {"MeshRenderer", "TilemapRenderer"},
    {"SpriteRenderer", "MeshFilter"}, {"SpriteRenderer", "MeshRenderer"}, {"SpriteRenderer", "TilemapRenderer"},
    {"TilemapRenderer", "MeshFilter"}, {"TilemapRenderer", "MeshRenderer"}, {"TilemapRenderer", "SpriteRenderer"},
    {"Rigidbody", "Rigidbody2D"}, {"Rigidbody", "Collider2D"}, {"Rigidbody", "Joint2D"},
    {"Collider", "Rigidbody2D"}, {"Collider", "Collider2D"}, {"Collider", "Joint2D"},
    {"Joint", "Rigidbody2D"}, {"Joint", "Collider2D"}, {"Joint", "Joint2D"},
    {"ConstantForce", "Rigidbody2D"}, {"ConstantForce", "Collider2D"}, {"ConstantForce", "Joint2D"},
    {"Rigidbody2D", "Rigidbody"}, {"Rigidbody2D", "Collider"}, {"Rigidbody2D", "Joint"}, {"Rigidbody2D", "ConstantForce"},
    {"Collider2D", "Rigidbody"}, {"Collider2D", "Collider"}, {"Collider2D", "Joint"}, {"Collider2D", "ConstantForce"},
    {"Joint2D", "Rigidbody"}, {"Joint2D", "Collider"}, {"Joint2D", "Joint"}, {"Joint2D", "ConstantForce"},
    {"PhysicsUpdateBehaviour2D", "Rigidbody"}, {"PhysicsUpdateBehaviour2D", "Collider"}, {"PhysicsUpdateBehaviour2D", "Joint"},
    {"Effector2D", "Rigidbody"}, {"Effector2D", "Collider"}, {"Effector2D", "Effector2D"},
};

const char* const kSeveralAllowed[] = {
    "SpringJoint2D", "DistanceJoint2D", "FixedJoint2D", "FrictionJoint2D", "HingeJoint2D", "RelativeJoint2D",
    "TargetJoint2D", "SliderJoint2D", "WheelJoint2D", "ConstantForce2D", "HingeJoint", "FixedJoint",
    "CharacterJoint", "ConfigurableJoint", "SpringJoint", "AudioSource", "VideoPlayer", "OffMeshLink", "Skybox",
    "MonoBehaviour", "NetworkView", "BoxCollider", "SphereCollider", "CapsuleCollider", "MeshCollider",
    "CircleCollider2D", "BoxCollider2D", "EdgeCollider2D", "PolygonCollider2D", "CapsuleCollider2D",
};

// Contiguous and ordered by address, so that a view can be a plain pointer and a count, and
// lookups can be binary searches.
typedef std::vector<const RTTI*> SortedSet;
// Map entries stay where they are when others are added, so a view of one class's set survives
// queries for other classes.
typedef std::map<const RTTI*, SortedSet> Table;

struct Tables
{
    Table required;
    Table conflicts;
    SortedSet severalAllowed;
};

// Null before the first query and after freeing; GetTables takes null as the sign to build.
Tables* s_Tables = nullptr;

// Keeps the set ascending and free of duplicates. Inserting B into {A, C} finds C and puts B
// before it; inserting C again finds C itself and changes nothing. Repeats do come up, when a
// class gets the same partner from its own row and from a base class's row.
void InsertSorted(SortedSet& set, const RTTI* type)
{
    SortedSet::iterator at = std::lower_bound(set.begin(), set.end(), type);
    if (at == set.end() || *at != type)
        set.insert(at, type);
}

// Null both for an unknown name and for a known class whose runtime index was never assigned.
const RTTI* RegisteredType(const char* name)
{
    const RTTI* type = FindTypeByName(name);
    return type != nullptr && type->runtimeTypeIndex != kRuntimeTypeIndexUnassigned ? type : nullptr;
}

// The row's class and every class derived from it (abstract ones included) get the other class.
void AddForDerived(Table& table, const Row& row)
{
    const RTTI* type = RegisteredType(row.type);
    const RTTI* other = RegisteredType(row.other);
    if (type == nullptr || other == nullptr)
        return;
    dynamic_array<const RTTI*, 16> derived(kMemTempAlloc);
    TypeManager::Get()->FindAllDerivedTypes(type, derived, false);
    for (const RTTI* d : derived)
        InsertSorted(table[d], other);
    // The class itself is added apart from its derived ones; should the search have returned it
    // too, InsertSorted drops the repeat.
    InsertSorted(table[type], other);
}

Tables& GetTables()
{
    if (s_Tables != nullptr)
        return *s_Tables;
    s_Tables = TOVAN_NEW(Tables, kMemBaseObject)();
    for (const Row& row : kRequiredRows)
        AddForDerived(s_Tables->required, row);
    for (const Row& row : kConflictRows)
        AddForDerived(s_Tables->conflicts, row);
    // These names are not spread over derived classes, unlike the rows above, so a derived class
    // has to be listed by its own name.
    for (const char* name : kSeveralAllowed)
        if (const RTTI* type = FindTypeByName(name))
            InsertSorted(s_Tables->severalAllowed, type);
    return *s_Tables;
}

// The view owns nothing: it dangles once the tables are freed. An empty set gives a count of 0, so
// loops over it do not run.
ComponentClassSet View(const SortedSet& set)
{
    return ComponentClassSet{set.data(), set.size()};
}
}

// Finds exact classes only; a class derived from a member is not found, so a caller that wants
// derivation must test it against the members. On an empty set the search ends at once and the
// answer is false.
bool ComponentClassSet::Contains(const RTTI* type) const
{
    const RTTI* const* at = std::lower_bound(begin(), end(), type);
    return at != end() && *at == type;
}

ComponentClassSet GetRequiredClasses(const RTTI* type)
{
    // Indexing adds an empty set for a class without rows, so the answer is an empty view and not
    // an error. It also means that a query can write to the table.
    return View(GetTables().required[type]);
}

ComponentClassSet GetConflictingClasses(const RTTI* type)
{
    return View(GetTables().conflicts[type]);
}

bool AllowsSeveralPerGameObject(const RTTI* type)
{
    const SortedSet& set = GetTables().severalAllowed;
    return std::binary_search(set.begin(), set.end(), type);
}

// Views handed out earlier must no longer be used after this call.
void FreeComponentRelationTables()
{
    TOVAN_DELETE(s_Tables, kMemBaseObject);
    // Without the reset the next query would return the freed tables instead of building new ones.
    s_Tables = nullptr;
}
