# Hostile files (tests/hostile): each decoded in a forked child under a bound
# on peak memory, under this machine's memory budget and a raised one.
add_executable(hostile_files tests/hostile/hostile_files.cpp tests/hostile/hostile_run.cpp)
target_link_libraries(hostile_files PRIVATE glimm_imageio)
target_compile_definitions(hostile_files PRIVATE GLIMM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
# GCC 12 at -O3 takes the byte vectors the generators grow for overflows.
target_compile_options(hostile_files PRIVATE -Wno-array-bounds -Wno-stringop-overflow)
add_test(NAME hostile_files COMMAND hostile_files)
set_tests_properties(hostile_files PROPERTIES TIMEOUT 600)
