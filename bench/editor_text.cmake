kivo_bench(editor_text_buffer DEPS kivo_app)
