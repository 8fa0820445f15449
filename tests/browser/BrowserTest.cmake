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

# A browser test: script, run by the interpreter with Selenium, gets the program, the device tree
# and where its screenshot goes, then its own arguments (ARGN).
function(tarvix_browser_test name script screenshot timeout)
  add_test(NAME ${name}
    COMMAND ${TARVIX_BROWSER_PYTHON} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${script}
      --program $<TARGET_FILE:tarvix-host>
      --device-tree ${PROJECT_SOURCE_DIR}/device
      --screenshot ${PROJECT_BINARY_DIR}/tests/browser/${screenshot}
      ${ARGN})
  # The support module's compiled form goes to the build, not beside the sources.
  set_tests_properties(${name} PROPERTIES
    LABELS browser SKIP_RETURN_CODE ${TARVIX_BROWSER_SKIP} TIMEOUT ${timeout}
    ENVIRONMENT PYTHONPYCACHEPREFIX=${PROJECT_BINARY_DIR}/tests/browser/pycache)
endfunction()

if(TARVIX_BROWSER_PYTHON)
  # axe-core, the accessibility checker the test injects, comes from the npm lock of tests/node,
  # installed into the build by ./run's set-up (scripts/install-deps.sh node BUILD_DIR) before ctest.
  tarvix_browser_test(settings_page_browser settings_page_test.py settings-page.png 300
    --axe ${TARVIX_NODE_TOOLS}/node_modules/axe-core/axe.min.js
    --narrow-screenshot ${PROJECT_BINARY_DIR}/tests/browser/settings-page-narrow.png)
  # The camera preview of the page: frames pushed on change, the device's channels.
  tarvix_browser_test(preview_browser preview_test.py preview-page.png 300
    --axe ${TARVIX_NODE_TOOLS}/node_modules/axe-core/axe.min.js)
  # Day and night beside the preview: the light, the gauge and a replayed day.
  tarvix_browser_test(daynight_browser daynight_test.py daynight-page.png 300)
  # The page as a workbench: density, widths, typed values, undo and redo, reset undone.
  tarvix_browser_test(workbench_browser workbench_test.py workbench-page.png 300
    --axe ${TARVIX_NODE_TOOLS}/node_modules/axe-core/axe.min.js
    --narrow-screenshot ${PROJECT_BINARY_DIR}/tests/browser/workbench-page-narrow.png)
  # Measure: the frame's histogram and a dragged region's figures, by pointer and by keys.
  tarvix_browser_test(measure_browser measure_test.py measure-page.png 300
    --axe ${TARVIX_NODE_TOOLS}/node_modules/axe-core/axe.min.js
    --narrow-screenshot ${PROJECT_BINARY_DIR}/tests/browser/measure-page-narrow.png)
  # Two schemes side by side, the tuning file downloaded and uploaded.
  tarvix_browser_test(schemes_browser schemes_test.py schemes-page.png 300
    --axe ${TARVIX_NODE_TOOLS}/node_modules/axe-core/axe.min.js
    --narrow-screenshot ${PROJECT_BINARY_DIR}/tests/browser/schemes-page-narrow.png)
  # Picture quality beside the preview: the chart's figures, their changes, the worst patches marked.
  tarvix_browser_test(quality_browser quality_test.py quality-page.png 300
    --axe ${TARVIX_NODE_TOOLS}/node_modules/axe-core/axe.min.js
    --narrow-screenshot ${PROJECT_BINARY_DIR}/tests/browser/quality-page-narrow.png)
else()
  message(STATUS "browser tests: no Python 3, left out")
endif()
