# End-to-end tests: the real glimm binary under a private Xvfb server, driven
# with xdotool and checked on screen. Needs Xvfb, xdotool, x11-utils, x11-apps,
# python3-pil and a CJK font (scripts/deps.sh test installs them).
find_package(X11 REQUIRED)
add_executable(xdnd_drop tests/e2e/xdnd_drop.c)
target_link_libraries(xdnd_drop PRIVATE X11::X11)
# Preloaded into glimm to see how its first frame reaches the window.
add_library(first_frame_probe MODULE tests/e2e/first_frame_probe.c)
target_link_libraries(first_frame_probe PRIVATE X11::X11 ${CMAKE_DL_LIBS})

# Writes the layered OpenEXR file test_layers opens, with OpenEXR's own API.
add_executable(exr_layers tests/e2e/exr_layers.cpp)
target_link_libraries(exr_layers PRIVATE PkgConfig::EXR)

# One ctest entry per test module, each with its own X server, so ctest -j can
# run them side by side.
foreach(module window input drop dialog busy commands modes orient compare planes frames watch pair region layers)
  add_test(NAME e2e_${module}
    COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/e2e/run.py
            --glimm $<TARGET_FILE:glimm> --xdnd-drop $<TARGET_FILE:xdnd_drop>
            --first-frame-probe $<TARGET_FILE:first_frame_probe> --exr-layers $<TARGET_FILE:exr_layers>
            test_${module})
  set_tests_properties(e2e_${module} PROPERTIES TIMEOUT 900 LABELS e2e)
endforeach()
