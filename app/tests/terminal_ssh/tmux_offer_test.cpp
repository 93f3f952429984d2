// What the terminal offers when a remote host reports no usable tmux: which scripts the
// install-tmux block gets, or that the session is kivoified without tmux, or nothing at all.
#include <gtest/gtest.h>

#include "terminal/ssh/install_tmux.h"

namespace kivo::terminal::install_tmux {
namespace {

namespace unavailable = model::ansi::unavailable;
using model::ansi::SystemDetails;

// Used both for the expected scripts and for the decision under test, so the two can compare
// equal.
const PortableTmuxSource kSource{"https://tmux.example/releases", std::string(64, 'a'), std::string(64, 'b')};

TEST(TmuxOffer, RootAccessTexts) {
  EXPECT_EQ(root_access_from_str("is_root"), RootAccess::IsRoot);
  EXPECT_EQ(root_access_from_str("can_run_sudo"), RootAccess::CanRunSudo);
  EXPECT_EQ(root_access_from_str("no_root_access"), RootAccess::NoRootAccess);
  // Matching is exact: an empty text, a part of a name, a leading space, other case or a trailing
  // newline is an error, not a near match.
  for (std::string_view text : {"", "root", " is_root", "IS_ROOT", "can_run_sudo\n"}) {
    const auto parsed = root_access_from_str(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error(), "Invalid RootAccess");
  }
}

TEST(TmuxOffer, ScriptsFollowTheReasonAndTheHost) {
  const SystemDetails linux_bash{"Linux", "apt", "bash", true};
  const SystemDetails mac_zsh{"Darwin", "homebrew", "zsh", true};
  // Expected scripts come from the same builders, so this test checks which script is chosen and
  // not its text. value() throws if a builder has none for the host.
  const auto home = [](const SystemDetails& d) { return script_for_shell(d, kSource).value(); };
  const auto apt = [&](bool sudo) { return script_for_package_manager(linux_bash, sudo).value(); };
  // Were the two equal, the "sudo" and "root" cases could not tell a wrong choice from a right
  // one.
  ASSERT_NE(apt(true), apt(false));

  struct Case {
    const char* name;
    model::ansi::KivoificationUnavailableReason reason;
    TmuxOfferDecision expected;
  };
  // A TmuxOffer holds the home script, the optional package-manager script and the outdated flag.
  // An unreadable root access counts like none: the home script is still offered. An unwritable or
  // unknown home outweighs sudo rights: bash and fish go on without tmux, while tcsh gets nothing.
  // With a writable home, a missing script for the shell or system also means no offer.
  const Case cases[] = {
      {"sudo", unavailable::TmuxNotInstalled{linux_bash, "can_run_sudo"}, TmuxOffer{home(linux_bash), apt(true), false}},
      {"root", unavailable::TmuxNotInstalled{linux_bash, "is_root"}, TmuxOffer{home(linux_bash), apt(false), false}},
      {"no root", unavailable::TmuxNotInstalled{linux_bash, "no_root_access"}, TmuxOffer{home(linux_bash), {}, false}},
      {"unreadable root access", unavailable::TmuxNotInstalled{linux_bash, "sudo"}, TmuxOffer{home(linux_bash), {}, false}},
      // macOS installs through Homebrew only: no package-manager option.
      {"mac", unavailable::TmuxNotInstalled{mac_zsh, "can_run_sudo"}, TmuxOffer{home(mac_zsh), {}, false}},
      {"outdated", unavailable::UnsupportedTmuxVersion{linux_bash}, TmuxOffer{home(linux_bash), {}, true}},
      // A home directory that takes no tmux, or one the script could not tell about.
      {"read-only home", unavailable::TmuxNotInstalled{{"Linux", "apt", "bash", false}, "can_run_sudo"},
       KivoifyWithoutTmux{ShellType::Bash}},
      {"home unknown", unavailable::UnsupportedTmuxVersion{{"Linux", "apt", "fish", std::nullopt}},
       KivoifyWithoutTmux{ShellType::Fish}},
      {"read-only home, other shell", unavailable::TmuxNotInstalled{{"Linux", "apt", "tcsh", false}, "is_root"},
       NoTmuxOffer{}},
      {"no script for the shell", unavailable::TmuxNotInstalled{{"Linux", "apt", "pwsh", true}, "is_root"}, NoTmuxOffer{}},
      {"no script for the system", unavailable::UnsupportedTmuxVersion{{"FreeBSD", "pkg", "bash", true}}, NoTmuxOffer{}},
      {"other reason", unavailable::Timeout{false, false, linux_bash}, NoTmuxOffer{}},
  };
  // The case name is printed on failure, as the loop would otherwise hide which row went wrong.
  for (const Case& c : cases) EXPECT_EQ(tmux_offer_for(c.reason, kSource), c.expected) << c.name;
}

}  // namespace
}  // namespace kivo::terminal::install_tmux
