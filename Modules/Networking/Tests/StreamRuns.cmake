# Two players of the legacy networking through the impairing loopback relay: 500 calls and 500
# changes of a reliably and of an unreliably synchronised state, unimpaired, with loss, and
# delayed and reordered while a garbage sender hits the server's port. The builder numbers the
# scene's views as those of a networked game, which also has a prefab (not instantiated here). Included by the player's
# tests, where the player, the data-folder builder and the test assembly functions are at hand.
set(network_stream_scripts ${CMAKE_CURRENT_BINARY_DIR}/ScriptTests/NetworkStream)
set(network_stream_tests ${PROJECT_SOURCE_DIR}/Modules/Networking/Tests/Scripts)
tovan_player_test_assembly(NetworkStreamScripts ${network_stream_scripts}/Assembly-CSharp.dll
    SOURCES ${network_stream_tests}/NetworkStreamRun.cs)
add_test(NAME NetworkTwoPlayerImpairedStreams
         COMMAND bash ${PROJECT_SOURCE_DIR}/tools/nettest/run-impaired-two-players.sh
             --builder-option --components --builder-option NetworkView,NetworkView
             --builder-option --network-prefab --builder-option StreamState
             $<TARGET_FILE:TovanTestPlayer> $<TARGET_FILE:data-folder-builder> ${CMAKE_BINARY_DIR}/Runtime/Mono/TestData
             ${network_stream_scripts}/Assembly-CSharp.dll
             NetworkStreamServer ${network_stream_tests}/NetworkStreamServer.expected
             NetworkStreamClient ${network_stream_tests}/NetworkStreamClient.expected)
set_tests_properties(NetworkTwoPlayerImpairedStreams PROPERTIES TIMEOUT 600)
