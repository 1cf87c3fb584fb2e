# Tests that run a game's own scripts in the test build of the player.
#
# tovan_add_player_script_test(<name> SOURCES <file.cs>... CLASSES <class>... EXPECTED <file>
#                              [FRAMES <n>] [GRAPHICS] [BUILDER_OPTIONS <option>...]
#                              [PLAYER_OPTIONS <option>...] [REFERENCES <assembly>...] [PACK_DATA]
#                              [PLUGINS <target>...])
# compiles the sources with mcs into the game's "Assembly-CSharp.dll" against the engine's facade,
# and adds the CTest <name>: tools/run-player-script-test.sh writes a data folder with the
# data-folder builder (the first scene's root runs a behaviour of each class, in order), runs the
# player with "-batchmode -nographics -logfile -" and compares the log with the EXPECTED lines. A
# script exception, a crash or a non-zero exit fails; FRAMES (default 100) ends a run whose scripts
# never quit. GRAPHICS runs the player in a small window with "-force-glcore" instead of in batch
# mode without graphics, on the display or under the virtual X server with the software renderer,
# and fails a run whose GL device did not start; such tests carry the "x11" label. BUILDER_OPTIONS
# go to the data-folder builder (engine components on the scene's root, a texture they reference);
# PLAYER_OPTIONS are added to the player's command line; REFERENCES are further engine assemblies
# the scripts compile against. PACK_DATA packs the data folder's files into its "data.tovan3d"
# with tools/archive-pack before the run, which then must mount it. PLUGINS are shared-library
# targets copied into the data folder's "Plugins/x86_64" (the player loads them at start, and the
# scripts reach their exports by name).
# Paths are relative to the calling folder.
function(tovan_add_player_script_test name)
    cmake_parse_arguments(ARG "GRAPHICS;PACK_DATA" "EXPECTED;FRAMES" "SOURCES;CLASSES;BUILDER_OPTIONS;PLAYER_OPTIONS;REFERENCES;PLUGINS" ${ARGN})
    if(NOT ARG_SOURCES OR NOT ARG_CLASSES OR NOT ARG_EXPECTED)
        message(FATAL_ERROR "tovan_add_player_script_test(${name}) needs SOURCES, CLASSES and EXPECTED")
    endif()
    if(NOT ARG_FRAMES)
        set(ARG_FRAMES 100)
    endif()
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/ScriptTests/${name})
    set(assembly ${folder}/Assembly-CSharp.dll)
    list(TRANSFORM ARG_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    tovan_player_test_assembly(${name}Scripts ${assembly} SOURCES ${ARG_SOURCES} REFERENCES ${ARG_REFERENCES})
    string(REPLACE ";" "," classes "${ARG_CLASSES}")
    set(mode nographics)
    set(launcher)
    if(ARG_GRAPHICS)
        set(mode graphics)
        set(launcher bash ${PROJECT_SOURCE_DIR}/tools/run-with-display.sh)
    endif()
    add_test(NAME ${name}
             COMMAND ${launcher} bash ${PROJECT_SOURCE_DIR}/tools/run-player-script-test.sh $<TARGET_FILE:TovanTestPlayer>
                 $<TARGET_FILE:data-folder-builder> ${CMAKE_BINARY_DIR}/Runtime/Mono/TestData ${assembly} ${classes}
                 ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_EXPECTED} ${ARG_FRAMES} ${mode} ${ARG_BUILDER_OPTIONS})
    set_tests_properties(${name} PROPERTIES TIMEOUT 300)
    set(environment)
    if(ARG_PLAYER_OPTIONS)
        string(REPLACE ";" " " player_options "${ARG_PLAYER_OPTIONS}")
        list(APPEND environment "TOVAN_TEST_PLAYER_OPTIONS=${player_options}")
    endif()
    if(ARG_PACK_DATA)
        list(APPEND environment "TOVAN_TEST_PACK_DATA=$<TARGET_FILE:archive-pack>")
        add_dependencies(${name}Scripts archive-pack)
    endif()
    if(ARG_PLUGINS)
        set(plugin_files)
        foreach(plugin ${ARG_PLUGINS})
            list(APPEND plugin_files $<TARGET_FILE:${plugin}>)
            add_dependencies(${name}Scripts ${plugin})
        endforeach()
        string(REPLACE ";" ":" plugin_files "${plugin_files}")
        list(APPEND environment "TOVAN_TEST_PLUGINS=${plugin_files}")
    endif()
    if(environment)
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}")
    endif()
    if(ARG_GRAPHICS)
        set_tests_properties(${name} PROPERTIES LABELS x11)
    endif()
endfunction()

# tovan_player_test_assembly(<target> <assembly> SOURCES <file.cs>... [REFERENCES <assembly>...])
# compiles a test game's "Assembly-CSharp.dll" with mcs against the engine's facade, core module
# and the further REFERENCES, built by the target <target>. Sources are absolute paths.
function(tovan_player_test_assembly target assembly)
    cmake_parse_arguments(ARG "" "" "SOURCES;REFERENCES" ${ARGN})
    get_filename_component(folder ${assembly} DIRECTORY)
    set(references)
    foreach(reference ${ARG_REFERENCES})
        list(APPEND references -r:${reference})
    endforeach()
    add_custom_command(
        OUTPUT ${assembly}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
        COMMAND ${TOVAN_MCS} -noconfig -nologo -target:library -out:${assembly} -r:${TOVAN_FACADE_DLL} -r:${TOVAN_CORE_MODULE_DLL}
            ${references} ${ARG_SOURCES}
        DEPENDS ${ARG_SOURCES} ${TOVAN_FACADE_DLL} ${TOVAN_CORE_MODULE_DLL} ${ARG_REFERENCES}
        VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${assembly})
endfunction()
