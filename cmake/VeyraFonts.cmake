# The fonts the themes offer by name ship with the program: their files are taken from the Debian
# font packages (free licences) at build time and copied into data/fonts/<family>/ beside the
# program, with the package's licence text; the install rules put them in the same place.

# veyra_ship_font(<family name of the themes> PACKAGE <Debian package> FILES <file names>)
function(veyra_ship_font family)
    cmake_parse_arguments(F "" "PACKAGE" "FILES" ${ARGN})
    set(target_dir ${CMAKE_BINARY_DIR}/data/fonts/${family})
    set(outputs "")
    set(sources "")
    foreach(file IN LISTS F_FILES)
        unset(source)
        find_file(source ${file} PATHS /usr/share/fonts PATH_SUFFIXES truetype/lxgw-wenkai
            opentype/noto NO_DEFAULT_PATH NO_CACHE)
        if(NOT source)
            message(FATAL_ERROR "Font file ${file} not found: install the Debian package ${F_PACKAGE}")
        endif()
        list(APPEND sources ${source})
    endforeach()
    set(licence /usr/share/doc/${F_PACKAGE}/copyright)
    if(NOT EXISTS ${licence})
        message(FATAL_ERROR "Licence of ${F_PACKAGE} not found: install the Debian package ${F_PACKAGE}")
    endif()
    list(APPEND sources ${licence})
    foreach(source IN LISTS sources)
        get_filename_component(name ${source} NAME)
        if(source STREQUAL licence)
            set(name LICENSE)
        endif()
        add_custom_command(
            OUTPUT ${target_dir}/${name}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${target_dir}
            COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${target_dir}/${name}
            DEPENDS ${source}
            COMMENT "Shipping ${name} of ${family}"
            VERBATIM)
        list(APPEND outputs ${target_dir}/${name})
        install(FILES ${source} DESTINATION data/fonts/${family} RENAME ${name})
    endforeach()
    set_property(GLOBAL APPEND PROPERTY VEYRA_FONT_FILES ${outputs})
endfunction()

# Call once after every font: one target, built with everything, that copies them all.
function(veyra_font_target name)
    get_property(outputs GLOBAL PROPERTY VEYRA_FONT_FILES)
    add_custom_target(${name} ALL DEPENDS ${outputs})
endfunction()
