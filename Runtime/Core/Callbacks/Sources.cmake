list(APPEND CORE_SOURCES
    Callbacks/CallbackArray.cpp
    Callbacks/GlobalCallbacks.cpp
    Callbacks/MaterialResetCallbacks.cpp
)
list(APPEND CORE_TEST_SOURCES
    Tests/CallbackArrayTests.cpp
)
