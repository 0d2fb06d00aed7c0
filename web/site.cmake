# Finishes the site the browser build put together in SITE: writes its service worker from
# WORKER, naming every file it keeps and the version (VERSION, and a digest of those files, so
# that any change served is a new version), then writes each file's gzip and brotli forms
# beside it with GZIP and BROTLI (the PNGs are compressed already).
# usage: cmake -DSITE=... -DVERSION=... -DWORKER=... -DGZIP=... -DBROTLI=... -P site.cmake
file(GLOB kept RELATIVE ${SITE} ${SITE}/*)
list(SORT kept)
set(digests "")
set(names "")
foreach(name ${kept})
  file(SHA256 ${SITE}/${name} digest)
  string(APPEND digests "${name} ${digest}\n")
  string(APPEND names "  '${name}',\n")
endforeach()
string(SHA256 digest "${digests}")
string(SUBSTRING ${digest} 0 16 BUILD)
set(FILES "${names}")
configure_file(${WORKER} ${SITE}/sw.js @ONLY)

file(GLOB served RELATIVE ${SITE} ${SITE}/*)
foreach(name ${served})
  if(name MATCHES "\\.png$")
    continue()
  endif()
  execute_process(COMMAND ${GZIP} -9 -n -c ${SITE}/${name} OUTPUT_FILE ${SITE}/${name}.gz
                  COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${BROTLI} -q 11 -f -n -o ${SITE}/${name}.br ${SITE}/${name}
                  COMMAND_ERROR_IS_FATAL ANY)
  # brotli writes its file for its owner alone; a web server reads it as another user.
  file(CHMOD ${SITE}/${name}.br PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
