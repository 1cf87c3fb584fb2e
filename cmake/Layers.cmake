# The layer order of the engine's libraries and the two checks that keep it.
#
# The order is one list of folders, lowest first (tovan_add_layers in the top CMakeLists.txt). A
# library may use its own layer and the layers below it, never one above:
#   - a library's DEPS naming a library of a higher layer stops the configuration
#     (tovan_check_layer_links, run once every folder has been read);
#   - an include of a higher layer's header fails the LayerOrder test: tools/check_layers.py reads
#     the order from the LayerOrder.txt this file writes into the build folder.
# A "*" in an entry stands for one folder name: "Modules/*" is one layer holding every module.
# The order itself is checked at configure time too: the libraries under one folder tree occupy
# one run of it (LayerContiguity.cmake), so that the folders show the layers.
include(${CMAKE_CURRENT_LIST_DIR}/LayerContiguity.cmake)

# tovan_layer_of(<out-rank> <out-entry> <folder>): the rank (0 = lowest) and the list entry of the
# layer that holds <folder> (relative to the checkout), or -1 and "" when no layer holds it. The
# longest matching entry wins, so a sub-folder may have a layer of its own next to its parent's
# (the skinned renderers just above the renderers).
function(tovan_layer_of out_rank out_entry folder)
    get_property(entries GLOBAL PROPERTY TOVAN_LAYER_ENTRIES)
    set(rank 0)
    set(found_rank -1)
    set(found_entry "")
    set(found_depth -1)
    foreach(entry IN LISTS entries)
        string(REPLACE "*" "[^/]+" pattern "${entry}")
        string(REGEX MATCHALL "/" slashes "${entry}")
        list(LENGTH slashes depth)
        if(folder MATCHES "^${pattern}(/|$)" AND depth GREATER_EQUAL found_depth)
            set(found_rank ${rank})
            set(found_entry ${entry})
            set(found_depth ${depth})
        endif()
        math(EXPR rank "${rank} + 1")
    endforeach()
    set(${out_rank} ${found_rank} PARENT_SCOPE)
    set(${out_entry} "${found_entry}" PARENT_SCOPE)
endfunction()

# tovan_add_layers(<entry>...): records the order, writes it for the include check and reads each
# existing library folder in that order. A folder that does not exist yet is skipped; a library
# folder that exists but has no place in the order stops the configuration, so no area is built
# outside the rule.
function(tovan_add_layers)
    tovan_layer_contiguity_errors(_tovan_split_trees ${ARGN})
    if(_tovan_split_trees)
        string(REPLACE ";" "\n" _tovan_split_text "${_tovan_split_trees}")
        message(FATAL_ERROR "${_tovan_split_text}")
    endif()
    set_property(GLOBAL PROPERTY TOVAN_LAYER_ENTRIES ${ARGN})
    string(REPLACE ";" "\n" _tovan_layer_lines "${ARGN}")
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/LayerOrder.txt CONTENT "${_tovan_layer_lines}\n" @ONLY)

    file(GLOB _tovan_library_lists RELATIVE ${CMAKE_SOURCE_DIR}
        ${CMAKE_SOURCE_DIR}/Runtime/*/CMakeLists.txt
        ${CMAKE_SOURCE_DIR}/Platform/*/CMakeLists.txt
        ${CMAKE_SOURCE_DIR}/Modules/*/CMakeLists.txt)
    foreach(_tovan_list IN LISTS _tovan_library_lists)
        get_filename_component(_tovan_folder ${_tovan_list} DIRECTORY)
        tovan_layer_of(_tovan_rank _tovan_entry ${_tovan_folder})
        if(_tovan_rank EQUAL -1)
            message(FATAL_ERROR "${_tovan_folder} has no place in the layer order: add it to "
                "tovan_add_layers in the top CMakeLists.txt, above every layer it uses.")
        endif()
    endforeach()

    foreach(_tovan_entry IN LISTS ARGN)
        file(GLOB _tovan_folders LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/${_tovan_entry})
        list(SORT _tovan_folders)
        foreach(_tovan_folder IN LISTS _tovan_folders)
            if(EXISTS ${CMAKE_SOURCE_DIR}/${_tovan_folder}/CMakeLists.txt)
                add_subdirectory(${CMAKE_SOURCE_DIR}/${_tovan_folder} ${CMAKE_BINARY_DIR}/${_tovan_folder})
            endif()
        endforeach()
    endforeach()
endfunction()

# tovan_record_layer(<target> <deps>...): notes the layer of a library declared in the current
# folder and the engine libraries it names, for tovan_check_layer_links.
function(tovan_record_layer target)
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    tovan_layer_of(rank entry "${folder}")
    set_target_properties(${target} PROPERTIES TOVAN_LAYER_RANK ${rank} TOVAN_LAYER_ENTRY "${entry}"
        TOVAN_LAYER_DEPS "${ARGN}")
    set_property(GLOBAL APPEND PROPERTY TOVAN_LAYERED_TARGETS ${target})
endfunction()

# tovan_check_layer_links(): stops the configuration when a library names a library of a higher
# layer in its DEPS. Called once every folder has been read, so that both ends are known.
function(tovan_check_layer_links)
    get_property(targets GLOBAL PROPERTY TOVAN_LAYERED_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(rank ${target} TOVAN_LAYER_RANK)
        get_target_property(entry ${target} TOVAN_LAYER_ENTRY)
        get_target_property(deps ${target} TOVAN_LAYER_DEPS)
        foreach(dep IN LISTS deps)
            if(NOT TARGET ${dep})
                continue()
            endif()
            get_target_property(dep_rank ${dep} TOVAN_LAYER_RANK)
            if(NOT dep_rank MATCHES "^[0-9]+$" OR dep_rank LESS_EQUAL rank)
                continue()
            endif()
            get_target_property(dep_entry ${dep} TOVAN_LAYER_ENTRY)
            message(FATAL_ERROR "Library ${target} (${entry}) depends on ${dep} (${dep_entry}), a higher layer. "
                "A lower layer reaches a higher one through hooks set at start, never by linking it.")
        endforeach()
    endforeach()
endfunction()

# The include half of the check and the hook-writer check, run by the test command. They read
# sources only, so the plain build alone runs them (the sanitizer flavours would repeat the answer).
function(tovan_add_layer_tests)
    if(NOT TOVAN_BUILD_TESTS OR TOVAN_SANITIZE OR TOVAN_TSAN)
        return()
    endif()
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    add_test(NAME LayerOrder COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/check_layers.py
        --root ${PROJECT_SOURCE_DIR} --order ${CMAKE_BINARY_DIR}/LayerOrder.txt)
    add_test(NAME LayerOrderCheckTests COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/check_layers_test.py)
    # The configure-time contiguity check on the build's order and on planted splits.
    add_test(NAME LayerContiguityCheckTests COMMAND ${CMAKE_COMMAND} -DTOVAN_LAYER_ORDER_FILE=${CMAKE_BINARY_DIR}/LayerOrder.txt
        -P ${PROJECT_SOURCE_DIR}/cmake/Tests/LayerContiguityTest.cmake)
    # A hook only where a lower layer calls a higher one: no slot filled from its own library or below.
    add_test(NAME HookWriters COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/check_hook_writers.py
        --root ${PROJECT_SOURCE_DIR} --order ${CMAKE_BINARY_DIR}/LayerOrder.txt --known ${PROJECT_SOURCE_DIR}/tools/hook_writers_known.txt)
    add_test(NAME HookWritersCheckTests COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/check_hook_writers_test.py)
endfunction()
