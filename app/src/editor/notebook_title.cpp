/*
 * Works out the title a notebook shows and what saving that title does. title_save only returns a
 * decision; it changes nothing itself, and its secret check comes before the kind of notebook is
 * looked at.
 */
#include "editor/notebook_title.h"

#include "terminal/model/secrets.h"

namespace kivo::editor {
namespace {

bool is_ascii_punctuation(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

}  // namespace

std::string notebook_title_or_untitled(std::string_view title) {
  return title.empty() ? std::string("Untitled") : std::string(title);
}

std::string notebook_accessibility_text(std::string_view title) { return notebook_title_or_untitled(title) + " notebook"; }

std::string unescape_markdown_punctuation(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Skipping the backslash appends the next character without examining it, so two backslashes
    // become one. A backslash before a letter, or at the very end, stays.
    if (text[i] == '\\' && i + 1 < text.size() && is_ascii_punctuation(text[i + 1])) ++i;
    out += text[i];
  }
  return out;
}

TitleSave title_save(std::string_view title, bool redact_secrets,
                     const kivo::terminal::model::secrets::SecretMatcher& matcher, NotebookSourceKind source,
                     bool new_notebook_has_client_id) {
  // The matcher sees the unescaped copy. A match refuses the save even when no notebook is active.
  if (redact_secrets && !matcher.find_all(unescape_markdown_punctuation(title)).empty()) return TitleSave::RefusedSecret;
  switch (source) {
    case NotebookSourceKind::None: return TitleSave::NoNotebook;
    case NotebookSourceKind::New: return new_notebook_has_client_id ? TitleSave::Create : TitleSave::Keep;
    case NotebookSourceKind::Object: return TitleSave::Update;
  }
  return TitleSave::NoNotebook;
}

}  // namespace kivo::editor
