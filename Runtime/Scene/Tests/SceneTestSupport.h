#pragma once
// What the scene tests share: the object model with every class registered, a scene manager for
// the test's lifetime and a build with a list of scenes.
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "Runtime/Scene/SceneManager.h"

class BuildSettings;

namespace scenetests
{
void EnsureSceneObjectModel();

// Records the scene events in the order they are raised.
struct SceneEventJournal
{
    std::vector<std::string> events;
};
extern SceneEventJournal g_SceneEvents;

class SceneManagerTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Installs build settings listing the given scene paths.
    BuildSettings& UseBuildScenes(const std::vector<std::string>& paths);
    SceneManager& Manager() { return GetSceneManager(); }

private:
    BuildSettings* m_BuildSettings = nullptr;
};

// Scene loads from files: the scene manager's fixture plus a file system with the memory handler
// and the asynchronous read manager; the test starts the persistent manager once its files are written.
class SceneFileLoadTest : public SceneManagerTest
{
protected:
    void SetUp() override;
    void TearDown() override;
};
}
