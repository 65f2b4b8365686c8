corvena_fuzzer(idna idna_fuzzer.cpp LIBS corvena_core)
