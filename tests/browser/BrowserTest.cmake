# The settings page in headless Chromium through Selenium (label "browser"); skipped when Chromium,
# chromedriver or Selenium is missing. Included by tests/ where tarvix-host serves the page; the
# screenshots go to the build's tests/browser.
find_package(Python3 COMPONENTS Interpreter)
# The test's exit status when Chromium, chromedriver or Selenium is not installed.
set(TARVIX_BROWSER_SKIP 77)
set(TARVIX_NODE_TOOLS ${PROJECT_BINARY_DIR}/node)

# Debian's interpreter has Selenium where another one first on the path may not.
set(TARVIX_BROWSER_PYTHON "")
foreach(python IN ITEMS ${Python3_EXECUTABLE} /usr/bin/python3)
  execute_process(COMMAND ${python} -c "import selenium" RESULT_VARIABLE no_selenium OUTPUT_QUIET ERROR_QUIET)
  if(no_selenium EQUAL 0)
    set(TARVIX_BROWSER_PYTHON ${python})
    break()
  endif()
endforeach()
# Without Selenium anywhere the test still runs, to report its skip.
if(NOT TARVIX_BROWSER_PYTHON AND Python3_Interpreter_FOUND)
  set(TARVIX_BROWSER_PYTHON ${Python3_EXECUTABLE})
endif()

if(TARVIX_BROWSER_PYTHON)
  # axe-core, the accessibility checker the test injects, comes from the npm lock of tests/node.
  add_test(NAME browser_test_tools
    COMMAND sh ${PROJECT_SOURCE_DIR}/scripts/install-deps.sh node ${PROJECT_BINARY_DIR})
  # npm keeps its download cache in the build, away from the real home.
  set_tests_properties(browser_test_tools PROPERTIES
    LABELS browser FIXTURES_SETUP browser_tools RESOURCE_LOCK node_tools
    ENVIRONMENT npm_config_cache=${TARVIX_NODE_TOOLS}/npm-cache)
  add_test(NAME settings_page_browser
    COMMAND ${TARVIX_BROWSER_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/settings_page_test.py
      --program $<TARGET_FILE:tarvix-host>
      --device-tree ${PROJECT_SOURCE_DIR}/device
      --axe ${TARVIX_NODE_TOOLS}/node_modules/axe-core/axe.min.js
      --screenshot ${PROJECT_BINARY_DIR}/tests/browser/settings-page.png
      --narrow-screenshot ${PROJECT_BINARY_DIR}/tests/browser/settings-page-narrow.png)
  set_tests_properties(settings_page_browser PROPERTIES
    LABELS browser SKIP_RETURN_CODE ${TARVIX_BROWSER_SKIP} TIMEOUT 300 FIXTURES_REQUIRED browser_tools)
else()
  message(STATUS "browser test: no Python 3, left out")
endif()

# The camera preview of the page, through Selenium, which Debian's own Python carries.
find_program(TARVIX_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(TARVIX_SYSTEM_PYTHON)
  add_test(NAME preview_browser
    COMMAND ${TARVIX_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/preview_test.py
      --program $<TARGET_FILE:tarvix-host>
      --device-tree ${PROJECT_SOURCE_DIR}/device
      --screenshot ${PROJECT_BINARY_DIR}/tests/browser/preview-page.png)
  set_tests_properties(preview_browser PROPERTIES
    LABELS browser SKIP_RETURN_CODE ${TARVIX_BROWSER_SKIP} TIMEOUT 180)
endif()
