// The service's share-block operation: one GraphQL mutation over HTTPS that publishes a block
// and answers with its permanent link. Blocks on the network: run it off the UI thread.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "terminal/share_block_modal/share_block.h"

namespace kivo::terminal::share_block_modal {

struct ShareBlockRequest {
  SharedBlock block;
  std::string title;
  bool show_prompt = false;
  DisplaySetting display_setting = DisplaySetting::CommandAndOutput;
};

// The body sent to the service's GraphQL endpoint.
nlohmann::json share_block_body(const ShareBlockRequest& request);

// The link from a response body; the service's own error message, or what was wrong with the
// answer, otherwise.
std::expected<std::string, std::string> read_share_block_response(std::string_view body);

// POSTs the mutation to `server_root_url`'s GraphQL endpoint and reads the answer.
std::expected<std::string, std::string> share_block(std::string_view server_root_url, const ShareBlockRequest& request);

}  // namespace kivo::terminal::share_block_modal
