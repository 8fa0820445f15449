# The settings page in headless Chromium (label "browser"); skipped when Chromium is missing.
# Included by tests/ where tarvix-host serves the page; the screenshot goes to the build's tests/browser.
find_package(Python3 COMPONENTS Interpreter)
# The test's exit status when Chromium or chromedriver is not installed.
set(TARVIX_BROWSER_SKIP 77)
if(Python3_Interpreter_FOUND)
  add_test(NAME settings_page_browser
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/settings_page_test.py
      --program $<TARGET_FILE:tarvix-host>
      --device-tree ${PROJECT_SOURCE_DIR}/device
      --screenshot ${PROJECT_BINARY_DIR}/tests/browser/settings-page.png)
  set_tests_properties(settings_page_browser PROPERTIES
    LABELS browser SKIP_RETURN_CODE ${TARVIX_BROWSER_SKIP} TIMEOUT 180)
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
