# Writes OUT with the version text: build date (YYYYMMDD), a hyphen, the short git revision.
string(TIMESTAMP date "%Y%m%d")
execute_process(COMMAND git -C ${SRC} rev-parse --short=7 HEAD
  OUTPUT_VARIABLE rev OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR rev STREQUAL "")
  set(rev "0000000")  # not built from a git checkout
endif()
set(text "#include \"main/version.h\"\nnamespace glimm {\nconst char* const version = \"${date}-${rev}\";\n}\n")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT "${old}" STREQUAL "${text}")
  file(WRITE ${OUT} "${text}")
endif()
