# The Windows build of the scanner (mingw-w64), with the same RE2 and
# libsodium as the Linux build, compiled from Debian's source packages.
include(${CMAKE_SOURCE_DIR}/cmake/windows-deps.cmake)
list(APPEND BRANNOCK_SOURCES
  internal/system/clock-win.cc
  internal/system/directory_changes-win.cc
  internal/system/environment-win.cc
  internal/system/folder_dialog-win.cc
  internal/system/registry-win.cc
  internal/system/trigonometry-win.cc
  internal/system/unicode_case-win.cc
  internal/system/wide_text-win.cc
  internal/system/windows_file_system-win.cc)
# The Windows layer's own tests; those that need a POSIX host stay on Linux.
list(APPEND BRANNOCK_TESTS
  internal/system/folder_dialog-win_test.cc
  internal/system/platform-win_test.cc)

add_library(brannock_internal STATIC ${BRANNOCK_SOURCES})
target_include_directories(brannock_internal PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/internal)
target_compile_definitions(brannock_internal PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
target_link_libraries(brannock_internal
  PUBLIC halvane_result halvane_windows_re2 halvane_windows_sodium shell32 ole32 advapi32
  PRIVATE halvane_warnings)

# Static, so that the .exe runs alone.
set(BRANNOCK_WINDOWS_LINK -static -static-libgcc -static-libstdc++)

add_executable(brannock cmd/brannock/main.cc cmd/brannock/host.cc cmd/brannock/main-win.cc)
target_link_libraries(brannock PRIVATE brannock_internal halvane_warnings)
target_link_options(brannock PRIVATE ${BRANNOCK_WINDOWS_LINK})

# nlohmann-json is header-only, but its target names the host's /usr/include,
# which must not come before the cross toolchain's own headers: only its folder is linked in.
get_target_property(BRANNOCK_JSON_INCLUDE nlohmann_json::nlohmann_json INTERFACE_INCLUDE_DIRECTORIES)
list(GET BRANNOCK_JSON_INCLUDE 0 BRANNOCK_JSON_INCLUDE)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/host-headers)
file(CREATE_LINK ${BRANNOCK_JSON_INCLUDE}/nlohmann ${CMAKE_BINARY_DIR}/host-headers/nlohmann SYMBOLIC)

add_executable(brannock_tests ${BRANNOCK_TESTS})
target_include_directories(brannock_tests SYSTEM PRIVATE ${CMAKE_BINARY_DIR}/host-headers)
target_link_libraries(brannock_tests PRIVATE brannock_internal GTest::gtest_main GTest::gmock halvane_warnings)
target_link_options(brannock_tests PRIVATE ${BRANNOCK_WINDOWS_LINK})
# Under Wine the test data is reached through its Z: drive.
string(REPLACE "/" "\\\\" BRANNOCK_WINDOWS_TESTDATA "Z:${CMAKE_CURRENT_SOURCE_DIR}/testdata")
target_compile_definitions(brannock_tests PRIVATE BRANNOCK_TESTDATA="${BRANNOCK_WINDOWS_TESTDATA}")
# One Wine start for the whole binary: discovery per test would start Wine per case.
add_test(NAME brannock_windows_tests COMMAND brannock_tests)
set_tests_properties(brannock_windows_tests PROPERTIES LABELS brannock_windows TIMEOUT 600)
