# The configuration compiled into halvane-desktop: desktop/config/halvane.conf.json,
# the client's version (one version source), the web side's desktop contract
# and its outside-link list. build_tools/generate_config.mjs writes
# config/app_config.h and config/external_links_config.h into ${generated}; the
# build itself reads only the few settings it acts on. Shared by the Linux and
# the Windows build.
set(config_file ${CMAKE_CURRENT_LIST_DIR}/halvane.conf.json)
set(config_generator ${CMAKE_CURRENT_LIST_DIR}/../build_tools/generate_config.mjs)
set(client_dir ${CMAKE_SOURCE_DIR}/client)
set(contract_file ${client_dir}/src/platform/desktopContract.json)
set(links_file ${client_dir}/src/links/externalLinks.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${config_file} ${config_generator} ${client_dir}/package.json ${contract_file} ${links_file})

if(HALVANE_DESKTOP_DEV_SERVER)
  set(development true)
else()
  set(development false)
endif()
find_program(HALVANE_NODE node REQUIRED)
execute_process(
  COMMAND ${HALVANE_NODE} ${config_generator} ${config_file} ${client_dir}/package.json ${contract_file} ${links_file}
    ${development} ${generated}/config
  RESULT_VARIABLE config_result)
if(NOT config_result EQUAL 0)
  message(FATAL_ERROR "desktop: the configuration could not be turned into code (${config_file})")
endif()

file(READ ${config_file} conf)
string(JSON HALVANE_IDENTIFIER GET "${conf}" identifier)
string(JSON scanner_program GET "${conf}" scannerProgram)
get_filename_component(HALVANE_SIDECAR_NAME "${scanner_program}" NAME)
string(JSON web_build GET "${conf}" webBuild)
get_filename_component(frontend_dir "${CMAKE_CURRENT_LIST_DIR}/${web_build}" ABSOLUTE)
# The footprint benchmark embeds a web build of its own, made against its local Room server.
set(HALVANE_FRONTEND_DIST "" CACHE PATH "Embed this web build instead of the configured one")
if(HALVANE_FRONTEND_DIST)
  set(frontend_dir ${HALVANE_FRONTEND_DIST})
endif()
