vdk_add_bench(doc_preview LIBS vdk_platform vdk_core Qt6::Gui)
