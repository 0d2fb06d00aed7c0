# Every test of a build runs with SDL's dummy sound driver (the game makes no sound, and a real
# driver would leave a sound server's files behind) and with a HOME and a TMPDIR of the build's
# own, which a test before all the others empties and a test after them all finds empty.
# A tests' CMakeLists.txt includes this and calls gandrel_keep_tests_clean(PROGRAM...) once its
# tests are added, naming the GoogleTest programs whose discovered tests take the same.
set(GANDREL_TEST_HOME ${CMAKE_BINARY_DIR}/test-home)
set(GANDREL_TEST_TMPDIR ${CMAKE_BINARY_DIR}/test-tmp)
set(GANDREL_TEST_ENVIRONMENT SDL_AUDIODRIVER=dummy HOME=${GANDREL_TEST_HOME}
    TMPDIR=${GANDREL_TEST_TMPDIR} TEST_TMPDIR=${GANDREL_TEST_TMPDIR})
set(GANDREL_CLEAN_FOLDERS ${CMAKE_CURRENT_LIST_DIR}/clean_folders.sh)

function(gandrel_keep_tests_clean)
  get_property(tests DIRECTORY PROPERTY TESTS)
  if(tests)
    set_property(TEST ${tests} APPEND PROPERTY ENVIRONMENT ${GANDREL_TEST_ENVIRONMENT})
    set_property(TEST ${tests} APPEND PROPERTY FIXTURES_REQUIRED clean_folders)
  endif()
  # Discovered tests are known only when CTest reads their list, after which this sets theirs
  # (the video driver they were discovered with included).
  foreach(program ${ARGN})
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${program}_clean_folders.cmake)
    file(WRITE ${script}
      "foreach(test IN LISTS ${program}_TESTS)\n"
      "  set_tests_properties(\"\${test}\" PROPERTIES\n"
      "    ENVIRONMENT \"SDL_VIDEODRIVER=dummy;${GANDREL_TEST_ENVIRONMENT}\"\n"
      "    FIXTURES_REQUIRED clean_folders)\n"
      "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
  endforeach()
  add_test(NAME clean.start
    COMMAND sh ${GANDREL_CLEAN_FOLDERS} empty ${GANDREL_TEST_HOME} ${GANDREL_TEST_TMPDIR})
  add_test(NAME clean.left_nothing
    COMMAND sh ${GANDREL_CLEAN_FOLDERS} check ${GANDREL_TEST_HOME} ${GANDREL_TEST_TMPDIR})
  set_tests_properties(clean.start PROPERTIES FIXTURES_SETUP clean_folders LABELS clean)
  set_tests_properties(clean.left_nothing PROPERTIES FIXTURES_CLEANUP clean_folders LABELS clean)
endfunction()
