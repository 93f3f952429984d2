// Sharing a block: the embed frame's size and snippet, the service's answers, and the dialog over
// a real bash session talking to an HTTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <utility>
#include <thread>

#include "../terminal_manager/manager_session.h"
#include "core/app_context_impl.h"
#include "editor/view/editor_view.h"
#include "terminal/model/blocks/block_list.h"
#include "terminal/model/terminal_model.h"
#include "terminal/share_block_modal/share_block_modal.h"
#include "support/loopback.h"

namespace kivo::terminal::share_block_modal {
namespace {

using kivoui::core::AppContext;
using kivoui::core::ViewContext;
using local_tty::testing::ManagerSession;
using K = ShareBlockModalAction::Kind;

TEST(ShareBlock, EmbedFramesFollowTheRowsShownAndTheSnippetIsEscaped) {
  struct Case {
    DisplaySetting setting;
    bool prompt_line;
    EmbedSize size;
  };
  // 3 command rows, 10 output rows, 80 output columns.
  for (const Case& c : {Case{DisplaySetting::CommandAndOutput, false, {832, 416}}, Case{DisplaySetting::Command, false, {832, 194}},
                        Case{DisplaySetting::Output, false, {832, 378}}, Case{DisplaySetting::CommandAndOutput, true, {832, 432}}}) {
    EXPECT_EQ(embed_size(3, 10, 80, c.setting, c.prompt_line), c.size) << display_setting_name(c.setting);
  }
  EXPECT_EQ(embed_url("https://app.kivo.dev/block/abc"), "https://app.kivo.dev/block/embed/abc");
  EXPECT_EQ(embed_url("https://example.com/x"), "https://example.com/x");
  EXPECT_EQ(embed_snippet("https://k.dev/block/a\"onload=\"x", "<b>&'", {832, 416}),
            "<iframe src=\"https://k.dev/block/embed/a&quot;onload=&quot;x\" title=\"&lt;b&gt;&amp;&#39;\" "
            "style=\"width: 832px; height: 416px; border:0; overflow:hidden;\" "
            "allow=\"clipboard-read; clipboard-write\"></iframe>");
  EXPECT_NE(embed_snippet("https://k.dev/block/a", "", {1, 2}).find("title=\"embedded kivo block\""), std::string::npos);
}

TEST(ShareBlock, TheServicesAnswersGiveTheLinkOrItsReason) {
  struct Case {
    std::string body;
    std::expected<std::string, std::string> result;
  };
  const Case cases[] = {
      {R"({"data":{"shareBlock":{"__typename":"ShareBlockOutput","url":"https://k.dev/block/1"}}})", "https://k.dev/block/1"},
      {R"({"data":{"shareBlock":{"__typename":"UserFacingError","error":{"message":"Too big"}}}})", std::unexpected("Too big")},
      {R"({"errors":[{"message":"Unauthorized"}],"data":null})", std::unexpected("Unauthorized")},
      {R"({"data":{"shareBlock":{"__typename":"Mystery"}}})", std::unexpected("an answer of an unknown type")},
      {R"({"data":{"shareBlock":{"__typename":"ShareBlockOutput"}}})", std::unexpected("missing field `url`")},
      {"<html>", std::unexpected("the answer is not JSON")},
  };
  for (const Case& c : cases) EXPECT_EQ(read_share_block_response(c.body), c.result) << c.body;
}

// An HTTP server on 127.0.0.1 that answers every request with `status` and `body` and keeps the
// request bodies.
class StubServer {
 public:
  StubServer(int status, std::string body) : status_(status), body_(std::move(body)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    ::listen(fd_, 4);
    thread_ = std::thread([this] {
      for (;;) {
        const int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0) return;
        serve(client);
      }
    });
  }
  ~StubServer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void serve(int client) {
    std::string received;
    char buffer[65536];
    std::size_t expected = std::string::npos;
    while (received.size() < expected) {
      const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      received.append(buffer, static_cast<std::size_t>(n));
      const auto end = received.find("\r\n\r\n");
      const auto header = received.find("Content-Length: ");
      if (end != std::string::npos && header != std::string::npos) expected = end + 4 + std::stoul(received.substr(header + 16));
    }
    {
      std::lock_guard lock(mutex_);
      const auto end = received.find("\r\n\r\n");
      requests_.push_back(end == std::string::npos ? received : received.substr(0, end) + "\n" + received.substr(end + 4));
    }
    const std::string answer = "HTTP/1.1 " + std::to_string(status_) + " OK\r\nContent-Type: application/json\r\nContent-Length: " +
                               std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_;
    (void)!::send(client, answer.data(), answer.size(), 0);
    ::close(client);
  }

  int status_;
  std::string body_;
  int fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// Hears the dialog's events, as the pane group does.
class Listener final : public kivoui::core::View {
 public:
  Listener(kivoui::EntityId modal, ViewContext& cx) {
    cx.subscribe_to<Listener, ShareBlockModalEvent>(
        modal, [](Listener& l, const ShareBlockModalEvent& e, ViewContext&) { l.events.push_back(e); });
  }
  std::string_view ui_name() const override { return "Listener"; }
  kivoui::elements::ElementPtr render(const AppContext&) const override { return std::make_unique<kivoui::elements::Empty>(); }
  std::vector<ShareBlockModalEvent> events;
};

struct Dialog {
  ManagerSession& s;
  kivoui::core::ViewHandle<ShareBlockModal> modal;
  kivoui::core::ViewHandle<Listener> listener;

  Dialog(ManagerSession& session, const std::string& server)
      : s(session),
        modal(s.t.update([&](AppContext& cx) {
          return cx.add_view<ShareBlockModal>(s.window, [&](ViewContext& vcx) { return ShareBlockModal(share_block_api(server), vcx); });
        })),
        listener(s.t.update([&](AppContext& cx) {
          return cx.add_view<Listener>(s.window, [&](ViewContext& vcx) { return Listener(modal.id(), vcx); });
        })) {}

  template <class F>
  decltype(auto) update(F&& f) {
    return s.t.update([&](AppContext& cx) { return cx.update_view(modal, std::forward<F>(f)); });
  }
  void act(ShareBlockModalAction action) {
    update([&](ShareBlockModal& m, ViewContext& cx) { m.handle_action(action, cx); });
  }
  void create(ShareType type) {
    ShareBlockModalAction action(K::CreateBlock);
    action.share_type = type;
    act(action);
  }
  const ShareBlockModal& read() {
    return s.t.app->read([&](const AppContext& cx) -> const ShareBlockModal& { return cx.read_view(modal); });
  }
  std::vector<std::string> toasts() {
    std::vector<std::string> out;
    for (const auto& e : s.t.app->read([&](const AppContext& cx) { return cx.read_view(listener).events; })) {
      if (const auto* t = std::get_if<share_block_modal_event::ShowToast>(&e)) out.push_back(t->message);
    }
    return out;
  }
  std::string clipboard() {
    return s.t.update([](AppContext& cx) { return cx.platform().clipboard().read().plain_text; });
  }
};

// Painted in the application's own copy of the terminal font.
grid_renderer::RenderParams app_params(ManagerSession& s) {
  auto params = s.params();
  params.font_family = s.app_hack;
  return params;
}

std::size_t block_of(ManagerSession& s, std::string_view command) {
  return s.locked([&](auto&, const model::blocks::BlockList& list) {
    for (std::size_t i = list.blocks().size(); i-- > 0;)
      if (list.blocks()[i].command_text().ends_with(command)) return i;
    return list.blocks().size();
  });
}

// The example block: a command of three rows at 80 columns and ten rows of output, one holding a
// secret.
constexpr std::string_view kSecret = "AKIAIOSFODNN7EXAMPLE";

TEST(ShareBlockDialog, ALinkAndAnEmbedOfARealBlockComeBackFromTheServiceWithItsSecretMasked) {
  if (!ManagerSession::program(ShellType::Bash)) GTEST_SKIP() << "bash is not installed";
  ManagerSession s(ShellType::Bash, {718, 500});  // 80 columns
  ASSERT_TRUE(s.run_until([&] { return s.bootstrapped() && s.read().shell_ready(); }));
  const std::string command = ": " + std::string(170, 'x') + "; seq 1 9; echo " + std::string(kSecret);
  ASSERT_TRUE(s.run(command));
  const std::size_t index = block_of(s, "echo " + std::string(kSecret));
  const auto [rows, output_rows, columns] = s.locked([&](auto&, const model::blocks::BlockList& list) {
    const auto& b = list.blocks().at(index);
    return std::tuple{b.command_grid().content_lines(), b.output_grid().content_lines(), b.output_grid().grid().columns()};
  });
  ASSERT_EQ(output_rows, 10u);

  StubServer server(200, R"({"data":{"shareBlock":{"__typename":"ShareBlockOutput","url":"https://k.dev/block/b1"}}})");
  Dialog d(s, server.url());
  d.update([&](ShareBlockModal& m, ViewContext& cx) { m.open(*s.manager, index, app_params(s), cx); });
  // Redaction follows the session's setting, which is off here: the user turns it on.
  if (d.read().secrets_unredacted()) d.act(ShareBlockModalAction(K::ToggleRedactSecrets));
  ASSERT_FALSE(d.read().secrets_unredacted());
  // Drawn in the window: heading, options, the block's own rows, buttons.
  s.t.update([&](AppContext& cx) {
    cx.update_view(*s.root_pane, [&](local_tty::testing::Pane& p, ViewContext& pcx) {
      p.content = d.modal.id();
      pcx.notify();
    });
  });
  const auto glyphs = [&] {
    std::size_t n = 0;
    for (const auto& layer : s.t.update([&](AppContext& cx) { return cx.build_window_frame(s.window); })->layers()) n += layer.glyphs.size();
    return n;
  };
  const std::size_t with_output = glyphs();
  ShareBlockModalAction command_only(K::SelectDisplay);
  command_only.display_index = 1;
  d.act(command_only);
  EXPECT_GT(with_output, glyphs() + 9);  // the output's rows are gone from the preview
  d.act(ShareBlockModalAction(K::SelectDisplay));  // back to the first choice

  d.create(ShareType::Permalink);
  ASSERT_TRUE(s.run_until([&] { return std::holds_alternative<creation_state::Created>(d.read().creation_state()); }));
  EXPECT_EQ(d.clipboard(), "https://k.dev/block/b1");
  EXPECT_EQ(d.toasts(), std::vector<std::string>{"Link copied."});
  // The shell draws its own prompt: it is shared with the command.
  EXPECT_TRUE(d.read().show_prompt());
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].find("POST /graphql/v2?op=ShareBlock"), std::string::npos);
  EXPECT_NE(requests[0].find("\"displaySetting\":\"CommandAndOutput\""), std::string::npos);
  EXPECT_NE(requests[0].find("seq 1 9"), std::string::npos);
  EXPECT_EQ(requests[0].find(kSecret), std::string::npos) << requests[0];

  // The embed is sized from the choices as they stand when it is copied.
  d.create(ShareType::HtmlEmbed);
  ASSERT_TRUE(s.run_until([&] {
    const auto* c = std::get_if<creation_state::Created>(&d.read().creation_state());
    return c && c->type == ShareType::HtmlEmbed;
  }));
  const EmbedSize size = embed_size(rows, 10, columns, DisplaySetting::CommandAndOutput, false);
  EXPECT_EQ(d.clipboard(), embed_snippet("https://k.dev/block/b1", "", size));
  EXPECT_NE(d.clipboard().find("/block/embed/b1"), std::string::npos);
  EXPECT_EQ(std::pair(rows, columns), std::pair(std::uint64_t{3}, std::size_t{80}));
  EXPECT_EQ(size, (EmbedSize{832, 416}));
  EXPECT_EQ(d.toasts().back(), "Embed code copied.");

  // Escape in the title field closes the dialog.
  const kivoui::EntityId title = d.read().title_editor().id();
  s.t.update([&](AppContext& cx) {
    cx.focus(s.window, title);
    kivoui::event::KeyDown escape;
    escape.keystroke.key = "escape";
    cx.dispatch_event(s.window, escape);
  });
  EXPECT_FALSE(d.read().is_open());
  EXPECT_TRUE(std::holds_alternative<creation_state::NotCreated>(d.read().creation_state()));
}

TEST(ShareBlockDialog, AFailedRequestLeavesNoLinkAndSaysSo) {
  if (!ManagerSession::program(ShellType::Bash)) GTEST_SKIP() << "bash is not installed";
  ManagerSession s(ShellType::Bash, {700, 500});
  ASSERT_TRUE(s.run_until([&] { return s.bootstrapped() && s.read().shell_ready(); }));
  ASSERT_TRUE(s.run("echo hello"));
  StubServer server(500, "{}");
  Dialog d(s, server.url());
  const std::size_t index = block_of(s, "echo hello");
  d.update([&](ShareBlockModal& m, ViewContext& cx) { m.open(*s.manager, index, app_params(s), cx); });
  ShareBlockModalAction output(K::SelectDisplay);
  output.display_index = 2;
  d.act(output);
  d.create(ShareType::Permalink);
  ASSERT_TRUE(s.run_until([&] { return std::holds_alternative<creation_state::Error>(d.read().creation_state()); }));
  EXPECT_EQ(d.toasts(), std::vector<std::string>{"Something went wrong. Please try again."});
  // Output only: the shell's own prompt goes with the command it belongs to, so not at all.
  EXPECT_FALSE(d.read().show_prompt());
  EXPECT_NE(server.requests().at(0).find("\"displaySetting\":\"Output\""), std::string::npos);
  // Nothing to copy.
  d.act(ShareBlockModalAction(K::CopyLink));
  EXPECT_EQ(d.toasts().size(), 1u);
  EXPECT_EQ(s.t.app->read([&](const AppContext& cx) { return cx.read_view(d.modal).embed_snippet(cx); }), std::nullopt);
}

// A port on 127.0.0.1 that takes connections into its backlog and never answers, or one that
// refuses them.
class DeadServer {
 public:
  explicit DeadServer(bool listening) {
    port_ = ::kivo::test::bind_loopback(fd_);
    if (listening) {
      ::listen(fd_, 4);
    } else {
      ::close(std::exchange(fd_, -1));
    }
  }
  ~DeadServer() {
    if (fd_ >= 0) ::close(fd_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  std::uint16_t port_ = 0;
};

TEST(ShareBlockDialog, AServiceOutOfReachFailsInBoundedTimeWhileTheDialogStaysResponsive) {
  if (!ManagerSession::program(ShellType::Bash)) GTEST_SKIP() << "bash is not installed";
  ManagerSession s(ShellType::Bash, {700, 500});
  ASSERT_TRUE(s.run_until([&] { return s.bootstrapped() && s.read().shell_ready(); }));
  ASSERT_TRUE(s.run("echo copy me please"));
  const std::size_t index = block_of(s, "echo copy me please");
  for (const bool listening : {true, false}) {
    SCOPED_TRACE(listening ? "never answers" : "refuses");
    DeadServer server(listening);
    Dialog d(s, server.url());
    d.update([&](ShareBlockModal& m, ViewContext& cx) { m.open(*s.manager, index, app_params(s), cx); });
    d.create(ShareType::Permalink);
    EXPECT_TRUE(std::holds_alternative<creation_state::Creating>(d.read().creation_state()));
    // The request waits off the UI thread: the title field takes edits meanwhile.
    const auto title = d.read().title_editor();
    s.t.update([&](AppContext& cx) {
      cx.update_view(title, [](editor::view::EditorView& e, ViewContext& ecx) { e.set_buffer_text("t", ecx); });
    });
    EXPECT_EQ(s.t.app->read([&](const AppContext& cx) { return cx.read_view(title).buffer_text(cx); }), "t");
    // Well inside the 30 s of a stuck request; the longest allowed wait is 20 s.
    ASSERT_TRUE(s.run_until([&] { return std::holds_alternative<creation_state::Error>(d.read().creation_state()); },
                            std::chrono::seconds(26)));
    EXPECT_EQ(d.toasts(), std::vector<std::string>{"Something went wrong. Please try again."});
    d.act(ShareBlockModalAction(K::Close));
  }
}

}  // namespace
}  // namespace kivo::terminal::share_block_modal
