// The cloth scene: its actors, gravity and the step task that steps every actor.
#include <algorithm>
#include <cmath>
#include "External/ClothKit/ClothKit.h"

namespace ck
{
// Passes the task's run on to its scene. The scene creates one, reuses it for each step and
// deletes it in its destructor.
class ClothScene::StepTask : public pk::StepTask
{
public:
    explicit StepTask(ClothScene& scene) : m_Scene(scene) {}
    void run() override { m_Scene.runStep(); }
    const char* getName() const override { return "Cloth step"; }

private:
    ClothScene& m_Scene;
};

ClothScene::ClothScene(const ClothSceneDesc& desc) : m_Desc(desc), m_Gravity(desc.gravity)
{
    m_StepTask = new StepTask(*this);
}

ClothScene::~ClothScene() { delete m_StepTask; }

ClothScene* createClothScene(const ClothSceneDesc& desc)
{
    if (!desc.gravity.isFinite())
        return nullptr;
    return new ClothScene(desc);
}

bool ClothScene::addActor(Cloth& cloth)
{
    // Growing the list could move it while runStep walks it. An actor has a single scene pointer,
    // so it can belong to one scene at most.
    if (m_Simulating || cloth.m_Scene != nullptr)
        return false;
    cloth.m_Scene = this;
    m_Actors.push_back(&cloth);
    return true;
}

void ClothScene::removeActor(Cloth& cloth, bool)
{
    if (cloth.m_Scene != this)
        return;
    // The others keep their order, and the actor itself stays alive.
    m_Actors.erase(std::remove(m_Actors.begin(), m_Actors.end(), &cloth), m_Actors.end());
    cloth.m_Scene = nullptr;
}

uint32_t ClothScene::getActors(Cloth** buffer, uint32_t bufferSize, uint32_t startIndex) const
{
    uint32_t written = 0;
    // Starting at startIndex lets a caller read in pages: with 5 actors, a buffer of 2 and start
    // 4, one is written.
    for (size_t i = startIndex; i < m_Actors.size() && written < bufferSize; ++i)
        buffer[written++] = m_Actors[i];
    return written;
}

bool ClothScene::simulate(float elapsedTime, pk::BaseTask* completionTask)
{
    if (!std::isfinite(elapsedTime) || elapsedTime <= 0.0f || m_Simulating)
        return false;
    m_Simulating = true;
    // Set before begin, because without a dispatcher the step runs inside that call and reads it.
    m_StepLength = elapsedTime;
    m_StepTask->begin(m_Desc.cpuDispatcher, completionTask);
    return true;
}

void ClothScene::runStep()
{
    for (Cloth* cloth : m_Actors)
        cloth->step(m_StepLength, m_Gravity);
}

bool ClothScene::fetchResults(bool block)
{
    if (!m_Simulating)
        return false;
    // A failed poll leaves the scene simulating, so the caller can ask again.
    if (!m_StepTask->wait(block))
        return false;
    m_Simulating = false;
    return true;
}

void ClothScene::release()
{
    if (m_Simulating)
        fetchResults(true);
    // Otherwise a later Cloth::release would call into the freed scene.
    for (Cloth* cloth : m_Actors)
        cloth->m_Scene = nullptr;
    m_Actors.clear();
    delete this;
}
} // namespace ck
