# Runs inside ctest, before the tests: lists the cases of the test program and adds one ctest test
# per group of at most `test_group_size` cases of one test suite. Each test process then starts
# (and, for sanitizer and emulated builds, sets up its shadow memory or translation) once per group
# rather than once per case; the cases of a group run one after another in that process, inside the
# private namespace the test program makes for itself.
#
# Set by the including file: test_binary, test_emulator (a list, may be empty), test_directory,
# test_group_size, test_case_timeout (seconds one case may take), test_properties (a list of ctest
# test properties). A group may take the case limit once for each of its cases.
#
# WAVELARK_TESTS_ALONE (environment): a regular expression over "Suite.Case" names; a case that
# matches gets a ctest test of its own, named by the case, so that a script can leave it out or
# run it with other settings (`ctest -E` / `ctest -R` on that name).
# Group tests are named "Suite" when one group holds the whole suite, "Suite#1", "Suite#2", ...
# otherwise.

execute_process(
  COMMAND ${test_emulator} "${test_binary}" --gtest_list_tests
  WORKING_DIRECTORY "${test_directory}"
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_errors
  RESULT_VARIABLE listing_status
  TIMEOUT 120)
if(NOT listing_status EQUAL 0)
  message(FATAL_ERROR "Listing the cases of ${test_binary} failed (${listing_status}):\n${listing_errors}")
endif()

set(alone_pattern "$ENV{WAVELARK_TESTS_ALONE}")

# Adds the ctest test NAME running the cases of the list named by CASES_VAR.
function(add_case_group name cases_var)
  list(JOIN ${cases_var} ":" filter)
  list(LENGTH ${cases_var} count)
  math(EXPR timeout "${count} * ${test_case_timeout}")
  add_test("${name}" ${test_emulator} "${test_binary}" "--gtest_filter=${filter}")
  set_tests_properties("${name}" PROPERTIES WORKING_DIRECTORY "${test_directory}" ${test_properties}
                       TIMEOUT ${timeout})
endfunction()

# Adds the groups of one suite from the list named by CASES_VAR.
function(add_suite_groups suite cases_var)
  set(grouped)
  foreach(case IN LISTS ${cases_var})
    if(NOT alone_pattern STREQUAL "" AND case MATCHES "${alone_pattern}")
      set(single "${case}")
      add_case_group("${case}" single)
    else()
      list(APPEND grouped "${case}")
    endif()
  endforeach()
  list(LENGTH grouped count)
  if(count EQUAL 0)
    return()
  endif()
  if(count LESS_EQUAL test_group_size)
    add_case_group("${suite}" grouped)
    return()
  endif()
  set(number 0)
  while(count GREATER 0)
    math(EXPR number "${number} + 1")
    set(chunk)
    set(taken 0)
    while(taken LESS test_group_size AND count GREATER 0)
      list(POP_FRONT grouped case)
      list(APPEND chunk "${case}")
      math(EXPR taken "${taken} + 1")
      math(EXPR count "${count} - 1")
    endwhile()
    add_case_group("${suite}#${number}" chunk)
  endwhile()
endfunction()

# The listing: "Suite." on a line of its own, then "  Case" lines; parameterised ones carry a
# "  # GetParam() = ..." comment, which is not part of the name.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
set(cases)
foreach(line IN LISTS lines)
  string(REGEX REPLACE " +#.*$" "" line "${line}")
  if(line MATCHES "^  ([^ ]+)$")
    if(suite STREQUAL "")
      message(FATAL_ERROR "Unexpected line in the case listing: '${line}'")
    endif()
    list(APPEND cases "${suite}.${CMAKE_MATCH_1}")
  elseif(line MATCHES "^([^ ]+)\\.$")
    if(NOT suite STREQUAL "")
      add_suite_groups("${suite}" cases)
    endif()
    set(suite "${CMAKE_MATCH_1}")
    set(cases)
  endif()
endforeach()
if(NOT suite STREQUAL "")
  add_suite_groups("${suite}" cases)
endif()
