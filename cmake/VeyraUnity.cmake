# The test build (VEYRA_UNITY) compiles the sources of one folder of a target as one unit: most of a
# unit's compile time goes to the same Qt, QCoro and JSON headers, which a folder then parses once.
# Grouping by folder rather than in batches of a fixed size keeps adding a file from moving other
# files into new company: names local to a file (an anonymous namespace, a static function) only
# have to differ from those of the files in the same folder.

include(${CMAKE_CURRENT_LIST_DIR}/VeyraTargets.cmake)

function(veyra_unity_by_folder target)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE|OBJECT_LIBRARY)$")
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(grouped 0)
    foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.(cpp|cxx)$" OR source MATCHES "^\\$<")
            continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} OUTPUT_VARIABLE absolute)
        cmake_path(GET absolute PARENT_PATH folder)
        cmake_path(RELATIVE_PATH folder BASE_DIRECTORY ${PROJECT_SOURCE_DIR})
        string(MAKE_C_IDENTIFIER "${folder}" group)
        set_source_files_properties(${absolute} TARGET_DIRECTORY ${target}
            PROPERTIES UNITY_GROUP ${group})
        math(EXPR grouped "${grouped} + 1")
    endforeach()
    if(grouped GREATER 1)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    endif()
endfunction()

# Every target of the directory and the directories below it, by folder.
function(veyra_unity_all directory)
    veyra_targets_below(${directory} targets)
    foreach(target IN LISTS targets)
        veyra_unity_by_folder(${target})
    endforeach()
endfunction()
