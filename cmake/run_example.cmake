# `cmake --build --preset example`: runs the matcher on the bundled example,
# shows its report and says in one line whether it is the expected one.
# Usage: cmake -DMATCHER=... -DEXAMPLES=... -P run_example.cmake
execute_process(COMMAND ${MATCHER}
                INPUT_FILE ${EXAMPLES}/five_messages.txt
                OUTPUT_VARIABLE report
                ERROR_VARIABLE diagnostics
                RESULT_VARIABLE status)
file(READ ${EXAMPLES}/five_messages.expected expected)
message("matcher < examples/five_messages.txt\n${report}${diagnostics}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "matcher ended with ${status}, not 0")
endif()
if(NOT report STREQUAL expected)
  message(FATAL_ERROR "the report differs from examples/five_messages.expected")
endif()
string(REGEX MATCHALL "\n" lines "${report}")
list(LENGTH lines count)
message("OK: all ${count} lines are those of examples/five_messages.expected")
