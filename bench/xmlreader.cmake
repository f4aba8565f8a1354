vdk_add_bench(xmlreader LIBS vdk_core Qt6::Core)
