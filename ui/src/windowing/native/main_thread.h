// The main thread: the one that runs the event loop and owns the application.
#pragma once

namespace kivoui::windowing::native {

// Once per process, before the platform application is created; a second call stops the program.
void mark_current_thread_as_main();
// Whether the calling thread is the marked one; asking before any was marked stops the program.
bool is_main_thread();

}  // namespace kivoui::windowing::native
