# Fetches and unpacks a Debian source package (with Debian's patches applied) through
# `apt-get source`, into a cache folder outside version control. Needs a deb-src entry and
# dpkg-dev (scripts/bootstrap-cross.sh sets both up).
include_guard(GLOBAL)

set(WAVELARK_SOURCE_CACHE "${PROJECT_SOURCE_DIR}/cache/debian-src" CACHE PATH
    "Where Debian source packages for the static builds are unpacked")

# wavelark_debian_source(<package> <out-var>): sets <out-var> to the unpacked source folder.
function(wavelark_debian_source package out_var)
  set(dir "${WAVELARK_SOURCE_CACHE}/${package}")
  file(MAKE_DIRECTORY "${dir}")
  # Several build folders may configure at once: one fetch per package.
  file(LOCK "${dir}/.lock" GUARD FUNCTION TIMEOUT 600)
  file(GLOB found LIST_DIRECTORIES true "${dir}/${package}-*")
  list(FILTER found EXCLUDE REGEX "\\.(dsc|tar\\.[a-z0-9]+|orig.*)$")
  if(NOT found)
    message(STATUS "Fetching Debian source package ${package}")
    execute_process(COMMAND apt-get source --quiet ${package}
                    WORKING_DIRECTORY "${dir}"
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "apt-get source ${package} failed (${rc}): ${err}\n"
                          "Run scripts/bootstrap-cross.sh to add the deb-src entry and dpkg-dev.")
    endif()
    file(GLOB found LIST_DIRECTORIES true "${dir}/${package}-*")
    list(FILTER found EXCLUDE REGEX "\\.(dsc|tar\\.[a-z0-9]+|orig.*)$")
    if(NOT found)
      message(FATAL_ERROR "apt-get source ${package} unpacked nothing in ${dir}")
    endif()
  endif()
  list(SORT found COMPARE NATURAL ORDER DESCENDING)
  list(GET found 0 newest)
  set(${out_var} "${newest}" PARENT_SCOPE)
endfunction()
