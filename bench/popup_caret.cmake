# Starts the program itself on X servers of its own, under two window managers.
if(TARGET vdk_x11harness)
  vdk_add_bench(popup_caret LIBS vdk_storage vdk_x11harness vdk_platform_x11)
  add_dependencies(bench_popup_caret vondraskellin)
  target_compile_definitions(bench_popup_caret PRIVATE VDK_PROGRAM="$<TARGET_FILE:vondraskellin>")
endif()
