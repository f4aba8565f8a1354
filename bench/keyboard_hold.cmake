# The insertion over the test fakes of the desktop and the hook (offscreen).
vdk_add_bench(keyboard_hold LIBS vdk_expansion vdk_storage vdk_platform_x11 vdk_hook vdk_x11harness)
