vdk_add_bench(rtf LIBS vdk_richtext Qt6::Gui)
