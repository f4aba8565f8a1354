vdk_add_bench(phrase_memory LIBS vdk_data)
