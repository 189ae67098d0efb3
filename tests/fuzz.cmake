# Replays the fuzzer's corpus and regression inputs through every decoder,
# built with AddressSanitizer and UndefinedBehaviorSanitizer (pixel buffers
# then come from malloc, so overruns there are seen too), as part of ctest.
set(SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_library(glimm_imageio_sanitized STATIC ${BASE_SOURCES} ${COLOR_SOURCES} ${IMAGEIO_SOURCES})
target_include_directories(glimm_imageio_sanitized PUBLIC ${CMAKE_BINARY_DIR}/include/glimm_base ${CMAKE_BINARY_DIR}/include/glimm_color
                           ${CMAKE_BINARY_DIR}/include/glimm_imageio)
target_compile_options(glimm_imageio_sanitized PUBLIC ${SANITIZE} -O1 -g)
target_link_options(glimm_imageio_sanitized PUBLIC ${SANITIZE})
target_link_libraries(glimm_imageio_sanitized PUBLIC PkgConfig::DEC PkgConfig::EXR ${GIF_LIB})

add_executable(fuzz_replay tests/fuzz/replay.cpp)
target_link_libraries(fuzz_replay PRIVATE glimm_imageio_sanitized)
add_test(NAME fuzz_replay
  COMMAND fuzz_replay ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus ${CMAKE_SOURCE_DIR}/tests/fuzz/regressions)
