# Two players through the impairing loopback relay: 500 messages on each of a reliable sequenced,
# a reliable and an unreliable channel, unimpaired, with loss, and delayed and reordered while a
# garbage sender hits the server's port. Included by the player's tests, where the player, the
# data-folder builder and the test assembly functions are at hand.
set(transport_stream_scripts ${CMAKE_CURRENT_BINARY_DIR}/ScriptTests/TransportStream)
set(transport_stream_tests ${PROJECT_SOURCE_DIR}/Modules/VIVERE/Tests/Scripts)
tovan_player_test_assembly(TransportStreamScripts ${transport_stream_scripts}/Assembly-CSharp.dll
    SOURCES ${transport_stream_tests}/TransportStreamRun.cs REFERENCES ${TOVAN_VIVERE_MODULE_DLL})
add_dependencies(TransportStreamScripts VIVEREScriptingTestData)
add_test(NAME TransportTwoPlayerImpairedStreams
         COMMAND bash ${PROJECT_SOURCE_DIR}/tools/nettest/run-impaired-two-players.sh $<TARGET_FILE:TovanTestPlayer>
             $<TARGET_FILE:data-folder-builder> ${CMAKE_BINARY_DIR}/Runtime/Mono/TestData ${transport_stream_scripts}/Assembly-CSharp.dll
             TransportStreamServer ${transport_stream_tests}/TransportStreamServer.expected
             TransportStreamClient ${transport_stream_tests}/TransportStreamClient.expected)
set_tests_properties(TransportTwoPlayerImpairedStreams PROPERTIES TIMEOUT 600)
