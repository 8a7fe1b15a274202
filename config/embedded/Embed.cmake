# vellanes_embed_directory(<target> <folder> [DEPENDS <files...>])
#
# Creates the static library <target> holding a generated source that defines
# `vellanes::config::embedded_files()` with every file below <folder>,
# brotli-compressed and found by path through a perfect hash. The source is
# generated again whenever a file below <folder> is added, changed or removed
# (the generator writes a depfile naming every file and folder it walked). A
# folder that does not exist yet gives a table with no files; creating it
# later makes the next build generate the table again.
#
# DEPENDS names files whose change makes the table be generated again (the
# stamp of the build that fills <folder>).
#
# Link only one such library into an executable: each defines the same
# function.
set(VELLANES_EMBED_QUALITY 10 CACHE STRING "Brotli quality of the embedded files (0-11)")
set(VELLANES_EMBED_WINDOW 22 CACHE STRING "Brotli window bits of the embedded files (10-24)")

function(vellanes_embed_directory target folder)
  cmake_parse_arguments(E "" "" "DEPENDS" ${ARGN})
  if(NOT TARGET vellanes_embed_generator)
    message(FATAL_ERROR "vellanes_embed_directory: the target vellanes_embed_generator is not defined")
  endif()
  get_filename_component(folder "${folder}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${target}_table.cpp")
  set(depfile "${CMAKE_CURRENT_BINARY_DIR}/${target}_table.d")

  # GCC and Clang take long string literals and read them far faster than
  # brace-enclosed byte lists; other compilers get the portable form.
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    set(style string)
  else()
    set(style array)
  endif()

  set(command vellanes_embed_generator --style ${style} --quality ${VELLANES_EMBED_QUALITY}
    --window ${VELLANES_EMBED_WINDOW})
  if(CMAKE_GENERATOR MATCHES "Ninja|Makefiles")
    add_custom_command(OUTPUT "${output}"
      COMMAND ${command} --depfile "${depfile}" "${folder}" "${output}"
      DEPENDS vellanes_embed_generator ${E_DEPENDS}
      DEPFILE "${depfile}"
      COMMENT "Embedding the files below ${folder}"
      VERBATIM)
  else()
    # Generators without depfile support: the files found at configure time,
    # looked at again on every build.
    file(GLOB_RECURSE inputs CONFIGURE_DEPENDS "${folder}/*")
    add_custom_command(OUTPUT "${output}"
      COMMAND ${command} "${folder}" "${output}"
      DEPENDS vellanes_embed_generator ${inputs} ${E_DEPENDS}
      COMMENT "Embedding the files below ${folder}"
      VERBATIM)
  endif()

  add_library(${target} STATIC "${output}")
  target_link_libraries(${target} PUBLIC vellanes_embedded)
endfunction()
