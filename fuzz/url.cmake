corvena_fuzzer(url url_fuzzer.cpp LIBS corvena_core)
