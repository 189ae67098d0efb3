# Hostile files (tests/hostile): each decoded in a forked child under a bound
# on peak memory, under this machine's memory budget and a raised one.
add_executable(hostile_files tests/hostile/hostile_files.cpp tests/hostile/hostile_run.cpp)
target_link_libraries(hostile_files PRIVATE glimm_imageio)
add_test(NAME hostile_files COMMAND hostile_files)
set_tests_properties(hostile_files PROPERTIES TIMEOUT 600)
