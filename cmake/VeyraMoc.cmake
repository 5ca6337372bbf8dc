# moc reads every header that a class's header includes, down through the compiler's own library
# headers, and again for each class: with the compiler's directories on its include path it took
# almost three times as long (610 s against 224 s for the build's 349 classes' files). What it
# generates never depends on the standard library (the same output for every one of them), so it
# runs without the compiler's implicit include directories; the project's and Qt's stay, as class
# declarations use their macros.

include(${CMAKE_CURRENT_LIST_DIR}/VeyraTargets.cmake)

function(veyra_moc_without_compiler_includes directory)
    if(NOT CMAKE_HOST_UNIX)
        return()
    endif()
    get_target_property(VEYRA_MOC Qt6::moc LOCATION)
    set(VEYRA_MOC_DROPPED "")
    foreach(dir IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
        string(APPEND VEYRA_MOC_DROPPED " | \"-I${dir}\"")
    endforeach()
    string(REGEX REPLACE "^ \\| " "" VEYRA_MOC_DROPPED "${VEYRA_MOC_DROPPED}")
    if(VEYRA_MOC_DROPPED STREQUAL "")
        return()
    endif()
    set(wrapper ${CMAKE_BINARY_DIR}/moc_without_compiler_includes)
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/moc_without_compiler_includes.in ${wrapper}
        @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
        WORLD_READ WORLD_EXECUTE)
    veyra_targets_below(${directory} targets)
    foreach(target IN LISTS targets)
        get_target_property(automoc ${target} AUTOMOC)
        if(automoc)
            set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${wrapper})
        endif()
    endforeach()
endfunction()
