# RE2, libsodium and brotli for the Windows build, compiled from Debian's source
# packages by scripts/windows-deps.sh into the build folder or HALVANE_WINDOWS_DEPS.
include_guard(GLOBAL)
set(HALVANE_WINDOWS_DEPS "${CMAKE_BINARY_DIR}/deps" CACHE PATH "Where scripts/windows-deps.sh built RE2 and libsodium")
set(deps_file "${HALVANE_WINDOWS_DEPS}/deps.cmake")
if(NOT EXISTS "${deps_file}")
  message(FATAL_ERROR "The Windows build needs RE2 and libsodium built for it: run scripts/windows-deps.sh ${HALVANE_WINDOWS_DEPS}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${deps_file}")
include("${deps_file}")

add_library(halvane_windows_re2 STATIC IMPORTED GLOBAL)
set_target_properties(halvane_windows_re2 PROPERTIES
  IMPORTED_LOCATION "${HALVANE_WINDOWS_RE2_PREFIX}/lib/libre2.a"
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${HALVANE_WINDOWS_RE2_PREFIX}/include"
  INTERFACE_INCLUDE_DIRECTORIES "${HALVANE_WINDOWS_RE2_PREFIX}/include")

add_library(halvane_windows_sodium STATIC IMPORTED GLOBAL)
set_target_properties(halvane_windows_sodium PROPERTIES
  IMPORTED_LOCATION "${HALVANE_WINDOWS_SODIUM_PREFIX}/lib/libsodium.a"
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${HALVANE_WINDOWS_SODIUM_PREFIX}/include"
  INTERFACE_INCLUDE_DIRECTORIES "${HALVANE_WINDOWS_SODIUM_PREFIX}/include"
  # A static libsodium: its header must not ask for dllimport.
  INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC
  # randombytes on Windows draws from RtlGenRandom.
  INTERFACE_LINK_LIBRARIES advapi32)

# brotli's decoder and the part it shares with the encoder.
add_library(halvane_windows_brotli INTERFACE)
target_include_directories(halvane_windows_brotli SYSTEM INTERFACE "${HALVANE_WINDOWS_BROTLI_PREFIX}/include")
target_link_libraries(halvane_windows_brotli INTERFACE "${HALVANE_WINDOWS_BROTLI_PREFIX}/lib/libbrotlidec-static.a"
  "${HALVANE_WINDOWS_BROTLI_PREFIX}/lib/libbrotlicommon-static.a")
