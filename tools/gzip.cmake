# Compresses IN into OUT as Debian wants documentation compressed: gzip -9n,
# without the file's name and time, so the same input gives the same bytes.
#   cmake -DIN=man/qivvarn.1 -DOUT=build/man/qivvarn.1.gz -P tools/gzip.cmake
execute_process(COMMAND gzip -9n -c "${IN}" OUTPUT_FILE "${OUT}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip ${IN}: ${failed}")
endif()
