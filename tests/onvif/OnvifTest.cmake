# The ONVIF services of tarvix-host serve (label "onvif"): their faults and refused tokens, and the
# npm ONVIF client's sequence. Both need Node.js; the client test also the npm package onvif,
# installed by scripts/install-deps.sh node BUILD_DIR. Included by tests/ where serve is built.
find_program(TARVIX_NODE node)
# The tests' exit status when Node.js or the client package is not there.
set(TARVIX_ONVIF_SKIP 77)
set(TARVIX_ONVIF_TESTS onvif_faults onvif_client onvif_answers onvif_discovery onvif_stream onvif_snapshot onvif_onboarding
  onvif_pull)
foreach(name ${TARVIX_ONVIF_TESTS})
  if(TARVIX_NODE)
    add_test(NAME ${name}
      COMMAND ${TARVIX_NODE} ${CMAKE_CURRENT_LIST_DIR}/${name}_test.js
        --program $<TARGET_FILE:tarvix-host>
        --device-tree ${PROJECT_SOURCE_DIR}/device
        --node-modules ${PROJECT_BINARY_DIR}/node/node_modules)
  else()
    add_test(NAME ${name} COMMAND sh -c "echo 'SKIPPED: Node.js is not installed'; exit ${TARVIX_ONVIF_SKIP}")
  endif()
  set_tests_properties(${name} PROPERTIES LABELS onvif SKIP_RETURN_CODE ${TARVIX_ONVIF_SKIP} TIMEOUT 180)
endforeach()

# The ONVIF pieces without the server, from the program's serve library.
add_executable(onvif_units_test ${CMAKE_CURRENT_LIST_DIR}/onvif_units_test.cpp)
target_link_libraries(onvif_units_test PRIVATE tarvixhost-serve tarvix_test_support GTest::gtest_main)
gtest_discover_tests(onvif_units_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS onvif)

# Every operation through zeep, a client built from ONVIF's WSDLs (tests/onvif/schemas, copied
# unmodified), each answer and fault validated against the schemas with xmlschema; skipped
# without them (scripts/install-deps.sh web). Debian's interpreter has them where another first
# on the path may not.
find_package(Python3 COMPONENTS Interpreter)
set(TARVIX_ONVIF_PYTHON "")
foreach(python IN ITEMS ${Python3_EXECUTABLE} /usr/bin/python3)
  execute_process(COMMAND ${python} -c "import zeep, xmlschema" RESULT_VARIABLE no_zeep OUTPUT_QUIET ERROR_QUIET)
  if(no_zeep EQUAL 0)
    set(TARVIX_ONVIF_PYTHON ${python})
    break()
  endif()
endforeach()
if(NOT TARVIX_ONVIF_PYTHON AND Python3_Interpreter_FOUND)
  set(TARVIX_ONVIF_PYTHON ${Python3_EXECUTABLE})
endif()
if(TARVIX_ONVIF_PYTHON)
  add_test(NAME onvif_schema
    COMMAND ${TARVIX_ONVIF_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/onvif_schema_test.py
      --program $<TARGET_FILE:tarvix-host> --device-tree ${PROJECT_SOURCE_DIR}/device)
  set_tests_properties(onvif_schema PROPERTIES LABELS onvif SKIP_RETURN_CODE ${TARVIX_ONVIF_SKIP} TIMEOUT 300
    ENVIRONMENT PYTHONPYCACHEPREFIX=${PROJECT_BINARY_DIR}/tests/onvif/pycache)
endif()

# Hello and Bye, multicast only inside a network namespace the test makes itself (skipped where
# none can be made).
if(Python3_Interpreter_FOUND)
  add_test(NAME onvif_announce
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/onvif_announce_test.py
      --program $<TARGET_FILE:tarvix-host> --device-tree ${PROJECT_SOURCE_DIR}/device)
  set_tests_properties(onvif_announce PROPERTIES LABELS onvif SKIP_RETURN_CODE ${TARVIX_ONVIF_SKIP} TIMEOUT 180
    ENVIRONMENT PYTHONPYCACHEPREFIX=${PROJECT_BINARY_DIR}/tests/onvif/pycache)
endif()
