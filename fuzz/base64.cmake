corvena_fuzzer(base64 base64_fuzzer.cpp LIBS corvena_core)
