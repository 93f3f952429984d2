kivo_bench(settings_store DEPS kivo_app)
