/*
 * Turns a block into a GraphQL request, posts it with curl and reduces the outcome to a link or a
 * text saying what went wrong. `share_block` builds the URL and logs a failure, `post_share_block`
 * does the transfer, and the two helpers it uses build the body and read the answer without
 * touching the network. Checks run from the outside in: transport, then HTTP status, then GraphQL
 * content, so the text names the outermost layer that failed.
 */
#include "terminal/share_block_modal/share_request.h"

#include "curl_library.h"
#include "log.h"
#include "server/graphql/mutation_results.h"

namespace kivo::terminal::share_block_modal {
namespace {

using nlohmann::json;

auto logger() { return kivo::log::get("kivo::terminal::share_block_modal"); }

// A service out of reach fails within these instead of leaving the dialog at "Creating block...".
constexpr long kConnectSeconds = 10;
// Covers the whole transfer, connecting included: a connect that takes 8 seconds leaves 12 for the
// request and its answer.
constexpr long kTotalSeconds = 20;

// The answer is one of two types, so each has its own selection; a field that
// `read_share_block_response` looks for has to be selected here first.
constexpr std::string_view kMutation =
    "mutation ShareBlock($input: ShareBlockInput!, $requestContext: RequestContext!) { "
    "shareBlock(input: $input, requestContext: $requestContext) { __typename "
    "... on ShareBlockOutput { url } ... on UserFacingError { error { message } } } }";

// An absent text goes out as an explicit null, so its key is in the body either way; an empty text
// stays an empty string.
json optional_text(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

json optional_time(const std::optional<model::block::LocalDateTime>& time) {
  return time ? json(time->to_rfc3339()) : json(nullptr);
}

// curl may call this several times for one answer, with pieces that are not null-terminated, hence
// the append by length. Returning any other number than the bytes offered makes curl abort the
// transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

}  // namespace

json share_block_body(const ShareBlockRequest& request) {
  const SharedBlock& b = request.block;
  json block = {
      {"command", optional_text(b.command)},
      {"stylizedCommand", optional_text(b.stylized_command)},
      {"output", optional_text(b.output)},
      {"stylizedOutput", optional_text(b.stylized_output)},
      {"prompt", b.prompt},
      {"stylizedPromptAndCommand", optional_text(b.stylized_prompt_and_command)},
      {"showPrompt", b.show_prompt},
      {"exitCode", b.exit_code},
      {"startTs", optional_time(b.start_ts)},
      {"completedTs", optional_time(b.completed_ts)},
  };
  // `showPrompt` goes out twice from two sources: the block's own flag above and the request's
  // flag here. Neither is derived from the other.
  json input = {
      {"block", std::move(block)},
      {"title", request.title},
      {"showPrompt", request.show_prompt},
      {"displaySetting", std::string(display_setting_name(request.display_setting))},
  };
  // The double braces matter: a list of pairs that start with a string becomes a JSON object,
  // while a single pair such as `{"version", KIVO_VERSION}` would become an array of two strings.
  return {{"operationName", "ShareBlock"},
          {"query", kMutation},
          {"variables", {{"input", std::move(input)}, {"requestContext", {{"clientContext", {{"version", KIVO_VERSION}}}}}}}};
}

std::expected<std::string, std::string> read_share_block_response(std::string_view body) {
  // The last argument turns exceptions off; malformed text gives a discarded value instead.
  const json response = json::parse(body.begin(), body.end(), nullptr, false);
  if (response.is_discarded() || !response.is_object()) return std::unexpected(std::string("the answer is not JSON"));
  // Looked at before `data`, because a GraphQL answer may carry both. A null or empty `errors`
  // counts as none.
  if (const auto errors = response.find("errors"); errors != response.end() && errors->is_array() && !errors->empty()) {
    const json& first = (*errors)[0];
    if (first.is_object() && first.contains("message") && first["message"].is_string()) {
      return std::unexpected(first["message"].get<std::string>());
    }
    return std::unexpected(std::string("the service answered with an error"));
  }
  const auto data = response.find("data");
  if (data == response.end() || !data->is_object()) return std::unexpected(std::string("missing field `data`"));
  auto read = server::graphql::read_mutation_data(server::graphql::Mutation::ShareBlock, data->dump());
  if (!read) return std::unexpected(read.error());
  if (const auto* output = std::get_if<server::graphql::mutation_result::Output>(&read->result)) {
    const auto url = output->members.find("url");
    if (url != output->members.end() && url->is_string()) return url->get<std::string>();
    return std::unexpected(std::string("missing field `url`"));
  }
  if (const auto* error = std::get_if<server::graphql::mutation_result::UserFacingError>(&read->result)) {
    // `members` is const, where `[]` with a missing key is undefined behaviour, so `contains`
    // comes before each lookup.
    const json& members = error->members;
    if (members.contains("error") && members["error"].is_object() && members["error"].contains("message") &&
        members["error"]["message"].is_string()) {
      return std::unexpected(members["error"]["message"].get<std::string>());
    }
    return std::unexpected(std::string("the service refused the block"));
  }
  return std::unexpected(std::string("an answer of an unknown type"));
}

namespace {

std::expected<std::string, std::string> post_share_block(const std::string& url, const ShareBlockRequest& request) {
  const curl::Library* lib = curl::library();
  if (!lib) return std::unexpected(std::string("no HTTP client"));
  CURL* curl = lib->easy_init();
  if (!curl) return std::unexpected(std::string("no HTTP client"));
  // Has to live until `easy_perform` returns: curl keeps the pointers to the POST data and the
  // header list and copies neither.
  const std::string body = share_block_body(request).dump();
  std::string answer;
  curl_slist* headers = lib->slist_append(nullptr, "Content-Type: application/json");
  lib->easy_setopt(curl, CURLOPT_URL, url.c_str());
  lib->easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  lib->easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  lib->easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  lib->easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  lib->easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  lib->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
  lib->easy_setopt(curl, CURLOPT_TIMEOUT, kTotalSeconds);
  // Keeps curl from using signals for its timeouts, which does not suit a process with several
  // threads.
  lib->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  long status = 0;
  const CURLcode code = lib->easy_perform(curl);
  if (code == CURLE_OK) lib->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  lib->slist_free_all(headers);
  lib->easy_cleanup(curl);
  if (code != CURLE_OK) return std::unexpected(std::string(lib->easy_strerror(code)));
  // curl reports a completed transfer as a success even for a 500. A 204 passes here and then
  // fails as "not JSON" on its empty body.
  if (status < 200 || status >= 300) return std::unexpected("HTTP status " + std::to_string(status));
  return read_share_block_response(answer);
}

}  // namespace

std::expected<std::string, std::string> share_block(std::string_view server_root_url, const ShareBlockRequest& request) {
  const std::string url = std::string(server_root_url) + "/graphql/v2?op=ShareBlock";
  auto link = post_share_block(url, request);
  if (!link) logger()->warn("Sharing the block through {} failed: {}", url, link.error());
  return link;
}

}  // namespace kivo::terminal::share_block_modal
