#include "External/PhysicsKit/Internal/BulletGlobals.h"

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include "External/PhysicsKit/Internal/SceneState.h"
#include "External/PhysicsKit/Material.h"

namespace pk
{
namespace
{
Scene* s_CallbackScene = nullptr;

Shape* KitShape(const btCollisionShape* shape)
{
    return shape ? static_cast<Shape*>(shape->getUserPointer()) : nullptr;
}

// Child shapes of two compounds are about to be tested: the pair's cached filter answer decides.
// Shapes that are not the kit's (a plain world stepped beside a scene) always pass.
bool ChildPairCallback(const btCollisionShape* childShape0, const btCollisionShape* childShape1)
{
    Shape* shape0 = KitShape(childShape0);
    Shape* shape1 = KitShape(childShape1);
    if (!shape0 || !shape1 || !s_CallbackScene)
        return true;
    return FilterShapePair(*s_CallbackScene, *shape0, *shape1);
}

// A new contact point between kit shapes takes the combined coefficients of their materials.
bool ContactAddedCallback(btManifoldPoint& point, const btCollisionObjectWrapper* wrapper0, int, int,
                          const btCollisionObjectWrapper* wrapper1, int, int)
{
    Shape* shape0 = KitShape(wrapper0->getCollisionShape());
    Shape* shape1 = KitShape(wrapper1->getCollisionShape());
    if (!shape0 || !shape1 || !shape0->getMaterial() || !shape1->getMaterial())
        return false;
    const Material& m0 = *shape0->getMaterial();
    const Material& m1 = *shape1->getMaterial();
    point.m_combinedFriction = combineCoefficients(m0.getDynamicFriction(), m0.getFrictionCombineMode(),
                                                   m1.getDynamicFriction(), m1.getFrictionCombineMode());
    point.m_combinedRestitution = combineCoefficients(m0.getRestitution(), m0.getRestitutionCombineMode(),
                                                      m1.getRestitution(), m1.getRestitutionCombineMode());
    return true;
}
} // namespace

// Actors that collide with their one shape directly make no child pairs: their pair is filtered
// here, before the library tests it.
void KitNearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info)
{
    // The answer is kept on the broad-phase pair itself (a field the hashed pair cache leaves
    // alone) with the filter epoch it was given in. While it holds, the pair's shapes are not
    // looked at: the library's own callback asks needsCollision again anyway.
    const uint64_t kept = uint64_t(reinterpret_cast<uintptr_t>(pair.m_internalInfo1));
    if (s_CallbackScene && (kept & 2) != 0 && uint32_t(kept >> 32) == s_CallbackScene->state().filterEpoch)
    {
        if ((kept & 1) != 0)
            btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
        return;
    }
    const btCollisionObject* object0 = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    const btCollisionObject* object1 = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    Shape* shape0 = KitShape(object0->getCollisionShape());
    Shape* shape1 = KitShape(object1->getCollisionShape());
    if (shape0 && shape1 && s_CallbackScene && dispatcher.needsCollision(object0, object1))
    {
        const uint32_t epoch = s_CallbackScene->state().filterEpoch;
        const bool allowed = FilterShapePair(*s_CallbackScene, *shape0, *shape1);
        pair.m_internalInfo1 = reinterpret_cast<void*>(uintptr_t((uint64_t(epoch) << 32) | 2u | (allowed ? 1u : 0u)));
        if (!allowed)
            return;
    }
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

void ResetBulletGlobals()
{
    s_CallbackScene = nullptr;
    gContactAddedCallback = nullptr;
    gCompoundChildShapePairCallback = nullptr;
    gCompoundCompoundChildShapePairCallback = nullptr;
    // A body that stays below its sleep velocities this long goes to sleep.
    gDeactivationTime = 0.4f;
    gDisableDeactivation = false;
}

void InstallSceneCallbacks(Scene* scene)
{
    s_CallbackScene = scene;
    gContactAddedCallback = scene ? ContactAddedCallback : nullptr;
    gCompoundChildShapePairCallback = scene ? ChildPairCallback : nullptr;
    gCompoundCompoundChildShapePairCallback = scene ? ChildPairCallback : nullptr;
}

Scene* GetCallbackScene() { return s_CallbackScene; }
} // namespace pk
