# Needs the X11 test harness, which comes with the tests.
if(TARGET vdk_x11harness)
  vdk_add_bench(typed_output LIBS vdk_x11harness vdk_platform_x11)
endif()
