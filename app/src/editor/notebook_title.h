// The notebook title field's text as the notebook view uses it: the shown and announced title,
// and what saving it does, refusing a title that holds a secret while secrets are redacted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kivo::terminal::model::secrets {
class SecretMatcher;
}

namespace kivo::editor {

// "Untitled" for an empty title, else the title as typed (not trimmed).
std::string notebook_title_or_untitled(std::string_view title);
// What a screen reader hears when the notebook gains focus: the title and " notebook".
std::string notebook_accessibility_text(std::string_view title);

// Markdown escapes removed: a backslash before an ASCII punctuation character is dropped.
std::string unescape_markdown_punctuation(std::string_view text);

inline constexpr std::string_view kTitleHoldsSecretsToast =
    "This notebook cannot be saved because its title contains secrets";

// Which notebook the view shows, as far as saving its title needs it.
enum class NotebookSourceKind : std::uint8_t { None, New, Object };

enum class TitleSave : std::uint8_t {
  RefusedSecret,  // show the toast, save nothing
  NoNotebook,     // log "Tried to save notebook, but none were active"
  Create,         // create the cloud object, then the source becomes it
  Keep,           // a new notebook without a client id stays as it is
  Update,         // update the notebook object's title
};
// `matcher` is read only while redaction is on. A secret that escaping hides ("sk\-...") is
// still found.
TitleSave title_save(std::string_view title, bool redact_secrets,
                     const kivo::terminal::model::secrets::SecretMatcher& matcher, NotebookSourceKind source,
                     bool new_notebook_has_client_id);

}  // namespace kivo::editor
