# Two members' programs on X servers of their own and the vdkserver program.
if(TARGET vdk_x11harness)
  vdk_add_bench(team LIBS vdk_storage vdk_x11harness)
  add_dependencies(bench_team vondraskellin vdkserver)
  target_compile_definitions(bench_team PRIVATE VDK_PROGRAM="$<TARGET_FILE:vondraskellin>"
                                                VDK_SERVER_BINARY="$<TARGET_FILE:vdkserver>")
endif()
