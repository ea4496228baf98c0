# One night of QIVVARN in a fresh sample game directory: the console, then
# the news.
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
# The news as the players read it: qivview turns VARN's colour codes into
# plain text here (in colour on a terminal: qivview LOGNOW.TXT).
message("==================== LOGNOW.TXT (the news), as qivview --plain shows it ====================")
execute_process(COMMAND "${QIVVIEW}" --plain LOGNOW.TXT WORKING_DIRECTORY "${DIR}"
                RESULT_VARIABLE shown OUTPUT_VARIABLE news ERROR_VARIABLE why)
if(NOT shown EQUAL 0)
  message(FATAL_ERROR "qivview could not show the news (${shown}): ${why}")
endif()
message("${news}")
message("The game directory is ${DIR}; qivview LOGNOW.TXT there shows the news in colour.")
