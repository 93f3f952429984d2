kivo_bench(ui_frame DEPS ui)
kivo_bench(ui_effects DEPS ui)
kivo_bench(ui_keymap DEPS ui)
kivo_bench(ui_formatted_text DEPS ui)
