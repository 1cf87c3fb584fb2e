list(APPEND CORE_SOURCES
    Process/SpawnProcess.cpp
)
