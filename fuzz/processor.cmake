kivo_fuzzer(processor DEPS kivo_app)
kivo_fuzzer(text_runs DEPS kivo_terminal_core)
target_include_directories(fuzz_text_runs PRIVATE ${PROJECT_SOURCE_DIR}/app/tests/terminal_processor)
