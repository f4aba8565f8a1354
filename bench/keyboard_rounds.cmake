# Starts the program itself on X servers of its own (nested ones for the
# keyboard-device source), with a window manager and a tray.
if(TARGET vdk_x11harness)
  vdk_add_bench(keyboard_rounds LIBS vdk_storage vdk_x11harness vdk_platform_x11)
  add_dependencies(bench_keyboard_rounds vondraskellin)
  target_compile_definitions(bench_keyboard_rounds PRIVATE VDK_PROGRAM="$<TARGET_FILE:vondraskellin>")
endif()
