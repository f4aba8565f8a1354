vdk_add_bench(phrasefile LIBS vdk_storage)
