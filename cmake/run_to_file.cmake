# Runs TOOL with the argument IN and writes its standard output to OUT,
# touching OUT only when the output changed. A tool that fails fails the build.
#   cmake -DTOOL=... -DIN=... -DOUT=... -P run_to_file.cmake
execute_process(COMMAND "${TOOL}" "${IN}" OUTPUT_FILE "${OUT}.new" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${OUT}.new")
  message(FATAL_ERROR "${TOOL} ${IN} failed (${result})")
endif()
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
