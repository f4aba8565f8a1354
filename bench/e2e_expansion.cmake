# Needs the X11 test harness, which comes with the tests; the popup benchmark
# starts the program itself.
if(TARGET vdk_x11harness)
  vdk_add_bench(e2e_expansion LIBS vdk_autolearn vdk_expansion vdk_storage vdk_hook vdk_x11harness vdk_platform_x11)
  add_dependencies(bench_e2e_expansion vondraskellin)
  target_compile_definitions(bench_e2e_expansion PRIVATE VDK_PROGRAM="$<TARGET_FILE:vondraskellin>")
endif()
