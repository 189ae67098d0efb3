# Writes OUT with the version text: build date (YYYYMMDD), a hyphen, the short
# git revision; and TXT with the same text alone, for the files that name the
# version (metainfo, Debian changelog, package). Each file is rewritten only
# when its content changes, so what depends on it rebuilds only then.
string(TIMESTAMP date "%Y%m%d")
execute_process(COMMAND git -C ${SRC} rev-parse --short=7 HEAD
  OUTPUT_VARIABLE rev OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR rev STREQUAL "")
  set(rev "0000000")  # not built from a git checkout
endif()

function(write_if_changed path text)
  if(EXISTS ${path})
    file(READ ${path} old)
  endif()
  if(NOT "${old}" STREQUAL "${text}")
    file(WRITE ${path} "${text}")
  endif()
endfunction()

write_if_changed(${OUT} "#include \"main/version.h\"\nnamespace glimm {\nconst char* const version = \"${date}-${rev}\";\n}\n")
write_if_changed(${TXT} "${date}-${rev}\n")
