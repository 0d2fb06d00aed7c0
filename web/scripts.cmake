# Writes the page's scripts into SITE as the site serves them, minified by Debian's terser
# (TERSER) for a slow network: each of the page's modules (the .js files in SOURCE), which
# keep every import and export as they are, and the game's gandrel.js (GAME), which emscripten
# has minified but for its names.
# usage: cmake -DSITE=... -DTERSER=... -DSOURCE=... -DGAME=... -P scripts.cmake
file(GLOB modules ${SOURCE}/*.js)
foreach(module ${modules})
  get_filename_component(name ${module} NAME)
  # Debian's terser finds its own modules in Debian's folder for them.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs
                          ${TERSER} --module --compress --mangle -o ${SITE}/${name} -- ${module}
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs
                        ${TERSER} --compress --mangle -o ${SITE}/gandrel.js -- ${GAME}
                COMMAND_ERROR_IS_FATAL ANY)
