vdk_add_bench(popup LIBS vdk_controls)
