# clang-tidy over every source in src/ with the checks in .clang-tidy, from
# the compile database; any warning fails the test. Left out where
# clang-tidy is not installed (scripts/deps.sh test installs it).
find_program(RUN_CLANG_TIDY NAMES run-clang-tidy run-clang-tidy-14)
if(RUN_CLANG_TIDY)
  # The sanitizer build of the decoders compiles the same files again: keep
  # it out of the database, so each file is checked once.
  if(TARGET glimm_imageio_sanitized)
    set_target_properties(glimm_imageio_sanitized PROPERTIES EXPORT_COMPILE_COMMANDS OFF)
  endif()
  add_test(NAME clang_tidy
    COMMAND ${RUN_CLANG_TIDY} -quiet -j 2 -p ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR}/src/)
  set_tests_properties(clang_tidy PROPERTIES TIMEOUT 1800 LABELS lint)
endif()

# No header includes itself back through the headers it includes.
add_test(NAME header_cycles COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/lint/header_cycles.py ${CMAKE_SOURCE_DIR}/src)
set_tests_properties(header_cycles PROPERTIES LABELS lint)
