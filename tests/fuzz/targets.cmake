# The fuzz targets and the code under test that each is built from: the one place that names
# where that code lives, for the fuzz build (tests/fuzz/CMakeLists.txt) and for the replays of
# the ordinary builds (tests/CMakeLists.txt).
get_filename_component(GANDREL_FUZZ_ROOT ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
set(GANDREL_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
set(GANDREL_FUZZ_INCLUDES ${GANDREL_FUZZ_ROOT}/src)
set(GANDREL_FUZZ_TARGETS link script sheet)
set(GANDREL_FUZZ_RUNS_SOURCES ${GANDREL_FUZZ_ROOT}/src/runs/link.cpp ${GANDREL_FUZZ_ROOT}/src/runs/day.cpp
  ${GANDREL_FUZZ_ROOT}/src/runs/script.cpp ${GANDREL_FUZZ_ROOT}/src/input/keys.cpp)
set(GANDREL_FUZZ_link_SOURCES ${GANDREL_FUZZ_DIR}/link_fuzz.cpp ${GANDREL_FUZZ_RUNS_SOURCES})
set(GANDREL_FUZZ_script_SOURCES ${GANDREL_FUZZ_DIR}/script_fuzz.cpp ${GANDREL_FUZZ_RUNS_SOURCES})
set(GANDREL_FUZZ_sheet_SOURCES ${GANDREL_FUZZ_DIR}/sheet_fuzz.cpp
  ${GANDREL_FUZZ_ROOT}/src/render/sheet_guard.cpp ${GANDREL_FUZZ_ROOT}/src/platform/files.cpp)

# The folders of inputs each target replays in every build: its seeds, and the cases that
# crashed it once, in cases/TARGET/ when fuzzing has found any.
function(gandrel_fuzz_inputs target out)
  set(folders ${GANDREL_FUZZ_DIR}/corpus/${target})
  file(GLOB found LIST_DIRECTORIES true CONFIGURE_DEPENDS ${GANDREL_FUZZ_DIR}/cases/*)
  if(${GANDREL_FUZZ_DIR}/cases/${target} IN_LIST found)
    list(APPEND folders ${GANDREL_FUZZ_DIR}/cases/${target})
  endif()
  set(${out} ${folders} PARENT_SCOPE)
endfunction()
