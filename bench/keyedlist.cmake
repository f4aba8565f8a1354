vdk_add_bench(keyedlist LIBS vdk_core)
