# Every fuzz target's saved inputs replayed by ctest through the target's own entry point,
# without the fuzzing engine: the faults the fuzzers found (fuzz/regressions/<target>) stay
# fixed, and the seeds (fuzz/seeds/<target>) keep passing. Under the sanitizer build the
# replays run with the sanitizers too.

function(quarlin_fuzz_replay name)
  add_executable(replay_${name} ${CMAKE_SOURCE_DIR}/fuzz/${name}.cpp
                                ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
  target_link_libraries(replay_${name} PRIVATE ${ARGN} quarlin_drawing_libraries
                        quarlin_metadata_linked)
  add_test(NAME FuzzRegressions.${name}
           COMMAND replay_${name} ${CMAKE_SOURCE_DIR}/fuzz/regressions/${name}
                   ${CMAKE_SOURCE_DIR}/fuzz/seeds/${name})
endfunction()

quarlin_fuzz_replay(fuzz_tiff_input quarlin_engine)
quarlin_fuzz_replay(fuzz_pref_file quarlin_settings)
quarlin_fuzz_replay(fuzz_theme quarlin_resources)
quarlin_fuzz_replay(fuzz_settings_values quarlin_console)
