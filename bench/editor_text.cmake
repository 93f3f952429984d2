kivo_bench(editor_text_buffer DEPS kivo_app)
kivo_bench(editor_model DEPS kivo_app)
kivo_bench(editor_view DEPS kivo_app)
