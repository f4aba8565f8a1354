vdk_add_bench(procchar LIBS vdk_expansion)
