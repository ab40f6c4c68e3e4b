# Checks everything the tests and benchmarks need before any of it is used,
# so that a machine that lacks several pieces hears of all of them at once,
# by their Debian package names, instead of one stock error at a time.
function(matcher_check_test_prerequisites)
  set(missing "")
  if(NOT MATCHER_GTEST_SOURCE)
    find_package(GTest QUIET)
    if(NOT GTest_FOUND)
      list(APPEND missing libgtest-dev libgmock-dev)
    endif()
  endif()
  if(MATCHER_BENCH)
    find_package(benchmark QUIET)
    if(NOT benchmark_FOUND)
      list(APPEND missing libbenchmark-dev)
    endif()
  endif()
  # What the host itself runs: the tools' tests, installing and packaging.
  # A cross build leaves them on the host.
  if(NOT CMAKE_CROSSCOMPILING)
    find_package(Python3 QUIET COMPONENTS Interpreter)
    if(NOT Python3_FOUND)
      list(APPEND missing python3 python3-matplotlib)
    else()
      set(with_matplotlib FALSE)
      foreach(candidate ${Python3_EXECUTABLE} /usr/bin/python3)
        execute_process(COMMAND ${candidate} -c "import matplotlib, numpy"
                        RESULT_VARIABLE no_matplotlib OUTPUT_QUIET ERROR_QUIET)
        if(no_matplotlib EQUAL 0)
          set(with_matplotlib TRUE)
          break()
        endif()
      endforeach()
      if(NOT with_matplotlib)
        list(APPEND missing python3-matplotlib)
      endif()
    endif()
    # matcher-lobster reads gzip through zlib; its tests run on the host.
    find_package(ZLIB QUIET)
    if(NOT ZLIB_FOUND)
      list(APPEND missing zlib1g-dev)
    endif()
    foreach(tool_and_package groff:groff-base dpkg-shlibdeps:dpkg-dev readelf:binutils file:file)
      string(REPLACE ":" ";" pair ${tool_and_package})
      list(GET pair 0 tool)
      list(GET pair 1 package)
      find_program(matcher_found_${tool} ${tool})
      if(NOT matcher_found_${tool})
        list(APPEND missing ${package})
      endif()
    endforeach()
  endif()
  if(missing)
    list(REMOVE_DUPLICATES missing)
    list(JOIN missing " " packages)
    message(FATAL_ERROR
      "The tests need Debian packages that are missing here: ${packages}\n"
      "Install them (as root):\n"
      "  apt-get install ${packages}\n"
      "or build matcher alone, which needs none of them:\n"
      "  cmake --workflow --preset example")
  endif()
endfunction()
