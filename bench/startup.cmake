# Starts the program itself on an X server of its own (the X11 test harness).
if(TARGET vdk_x11harness)
  vdk_add_bench(startup LIBS vdk_storage vdk_x11harness)
  add_dependencies(bench_startup vondraskellin)
  target_compile_definitions(bench_startup PRIVATE VDK_PROGRAM="$<TARGET_FILE:vondraskellin>")
endif()
