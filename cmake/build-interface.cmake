# Builds the interface: cmake -DWEBUI=<folder> -DNPM=<npm> -P build-interface.cmake
if(NOT EXISTS "${WEBUI}/node_modules/.package-lock.json")
  message(FATAL_ERROR "The interface's packages are not installed (${WEBUI}/node_modules is missing): "
                      "run `npm ci` in ${WEBUI} (./scripts/setup.sh does), then build again.")
endif()
execute_process(COMMAND "${NPM}" run build --silent WORKING_DIRECTORY "${WEBUI}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The interface build (npm run build in ${WEBUI}) failed; see above.")
endif()
