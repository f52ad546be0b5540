# halvane-desktop for Windows (mingw-w64): the shell, the updater with its
# cache, records, minisign check, download over WinHTTP and install platform,
# the URL parser, with their tests run under Wine. The web content engine is
# the page port of src/shell/webview-win.h: the engine's SDK is not reachable
# from this machine's package sources.
include(${CMAKE_SOURCE_DIR}/cmake/windows-deps.cmake)
# Includes are rooted as in the Linux build (desktop/CMakeLists.txt).
set(HALVANE_DESKTOP_SRC ${CMAKE_CURRENT_LIST_DIR}/src)
set(HALVANE_DESKTOP_GENERATED ${CMAKE_CURRENT_BINARY_DIR}/generated)
set(HALVANE_DESKTOP_ROOT ${CMAKE_CURRENT_LIST_DIR})
set(records_src ${HALVANE_DESKTOP_SRC}/standard_update_records)
set(updater_src ${HALVANE_DESKTOP_SRC}/standard_update)
set(cache_src ${HALVANE_DESKTOP_SRC}/standard_update_cache)
include(${updater_src}/policy_settings.cmake)

# nlohmann-json is header-only, but its target names the host's /usr/include,
# which must not come before the cross toolchain's own headers: only its folder is linked in.
get_target_property(desktop_json_include nlohmann_json::nlohmann_json INTERFACE_INCLUDE_DIRECTORIES)
list(GET desktop_json_include 0 desktop_json_include)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/desktop-host-headers)
file(CREATE_LINK ${desktop_json_include}/nlohmann ${CMAKE_BINARY_DIR}/desktop-host-headers/nlohmann SYMBOLIC)
add_library(halvane_windows_json INTERFACE)
target_include_directories(halvane_windows_json SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/desktop-host-headers)

# Boost.Asio (header-only) the same way.
find_path(HALVANE_HOST_BOOST_INCLUDE boost/version.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
file(CREATE_LINK ${HALVANE_HOST_BOOST_INCLUDE}/boost ${CMAKE_BINARY_DIR}/desktop-host-headers/boost SYMBOLIC)

add_library(halvane_windows_defs INTERFACE)
target_compile_definitions(halvane_windows_defs INTERFACE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)

# UTF-8 and the API's UTF-16, for every Windows layer here.
add_library(halvane_windows_text STATIC ${HALVANE_DESKTOP_SRC}/common/wide_text-win.cc)
target_include_directories(halvane_windows_text PUBLIC ${HALVANE_DESKTOP_SRC})
target_link_libraries(halvane_windows_text PUBLIC halvane_windows_defs PRIVATE halvane_warnings)

# UTS #46 comes from the system's own ICU (icu.dll), loaded when first needed.
add_library(halvane_url STATIC ${HALVANE_DESKTOP_SRC}/url/url.cc ${HALVANE_DESKTOP_SRC}/url/domain_to_ascii.cc
  ${HALVANE_DESKTOP_SRC}/url/system_icu-win.cc)
target_include_directories(halvane_url PUBLIC ${HALVANE_DESKTOP_SRC})
target_include_directories(halvane_url SYSTEM PRIVATE ${HALVANE_DESKTOP_SRC}/url/windows_icu)
target_link_libraries(halvane_url PRIVATE halvane_windows_defs halvane_warnings)

add_library(halvane_update_records STATIC ${records_src}/records.cc)
target_include_directories(halvane_update_records PUBLIC ${HALVANE_DESKTOP_SRC})
target_link_libraries(halvane_update_records PUBLIC halvane_result halvane_windows_json PRIVATE halvane_warnings)

add_library(halvane_update_cache STATIC
  ${cache_src}/cache_files-win.cc
  ${cache_src}/digest.cc
  ${cache_src}/installer_file.cc
  ${cache_src}/installer_file-win.cc
  ${cache_src}/installer_match.cc
  ${cache_src}/operation_lock.cc
  ${cache_src}/operation_lock-win.cc
  ${cache_src}/pending_installer.cc
  ${cache_src}/pending_installer-win.cc)
target_include_directories(halvane_update_cache PUBLIC ${HALVANE_DESKTOP_SRC})
target_link_libraries(halvane_update_cache
  PUBLIC halvane_result halvane_update_records halvane_windows_sodium halvane_windows_json halvane_windows_defs
  PRIVATE halvane_warnings)

add_library(halvane_updater STATIC
  ${updater_src}/base64_text.cc
  ${updater_src}/cancel_signal.cc
  ${updater_src}/destination_gate.cc
  ${updater_src}/download.cc
  ${updater_src}/exact_version.cc
  ${updater_src}/fetch_bounded-win.cc
  ${updater_src}/install.cc
  ${updater_src}/install_platform-win.cc
  ${updater_src}/installer_command.cc
  ${updater_src}/minisign_verify.cc
  ${updater_src}/policy.cc
  ${updater_src}/prepare.cc
  ${updater_src}/standard_updater.cc
  ${updater_src}/validate_descriptor.cc)
target_include_directories(halvane_updater PUBLIC ${HALVANE_DESKTOP_SRC} ${HALVANE_DESKTOP_GENERATED})
target_link_libraries(halvane_updater
  PUBLIC halvane_result halvane_update_cache halvane_update_records halvane_url halvane_windows_text winhttp crypt32
    ws2_32
  PRIVATE halvane_warnings)

add_library(halvane_updater_test_support STATIC ${updater_src}/test_support/temp_dir.cc
  ${updater_src}/test_support/minisign_fixture.cc ${updater_src}/test_support/minisign_fixture-win.cc)
target_link_libraries(halvane_updater_test_support PUBLIC halvane_updater PRIVATE halvane_warnings)

add_executable(halvane_updater_windows_tests
  ${HALVANE_DESKTOP_SRC}/updater_platform-win_test.cc
  ${HALVANE_DESKTOP_SRC}/url/url_test.cc
  ${updater_src}/base64_text_test.cc
  ${updater_src}/destination_gate_test.cc
  ${updater_src}/download_test.cc
  ${updater_src}/exact_version_test.cc
  ${updater_src}/fetch_bounded-win_test.cc
  ${updater_src}/installer_command_test.cc
  ${updater_src}/minisign_verify_test.cc
  ${updater_src}/policy_test.cc
  ${updater_src}/prepare-win_test.cc
  ${updater_src}/validate_descriptor_test.cc
  ${records_src}/records_test.cc
  ${cache_src}/digest_test.cc
  ${cache_src}/installer_match_test.cc
  ${cache_src}/pending_installer-win_test.cc)
target_link_libraries(halvane_updater_windows_tests PRIVATE halvane_updater_test_support GTest::gtest_main
  halvane_warnings)
string(REPLACE "/" "\\\\" url_testdata "Z:${HALVANE_DESKTOP_SRC}/url/testdata")
target_compile_definitions(halvane_updater_windows_tests PRIVATE HALVANE_URL_TESTDATA="${url_testdata}")
target_include_directories(halvane_updater_windows_tests SYSTEM PRIVATE ${HALVANE_DESKTOP_SRC}/url/windows_icu)
target_link_options(halvane_updater_windows_tests PRIVATE -static -static-libgcc -static-libstdc++)
add_test(NAME halvane_updater_windows_tests COMMAND halvane_updater_windows_tests)
set_tests_properties(halvane_updater_windows_tests PROPERTIES LABELS desktop_windows TIMEOUT 300)

# --- The shell: configuration, embedded assets, the six commands, the
# local-core bridge, the window and the program.
set(generated ${HALVANE_DESKTOP_GENERATED})
include(${CMAKE_CURRENT_LIST_DIR}/config/app_config.cmake)

# The embed step runs on the build machine: the Linux build's tool.
set(HALVANE_EMBED_ASSETS_TOOL "${CMAKE_SOURCE_DIR}/build/ci/desktop/halvane_embed_assets" CACHE FILEPATH
  "The build machine's halvane_embed_assets")
file(GLOB_RECURSE frontend_files CONFIGURE_DEPENDS ${frontend_dir}/*)
add_custom_command(
  OUTPUT ${generated}/embedded_assets.cc ${generated}/embedded_assets.bin
  COMMAND ${HALVANE_EMBED_ASSETS_TOOL} ${frontend_dir} ${generated}/embedded_assets.cc ${generated}/embedded_assets.bin
  DEPENDS ${HALVANE_EMBED_ASSETS_TOOL} ${frontend_files}
  COMMENT "Embedding the web build (${frontend_dir})"
  VERBATIM)

add_library(halvane_assets STATIC ${HALVANE_DESKTOP_SRC}/assets/asset_table.cc)
target_include_directories(halvane_assets PUBLIC ${HALVANE_DESKTOP_SRC})
target_link_libraries(halvane_assets PUBLIC halvane_result halvane_windows_brotli PRIVATE halvane_warnings)
add_library(halvane_embedded_assets STATIC ${generated}/embedded_assets.cc)
target_link_libraries(halvane_embedded_assets PUBLIC halvane_assets)

set(shell_src ${HALVANE_DESKTOP_SRC}/bridge)
add_library(halvane_shell_core STATIC
  ${shell_src}/access_policy.cc
  ${shell_src}/app_context.cc
  ${shell_src}/automation_channel-win.cc
  ${shell_src}/bridge_message.cc
  ${shell_src}/bridge_script.cc
  ${shell_src}/child_process-win.cc
  ${shell_src}/command_args.cc
  ${shell_src}/dispatcher.cc
  ${shell_src}/external_link_gate.cc
  ${shell_src}/local_core.cc
  ${shell_src}/local_core_runner.cc
  ${shell_src}/local_core_runner-win.cc
  ${shell_src}/page_bridge.cc
  ${shell_src}/page_policy.cc
  ${shell_src}/runtime.cc
  ${shell_src}/store_profile.cc
  ${shell_src}/update_service.cc
  ${shell_src}/url_opener-win.cc)
target_include_directories(halvane_shell_core PUBLIC ${HALVANE_DESKTOP_SRC} ${generated})
target_link_libraries(halvane_shell_core PUBLIC halvane_result halvane_url halvane_updater halvane_assets
  halvane_windows_json halvane_windows_defs shell32 ole32 ws2_32 mswsock PRIVATE halvane_warnings)

add_library(halvane_shell_window STATIC ${HALVANE_DESKTOP_SRC}/shell/app.cc ${HALVANE_DESKTOP_SRC}/shell/web_shell-win.cc
  ${HALVANE_DESKTOP_SRC}/shell/webview_port-win.cc)
target_link_libraries(halvane_shell_window PUBLIC halvane_shell_core halvane_embedded_assets bcrypt user32
  PRIVATE halvane_warnings)

# A GUI program (no console), with brannock.exe beside it.
add_executable(halvane-desktop WIN32 ${HALVANE_DESKTOP_SRC}/shell/main-win.cc)
target_link_libraries(halvane-desktop PRIVATE halvane_shell_window halvane_warnings)
target_link_options(halvane-desktop PRIVATE -municode -static -static-libgcc -static-libstdc++)
set_target_properties(halvane-desktop PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/desktop)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/desktop/brannock.exe
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:brannock> ${CMAKE_BINARY_DIR}/desktop/brannock.exe
  DEPENDS brannock
  COMMENT "Placing brannock.exe beside halvane-desktop.exe"
  VERBATIM)
add_custom_target(halvane_desktop_sidecar ALL DEPENDS ${CMAKE_BINARY_DIR}/desktop/brannock.exe)
add_dependencies(halvane-desktop halvane_desktop_sidecar)

# --- The program's tests under Wine (run by scripts/windows-tests.sh, which
# sets up the update host, the URL handler and the replies of the Linux
# scanner): a host that plays the page on the program's page port, the
# recorder that stands in for the installer and the browser, and start-up
# with the Store-package window profile.
set(desktop_tests ${CMAKE_CURRENT_LIST_DIR}/tests/windows)
add_executable(command_recorder WIN32 ${desktop_tests}/command_recorder.cc)
target_link_libraries(command_recorder PRIVATE halvane_windows_text halvane_warnings)
target_link_options(command_recorder PRIVATE -municode -static -static-libgcc -static-libstdc++)
# The updater's installer-start test starts it as the installer.
add_dependencies(halvane_updater_windows_tests command_recorder)

add_executable(store_profile_window WIN32 ${desktop_tests}/store_profile_window.cc)
target_link_libraries(store_profile_window PRIVATE halvane_shell_window halvane_warnings)
target_link_options(store_profile_window PRIVATE -municode -static -static-libgcc -static-libstdc++)

add_executable(halvane_desktop_windows_e2e ${desktop_tests}/desktop_e2e_test.cc ${desktop_tests}/page_host.cc)
target_include_directories(halvane_desktop_windows_e2e PRIVATE ${HALVANE_DESKTOP_ROOT})
target_link_libraries(halvane_desktop_windows_e2e PRIVATE halvane_shell_core GTest::gtest_main crypt32 halvane_warnings)
string(REPLACE "/" "\\\\" web_build_windows "Z:${frontend_dir}")
target_compile_definitions(halvane_desktop_windows_e2e PRIVATE HALVANE_TEST_WEB_BUILD="${web_build_windows}")
target_link_options(halvane_desktop_windows_e2e PRIVATE -static -static-libgcc -static-libstdc++)
add_dependencies(halvane_desktop_windows_e2e halvane-desktop command_recorder store_profile_window)

# The suite builds on CI machines of two cores: each library and test program
# compiles in units of several files, so the Windows, JSON and Asio headers
# are read, and their templates made, once a unit rather than once a file.
# Two files define a helper of the same name as a neighbour's. Off for clang-tidy, which needs
# each source's own compile command.
option(HALVANE_WINDOWS_UNITY "Compile the Windows libraries and tests in units of several files" ON)
if(HALVANE_WINDOWS_UNITY)
  set_target_properties(brannock_internal brannock_tests halvane_url halvane_update_records halvane_update_cache
    halvane_updater halvane_updater_test_support halvane_updater_windows_tests halvane_shell_core halvane_shell_window
    halvane_desktop_windows_e2e PROPERTIES UNITY_BUILD ON)
  set_source_files_properties(${HALVANE_DESKTOP_SRC}/url/domain_to_ascii.cc ${cache_src}/pending_installer-win_test.cc
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endif()
