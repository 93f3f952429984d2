kivo_fuzzer(path_text DEPS kivo_util)
kivo_fuzzer(colour_and_selection DEPS kivo_core nlohmann_json::nlohmann_json)
kivo_fuzzer(channel_versions_document DEPS channel_versions)
