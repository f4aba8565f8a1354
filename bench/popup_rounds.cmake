# Starts the program itself on an X server of its own, with a window manager.
if(TARGET vdk_x11harness)
  vdk_add_bench(popup_rounds LIBS vdk_storage vdk_x11harness vdk_platform_x11)
  add_dependencies(bench_popup_rounds vondraskellin)
  target_compile_definitions(bench_popup_rounds PRIVATE VDK_PROGRAM="$<TARGET_FILE:vondraskellin>")
endif()
