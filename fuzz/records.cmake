kivo_fuzzer(records_json DEPS kivo_app)
