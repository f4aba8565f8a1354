vdk_add_bench(sqlfile LIBS vdk_sqlstore)
