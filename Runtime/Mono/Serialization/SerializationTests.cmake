# The tests of script-data serialization run scripts compiled here (unsafe code for fixed-size
# buffers) in the scripting test data folder.
set(MONO_SERIALIZATION_TEST_SCRIPTS ${MONO_TEST_DATA}/Managed/SerializationTestScripts.dll)
add_custom_command(
    OUTPUT ${MONO_SERIALIZATION_TEST_SCRIPTS}
    COMMAND ${TOVAN_MCS} -noconfig -nologo -unsafe -target:library -out:${MONO_SERIALIZATION_TEST_SCRIPTS} -r:${TOVAN_CORE_MODULE_DLL}
        ${CMAKE_CURRENT_SOURCE_DIR}/Serialization/Tests/Managed/SerializationTestScripts.cs
    DEPENDS ${MONO_TEST_SCRIPTS} ${CMAKE_CURRENT_SOURCE_DIR}/Serialization/Tests/Managed/SerializationTestScripts.cs
    VERBATIM)
# An older build of some of the test classes, for reads against the layout they had.
set(MONO_SERIALIZATION_OLD_TEST_SCRIPTS ${MONO_TEST_DATA}/Managed/SerializationTestScriptsOld.dll)
add_custom_command(
    OUTPUT ${MONO_SERIALIZATION_OLD_TEST_SCRIPTS}
    COMMAND ${TOVAN_MCS} -noconfig -nologo -target:library -out:${MONO_SERIALIZATION_OLD_TEST_SCRIPTS} -r:${TOVAN_CORE_MODULE_DLL}
        ${CMAKE_CURRENT_SOURCE_DIR}/Serialization/Tests/Managed/SerializationTestScriptsOld.cs
    DEPENDS ${MONO_TEST_SCRIPTS} ${CMAKE_CURRENT_SOURCE_DIR}/Serialization/Tests/Managed/SerializationTestScriptsOld.cs
    VERBATIM)
add_custom_target(MonoSerializationTestData DEPENDS ${MONO_SERIALIZATION_TEST_SCRIPTS} ${MONO_SERIALIZATION_OLD_TEST_SCRIPTS})

tovan_tests(MonoSerializationTests
    SOURCES
        Serialization/Tests/ScriptBinaryReadTests.cpp
        Serialization/Tests/ScriptBinaryWriteTests.cpp
        Serialization/Tests/ScriptRemapPPtrTests.cpp
        Serialization/Tests/ScriptSafeReadTests.cpp
        Serialization/Tests/ScriptTypeTreeTests.cpp
        Serialization/Tests/StagingArrayTests.cpp
        Serialization/Tests/TransferCommandTests.cpp
        # The coroutine record's tests share this executable's script-data fixtures.
        Tests/CoroutineTests.cpp
    DEPS TestSupportMono Mono Serialization
)
if(TARGET MonoSerializationTests)
    add_dependencies(MonoSerializationTests MonoTestData MonoSerializationTestData)
    target_link_libraries(MonoSerializationTests PRIVATE PlatformLinux)
    set_tests_properties(MonoSerializationTests PROPERTIES ENVIRONMENT "TOVAN_MONO_TEST_DATA=${MONO_TEST_DATA}")
endif()
