list(APPEND CORE_SOURCES
    Modules/DynamicLibrary.cpp
    Modules/EngineLifecycleCallbacks.cpp
    Modules/EngineModules.cpp
    Modules/LibraryFileCheck.cpp
    Modules/ModuleInterfaces.cpp
    Modules/RuntimeInitializeAndCleanup.cpp
)
list(APPEND CORE_TEST_SOURCES
    Tests/DynamicLibraryTests.cpp
    Tests/EngineModulesTests.cpp
    Tests/LibraryFileCheckTests.cpp
    Tests/RuntimeInitializeAndCleanupTests.cpp
)
include(${CMAKE_CURRENT_LIST_DIR}/EngineModules.cmake)

tovan_tests_wanted(TOVAN_CORE_TESTS_WANTED CoreTests)
if(TOVAN_CORE_TESTS_WANTED)
    # A real shared library for the loader tests. Its constructor reports each load to the test
    # executable, which therefore exports its symbols.
    add_library(CoreTestPlugin SHARED Tests/DynamicLibraryTestPlugin.cpp)
    set_target_properties(CoreTestPlugin PROPERTIES POSITION_INDEPENDENT_CODE ON)
    set_source_files_properties(Tests/DynamicLibraryTests.cpp Tests/LibraryFileCheckTests.cpp PROPERTIES
        COMPILE_DEFINITIONS "TOVAN_TEST_PLUGIN_PATH=\"$<TARGET_FILE:CoreTestPlugin>\"")
    # The test executable is defined after the folder fragments are read.
    cmake_language(DEFER CALL add_dependencies CoreTests CoreTestPlugin)
    cmake_language(DEFER CALL set_target_properties CoreTests PROPERTIES ENABLE_EXPORTS ON)
endif()
