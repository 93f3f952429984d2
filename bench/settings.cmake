kivo_bench(settings_store DEPS kivo_app)
kivo_bench(settings_terminal_groups DEPS kivo_app)
