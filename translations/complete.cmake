# Every text the program reads through translation has its English: gathers the source texts of
# the product's sources into a copy of pelzo_en.ts and fails on any that is new there or has no
# translation. (tests/core/language_test.cpp reads the English itself.)
# Run: cmake -DSRC=<source dir> -DLUPDATE=<lupdate> -DWORK=<scratch dir> -P complete.cmake
cmake_minimum_required(VERSION 3.25)
set(copy ${WORK}/pelzo_en.ts)
file(MAKE_DIRECTORY ${WORK})
file(COPY_FILE ${SRC}/translations/pelzo_en.ts ${copy})
set(dirs core app meter monitor files sdcard settings assess cli)
list(TRANSFORM dirs PREPEND ${SRC}/)
execute_process(COMMAND ${LUPDATE} -silent -no-obsolete -locations none -extensions cpp,h ${dirs} -ts ${copy}
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "lupdate failed (${rc})")
endif()
file(READ ${copy} ts)
string(REGEX MATCHALL "<source>[^<]*</source>[ \t\r\n]*<translation type=\"unfinished\"" open "${ts}")
if(open)
  list(JOIN open "\n" open)
  message(FATAL_ERROR "Texts without English (run the update_translations target and translate them):\n${open}")
endif()
message(STATUS "every text has its English")
