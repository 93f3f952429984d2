#include "windowing/native/clipboard.h"

#include <SDL.h>

#include "log.h"

namespace kivoui::windowing::native {

namespace {

auto logger() { return kivo::log::get("kivoui::windowing::native::clipboard"); }

void store(const platform::ClipboardContent& content, int (*set)(const char*)) {
  if (set(content.plain_text.c_str()) != 0) {
    logger()->warn("Unable to set clipboard {}: {}", content.html ? "HTML" : "text", SDL_GetError());
  }
}

platform::ClipboardContent load(char* (*get)()) {
  platform::ClipboardContent content;
  char* text = get();
  if (text && *text) {
    content.plain_text = text;
  } else {
    const char* error = SDL_GetError();
    logger()->warn("Unable to get clipboard contents: {}", *error ? error : "the clipboard holds no text");
  }
  SDL_free(text);
  return content;
}

}  // namespace

void SystemClipboard::write(platform::ClipboardContent content) { store(content, SDL_SetClipboardText); }

platform::ClipboardContent SystemClipboard::read() { return load(SDL_GetClipboardText); }

void SystemClipboard::write_to_selection(platform::ClipboardContent content) {
  store(content, SDL_SetPrimarySelectionText);
}

platform::ClipboardContent SystemClipboard::read_from_selection() { return load(SDL_GetPrimarySelectionText); }

}  // namespace kivoui::windowing::native
