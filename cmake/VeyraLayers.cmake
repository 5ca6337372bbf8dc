# The application code is split into layers, each a library that links only the layers below it:
# static in the program, shared in the test build (VEYRA_SHARED_LAYERS), where every one of a
# hundred test programs would otherwise carry its own copy of the whole application. Linking alone would let a header of a higher layer be included as long as nothing
# from its .cpp is called, so every layer also carries a build step that fails on such an include.

set(VEYRA_APP_DIR ${PROJECT_SOURCE_DIR}/app)

# veyra_layer(<target> LEVEL <n> SOURCES <files relative to app/>
#             [WINDOWS_SOURCES <files compiled only on Windows>]
#             [OTHER_SOURCES <their stand-ins, compiled everywhere else>] LINKS <targets>)
function(veyra_layer name)
    cmake_parse_arguments(L "" "LEVEL" "SOURCES;WINDOWS_SOURCES;OTHER_SOURCES;LINKS" ${ARGN})
    list(TRANSFORM L_SOURCES PREPEND ${VEYRA_APP_DIR}/ OUTPUT_VARIABLE abs_sources)
    if(VEYRA_SHARED_LAYERS)
        add_library(${name} SHARED ${abs_sources})
        # No export macro is used; the define would only make each object differ from the
        # static build's in the compiler cache.
        set_target_properties(${name} PROPERTIES DEFINE_SYMBOL "")
    else()
        add_library(${name} STATIC ${abs_sources})
        # Linked into data/app.so, which exports its entry point alone: symbols the program does
        # not look up need no dynamic-symbol entry, no lookup by name when the library is loaded
        # and no relocation against them, and sections nothing calls can be dropped at link time.
        set_target_properties(${name} PROPERTIES
            CXX_VISIBILITY_PRESET hidden
            VISIBILITY_INLINES_HIDDEN ON)
        if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
            target_compile_options(${name} PRIVATE -ffunction-sections -fdata-sections)
        endif()
    endif()
    if(WIN32 AND L_WINDOWS_SOURCES)
        list(TRANSFORM L_WINDOWS_SOURCES PREPEND ${VEYRA_APP_DIR}/ OUTPUT_VARIABLE abs_windows)
        target_sources(${name} PRIVATE ${abs_windows})
    endif()
    if(NOT WIN32 AND L_OTHER_SOURCES)
        list(TRANSFORM L_OTHER_SOURCES PREPEND ${VEYRA_APP_DIR}/ OUTPUT_VARIABLE abs_other)
        target_sources(${name} PRIVATE ${abs_other})
    endif()
    list(APPEND L_SOURCES ${L_WINDOWS_SOURCES} ${L_OTHER_SOURCES})
    target_include_directories(${name} PUBLIC ${VEYRA_APP_DIR})
    target_link_libraries(${name} PUBLIC ${L_LINKS})
    set_property(GLOBAL APPEND PROPERTY VEYRA_LAYERS ${name})
    set_property(GLOBAL PROPERTY VEYRA_LAYER_${name}_LEVEL ${L_LEVEL})
    set_property(GLOBAL PROPERTY VEYRA_LAYER_${name}_FILES "${L_SOURCES}")
endfunction()

# Every target a target links, directly or through the targets it links.
function(veyra_link_closure target out)
    set(seen "")
    set(queue ${target})
    while(queue)
        list(POP_FRONT queue current)
        if(NOT TARGET ${current} OR current IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${current})
        get_target_property(type ${current} TYPE)
        set(links "")
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(direct ${current} LINK_LIBRARIES)
            if(direct)
                list(APPEND links ${direct})
            endif()
        endif()
        get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
        if(interface)
            list(APPEND links ${interface})
        endif()
        foreach(link IN LISTS links)
            # Generator expressions name targets only under conditions; plain names are enough.
            if(NOT link MATCHES "^\\$<")
                list(APPEND queue ${link})
            endif()
        endforeach()
    endwhile()
    list(REMOVE_ITEM seen ${target})
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Call once after every layer is declared.
function(veyra_check_layers)
    get_property(layers GLOBAL PROPERTY VEYRA_LAYERS)

    # The foundation is Qt Core only: records, JSON, preferences and texts draw nothing.
    foreach(layer IN LISTS layers)
        get_property(level GLOBAL PROPERTY VEYRA_LAYER_${layer}_LEVEL)
        veyra_link_closure(${layer} closure)
        set(qt_modules ${closure})
        list(FILTER qt_modules INCLUDE REGEX "^Qt6::[A-Za-z]+$")
        list(JOIN qt_modules " " modules)
        message(STATUS "Layer ${layer} (level ${level}) links ${modules}")
        if(level LESS 2)
            foreach(module Qt6::Gui Qt6::Widgets engine)
                if(module IN_LIST closure)
                    message(FATAL_ERROR "Layer ${layer} (level ${level}) links ${module}")
                endif()
            endforeach()
        endif()
    endforeach()
    set(manifest "")
    foreach(layer IN LISTS layers)
        get_property(level GLOBAL PROPERTY VEYRA_LAYER_${layer}_LEVEL)
        get_property(files GLOBAL PROPERTY VEYRA_LAYER_${layer}_FILES)
        foreach(f IN LISTS files)
            string(APPEND manifest "${f}|${level}|${layer}\n")
        endforeach()
    endforeach()
    set(manifest_file ${CMAKE_BINARY_DIR}/veyra_layers.txt)
    file(WRITE ${manifest_file}.in "${manifest}")
    configure_file(${manifest_file}.in ${manifest_file} COPYONLY)

    foreach(layer IN LISTS layers)
        get_property(level GLOBAL PROPERTY VEYRA_LAYER_${layer}_LEVEL)
        get_property(files GLOBAL PROPERTY VEYRA_LAYER_${layer}_FILES)
        list(TRANSFORM files PREPEND ${VEYRA_APP_DIR}/ OUTPUT_VARIABLE abs_files)
        # A lower layer that this one does not link is out of reach too: the kit sits above the
        # store and the services but uses neither.
        veyra_link_closure(${layer} closure)
        set(reachable ${layer})
        foreach(other IN LISTS layers)
            if(other IN_LIST closure)
                list(APPEND reachable ${other})
            endif()
        endforeach()
        list(JOIN reachable "," reachable)
        set(stamp ${CMAKE_BINARY_DIR}/layer_checks/${layer}.stamp)
        add_custom_command(
            OUTPUT ${stamp}
            COMMAND ${CMAKE_COMMAND} -DMANIFEST=${manifest_file} -DLAYER=${layer}
                    -DLEVEL=${level} -DREACHABLE=${reachable} -DAPP_DIR=${VEYRA_APP_DIR}
                    -DSTAMP=${stamp}
                    -P ${PROJECT_SOURCE_DIR}/cmake/check_layer_includes.cmake
            DEPENDS ${abs_files} ${manifest_file} ${PROJECT_SOURCE_DIR}/cmake/check_layer_includes.cmake
            COMMENT "Checking includes of layer ${layer}"
            VERBATIM)
        add_custom_target(${layer}_layer_check DEPENDS ${stamp})
        add_dependencies(${layer} ${layer}_layer_check)
    endforeach()
endfunction()
