# Start-up: the context thread, service registration and the setup hook.
add_library(vellanes_app STATIC run.cpp setup.cpp)
target_link_libraries(vellanes_app PUBLIC
  vellanes_dispatch vellanes_command_table vellanes_config vellanes_file_handler vellanes_sentry
  vellanes_shell_gtk vellanes_shell_updater vellanes_services)

# vellanes_executable(<name> <assets library>): the program with a given set of embedded files.
function(vellanes_executable name assets)
  add_executable(${name} main.cpp)
  # The configuration refers to the table the assets library defines.
  target_link_libraries(${name} PRIVATE vellanes_app "$<LINK_GROUP:RESCAN,vellanes_config,${assets}>")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
endfunction()

vellanes_executable(Vellanes vellanes_assets)
set_target_properties(Vellanes PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")
install(TARGETS Vellanes RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
