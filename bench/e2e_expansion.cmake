# Needs the X11 test harness, which comes with the tests.
if(TARGET vdk_x11harness)
  vdk_add_bench(e2e_expansion LIBS vdk_expansion vdk_storage vdk_hook vdk_x11harness vdk_platform_x11)
endif()
