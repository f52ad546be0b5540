# The updater for Windows (mingw-w64): its cache, records, minisign check,
# download over WinHTTP, install platform and the URL parser, with their tests
# run under Wine. The shell itself is not built: its webview SDK is not
# reachable from this machine's package sources.
include(${CMAKE_SOURCE_DIR}/cmake/windows-deps.cmake)
set(HALVANE_DESKTOP_SRC ${CMAKE_CURRENT_LIST_DIR}/src)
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

add_library(halvane_windows_defs INTERFACE)
target_compile_definitions(halvane_windows_defs INTERFACE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)

# UTS #46 comes from the system's own ICU (icu.dll), loaded when first needed.
add_library(halvane_url STATIC ${HALVANE_DESKTOP_SRC}/url/url.cc ${HALVANE_DESKTOP_SRC}/url/domain_to_ascii.cc
  ${HALVANE_DESKTOP_SRC}/url/system_icu-win.cc)
target_include_directories(halvane_url PUBLIC ${HALVANE_DESKTOP_SRC})
target_include_directories(halvane_url SYSTEM PRIVATE ${HALVANE_DESKTOP_SRC}/url/windows_icu)
target_link_libraries(halvane_url PRIVATE halvane_windows_defs halvane_warnings)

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
target_include_directories(halvane_update_cache PUBLIC ${cache_src} ${HALVANE_DESKTOP_SRC} ${updater_src})
target_link_libraries(halvane_update_cache PUBLIC halvane_windows_sodium halvane_windows_json halvane_windows_defs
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
  ${updater_src}/records.cc
  ${updater_src}/standard_updater.cc
  ${updater_src}/validate_descriptor.cc)
target_include_directories(halvane_updater PUBLIC ${updater_src} ${HALVANE_DESKTOP_SRC} ${CMAKE_CURRENT_BINARY_DIR}/generated)
target_link_libraries(halvane_updater PUBLIC halvane_update_cache halvane_url winhttp crypt32 ws2_32
  PRIVATE halvane_warnings)

add_library(halvane_updater_test_support STATIC ${updater_src}/test_support/temp_dir.cc
  ${updater_src}/test_support/minisign_fixture.cc ${updater_src}/test_support/minisign_fixture-win.cc)
target_include_directories(halvane_updater_test_support PUBLIC ${updater_src})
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
  ${updater_src}/prepare-win_test.cc
  ${updater_src}/records_test.cc
  ${updater_src}/validate_descriptor_test.cc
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
