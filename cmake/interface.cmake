# The built interface is compiled into the program, so the CMake build builds
# it first: `npm run build` in the interface folder runs whenever one of its
# source files changed, and the embedded files are generated after it.
#
# VELLANES_INTERFACE_STAMP names the file that stands for a finished interface
# build (empty when the interface is not built here); the embedded files
# depend on it.
option(VELLANES_BUILD_INTERFACE "Build the interface (npm run build) as part of the CMake build" ON)
set(VELLANES_WEBUI_DIR "${CMAKE_SOURCE_DIR}/webui" CACHE PATH "The interface's source folder")
set(VELLANES_INTERFACE_STAMP "")

get_filename_component(dist "${VELLANES_DIST_DIR}" ABSOLUTE)
get_filename_component(webui "${VELLANES_WEBUI_DIR}" ABSOLUTE)
if(VELLANES_BUILD_INTERFACE AND dist STREQUAL "${webui}/dist")
  find_program(VELLANES_NPM npm)
  if(NOT VELLANES_NPM)
    if(EXISTS "${dist}/index.html")
      message(WARNING "npm was not found: the interface already built in ${dist} is compiled in as it is.")
    else()
      message(FATAL_ERROR "The interface is not built (${dist}/index.html is missing) and npm was not found to "
                          "build it. Install Node.js and npm (./scripts/setup.sh does), or build the interface "
                          "elsewhere and point VELLANES_DIST_DIR at it.")
    endif()
  else()
    # Every source of the interface, not its tests, packages or output.
    file(GLOB entries LIST_DIRECTORIES true CONFIGURE_DEPENDS "${webui}/*")
    set(inputs)
    foreach(entry IN LISTS entries)
      get_filename_component(name "${entry}" NAME)
      if(name MATCHES "^(node_modules|dist|dist-.*|bench)$")
        continue()
      endif()
      if(IS_DIRECTORY "${entry}")
        file(GLOB_RECURSE found CONFIGURE_DEPENDS "${entry}/*")
        list(FILTER found EXCLUDE REGEX "\\.test\\.tsx?$")
        list(APPEND inputs ${found})
      else()
        list(APPEND inputs "${entry}")
      endif()
    endforeach()
    set(VELLANES_INTERFACE_STAMP "${CMAKE_BINARY_DIR}/interface-built.stamp")
    add_custom_command(OUTPUT "${VELLANES_INTERFACE_STAMP}"
      COMMAND "${CMAKE_COMMAND}" "-DWEBUI=${webui}" "-DNPM=${VELLANES_NPM}"
              -P "${CMAKE_SOURCE_DIR}/cmake/build-interface.cmake"
      COMMAND "${CMAKE_COMMAND}" -E touch "${VELLANES_INTERFACE_STAMP}"
      DEPENDS ${inputs} "${CMAKE_SOURCE_DIR}/cmake/build-interface.cmake"
      COMMENT "Building the interface (npm run build in ${webui})"
      VERBATIM USES_TERMINAL)
    add_custom_target(vellanes_interface DEPENDS "${VELLANES_INTERFACE_STAMP}")
  endif()
endif()
