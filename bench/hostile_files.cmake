vdk_add_bench(hostile_files LIBS vdk_storage)
