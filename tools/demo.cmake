# One night of QIVVARN in a fresh sample game directory: the console, then the news.
file(REMOVE_RECURSE "${DIR}")
execute_process(COMMAND "${SAMPLE}" "${DIR}" RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "could not write the sample game directory (${made})")
endif()
# A fixed clock makes the demo the same night every time (one with a wedding,
# a bank robbery and a dragon fight); set QIV_CLOCK to see another.
if(DEFINED ENV{QIV_CLOCK})
  set(clock "$ENV{QIV_CLOCK}")
else()
  set(clock "2026-12-22 03:15:42.37")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env "QIV_CLOCK=${clock}" "${QIVVARN}"
                WORKING_DIRECTORY "${DIR}" RESULT_VARIABLE code OUTPUT_VARIABLE console)
message("==================== QIVVARN console (QIV_CLOCK=${clock}) ====================")
message("${console}")
message("==================== exit code: ${code} ====================")
message("==================== LOGNOW.TXT (the news) ====================")
file(READ "${DIR}/LOGNOW.TXT" news)
string(REPLACE "\r" "" news "${news}")
message("${news}")
message("The game directory is ${DIR}")
