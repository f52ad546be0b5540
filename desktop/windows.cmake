# The updater's platform pieces for Windows (mingw-w64): the operation lock,
# the install platform and the pure installer command line, with their tests
# run under Wine. The shell itself is not built: its webview SDK is not
# reachable from this machine's package sources.
set(HALVANE_DESKTOP_SRC ${CMAKE_CURRENT_LIST_DIR}/src)
add_library(halvane_updater_platform STATIC
  ${HALVANE_DESKTOP_SRC}/standard_update/installer_command.cc
  ${HALVANE_DESKTOP_SRC}/standard_update/install_platform-win.cc
  ${HALVANE_DESKTOP_SRC}/standard_update_cache/operation_lock-win.cc)
target_include_directories(halvane_updater_platform PUBLIC
  ${HALVANE_DESKTOP_SRC} ${HALVANE_DESKTOP_SRC}/standard_update ${HALVANE_DESKTOP_SRC}/standard_update_cache)
target_compile_definitions(halvane_updater_platform PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
target_link_libraries(halvane_updater_platform PRIVATE halvane_warnings)

add_executable(halvane_updater_platform_tests ${HALVANE_DESKTOP_SRC}/updater_platform-win_test.cc
  ${HALVANE_DESKTOP_SRC}/standard_update/installer_command_test.cc)
target_link_libraries(halvane_updater_platform_tests PRIVATE halvane_updater_platform GTest::gtest_main halvane_warnings)
target_link_options(halvane_updater_platform_tests PRIVATE -static -static-libgcc -static-libstdc++)
add_test(NAME halvane_updater_platform_windows_tests COMMAND halvane_updater_platform_tests)
set_tests_properties(halvane_updater_platform_windows_tests PROPERTIES LABELS desktop_windows TIMEOUT 300)
