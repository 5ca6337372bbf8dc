# Libraries of the application's own that bring a heavy dependency along, loaded beside app.so
# (data/) the first time they are needed, so the dependency is not mapped at start. Elsewhere than
# Windows only: there the same facilities come from system libraries bound by name at first use.
if(NOT WIN32)
    # veyra_lazy_module(<name> SOURCES <files relative to app/> LINKS <targets>): data/<name>.so.
    function(veyra_lazy_module name)
        cmake_parse_arguments(M "" "" "SOURCES;LINKS" ${ARGN})
        list(TRANSFORM M_SOURCES PREPEND ${VEYRA_APP_DIR}/)
        add_library(${name}_module SHARED ${M_SOURCES})
        target_include_directories(${name}_module PRIVATE ${VEYRA_APP_DIR})
        target_link_libraries(${name}_module PRIVATE ${M_LINKS})
        set_target_properties(${name}_module PROPERTIES
            PREFIX ""
            OUTPUT_NAME ${name}
            SUFFIX ".so"
            LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/data
            CXX_VISIBILITY_PRESET hidden
            INSTALL_RPATH "$ORIGIN/..")
        install(TARGETS ${name}_module LIBRARY DESTINATION data)
        # The program is built with what it loads.
        add_dependencies(app ${name}_module)
    endfunction()

    # The desktop keyring client (Secret Service) behind the data protection key.
    veyra_lazy_module(secret_service
        SOURCES services/platform/secret_service_key.cpp services/platform/secret_service_library.h
        LINKS Qt6::Core PkgConfig::LIBSECRET OpenSSL::Crypto)
    # WAV playback for the native calls stand-in.
    veyra_lazy_module(sound
        SOURCES desktop/platform/pcm_sound_player.cpp desktop/platform/pcm_sound.h
        LINKS Qt6::Multimedia)
    # The scanner page's camera and its QR code reader.
    find_package(ZXing REQUIRED)
    veyra_lazy_module(qr_camera
        SOURCES screens/qr/platform/qr_camera_module.cpp screens/qr/platform/qr_camera_module.h
        LINKS Qt6::Multimedia ZXing::ZXing)
endif()
