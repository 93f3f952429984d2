/*
 * Serves copies and pastes for both selections through one pair of routines, store and load; the
 * four public methods only pick the selection. A copy goes to exactly one place: the X11 owner
 * when it has HTML or paths and an owner exists, otherwise SDL as plain text. After a successful
 * SDL copy the owner's earlier offer is withdrawn, or a later paste would still find the old HTML
 * or paths there. A paste asks both sources and fills whichever fields it can. Failures are
 * logged, not returned, so a caller sees at most an empty content.
 */
#include "windowing/native/clipboard.h"

#include <SDL.h>

#include "log.h"

namespace kivoui::windowing::native {

namespace {

auto logger() { return kivo::log::get("kivoui::windowing::native::clipboard"); }

// SDL's text of one selection; none (SDL's error kept) when it has none.
std::optional<std::string> sdl_text(X11Selection selection) {
  // Without this, an error left by some earlier SDL call would be logged by load as the reason for
  // an empty paste.
  SDL_ClearError();
  char* text = selection == X11Selection::clipboard ? SDL_GetClipboardText() : SDL_GetPrimarySelectionText();
  std::optional<std::string> out;
  // SDL returns an empty string rather than null for an empty clipboard, so empty text and no text
  // both come out as none.
  if (text && *text) out = std::string(text);
  SDL_free(text);
  return out;
}

}  // namespace

SystemClipboard::SystemClipboard() {
  // SDL answers requests for the text it copied; one from a program that quit at once must not
  // end ours.
  if (SDL_GetCurrentVideoDriver() && std::string_view(SDL_GetCurrentVideoDriver()) == "x11")
    install_selection_error_filter();
}
SystemClipboard::~SystemClipboard() = default;

// Null means there is no owner. The tried flag is set before opening, so a failed attempt is not
// repeated at each copy or paste.
X11SelectionOwner* SystemClipboard::owner() {
  if (owner_) install_selection_error_filter();
  if (!owner_tried_) {
    owner_tried_ = true;
    if (SDL_GetCurrentVideoDriver() && std::string_view(SDL_GetCurrentVideoDriver()) == "x11")
      owner_ = X11SelectionOwner::open();
  }
  return owner_.get();
}

void SystemClipboard::store(X11Selection selection, const platform::ClipboardContent& content) {
  const bool has_paths = content.paths && !content.paths->empty();
  X11SelectionOwner* x = owner();
  if (content.html || has_paths) {
    if (x) {
      X11Offer offer{content.plain_text, content.html, std::nullopt};
      if (has_paths) offer.uri_list = uri_list_of_paths(*content.paths);
      if (auto offered = x->offer(selection, std::move(offer)); !offered)
        logger()->warn("Unable to set clipboard {}: {}", content.html ? "HTML" : "paths", offered.error());
      // This return also covers a failed offer: it is logged and SDL's text is not tried.
      return;
    }
    logger()->debug("no X server for HTML or paths on the clipboard; copying the text alone");
  }
  const int failed = selection == X11Selection::clipboard ? SDL_SetClipboardText(content.plain_text.c_str())
                                                          : SDL_SetPrimarySelectionText(content.plain_text.c_str());
  // SDL reports success as 0. On failure the owner's earlier offer stays, because forget is not
  // reached.
  if (failed != 0) {
    logger()->warn("Unable to set clipboard text: {}", SDL_GetError());
    return;
  }
  if (!x) return;
  // A round trip on SDL's connection, so that the server has its ownership before we look.
  (void)(selection == X11Selection::clipboard ? SDL_HasClipboardText() : SDL_HasPrimarySelectionText());
  x->forget(selection);
}

platform::ClipboardContent SystemClipboard::load(X11Selection selection) {
  platform::ClipboardContent content;
  bool beyond_text = false;
  if (X11SelectionOwner* x = owner()) {
    if (auto html = x->read_target(selection, "text/html")) {
      // Set even when the HTML is empty: the target answered, so missing text is then no reason
      // for a warning, though content.html stays unset.
      beyond_text = true;
      if (!html->empty()) content.html = std::move(*html);
    }
    if (auto uris = x->read_target(selection, "text/uri-list")) {
      auto paths = paths_of_uri_list(*uris);
      // A list that yields no paths counts as if none had been offered.
      if (!paths.empty()) {
        beyond_text = true;
        content.paths = std::move(paths);
      }
    }
  }
  if (auto text = sdl_text(selection)) {
    content.plain_text = std::move(*text);
  } else if (!beyond_text) {
    // With HTML or paths read, missing text is only an empty alternative.
    const char* error = SDL_GetError();
    // sdl_text cleared the error first, so an empty message here means that SDL met no failure and
    // there was simply no text.
    logger()->warn("Unable to get clipboard contents: {}", *error ? error : "the clipboard holds no text");
  }
  return content;
}

void SystemClipboard::write(platform::ClipboardContent content) { store(X11Selection::clipboard, content); }

platform::ClipboardContent SystemClipboard::read() { return load(X11Selection::clipboard); }

void SystemClipboard::write_to_selection(platform::ClipboardContent content) {
  store(X11Selection::primary, content);
}

platform::ClipboardContent SystemClipboard::read_from_selection() { return load(X11Selection::primary); }

}  // namespace kivoui::windowing::native
