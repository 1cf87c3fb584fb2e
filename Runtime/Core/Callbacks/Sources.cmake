list(APPEND CORE_SOURCES
    Callbacks/CallbackArray.cpp
    Callbacks/GlobalCallbacks.cpp
)
list(APPEND CORE_TEST_SOURCES
    Tests/CallbackArrayTests.cpp
)
