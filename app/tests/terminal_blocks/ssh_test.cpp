#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "terminal/ssh/file_upload.h"
#include "terminal/ssh/util.h"

namespace {

using namespace kivo::terminal::ssh;
using util::SshCommandKind;
using util::SshLoginCheck;

TEST(SshUtil, ScriptToOneLine) {
  struct Case {
    std::string_view script;
    std::string_view line;
  };
  const Case cases[] = {
      {"if true; then\n  echo a\nfi\n", "if true; then echo a;fi;\n"},
      {"for x in\n a b\ndo\n echo $x\ndone", "for x in a b;do echo $x;done\n"},
      {"# only\n\n   # comments\n", "\n"},
      {"echo a", "echo a\n"},
      {"\techo a # trailing comment\n\t# tab comment\n", "\techo a # trailing comment;# tab comment;\n"},
      // Lines that merely end in the letters of do or in are commands of their own.
      {"cd /usr/local/bin\nls", "cd /usr/local/bin;ls\n"},
      {"echo login\necho undo\necho done", "echo login;echo undo;echo done\n"},
      {"f() {\necho hi\n}", "f() { echo hi;}\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(util::script_to_one_line(c.script), c.line) << c.script;
}

TEST(SshUtil, LoginEnd) {
  struct Case {
    std::string_view output;
    SshLoginCheck check;
  };
  const Case cases[] = {
      {"Last login: Mon Jan 1 10:00:00 2024 from 10.0.0.1\nPassword: ", SshLoginCheck::LastLoginSeen},
      {"  Last login: Mon\n", SshLoginCheck::Inconclusive},
      {"user@host's password: ", SshLoginCheck::AwaitingUserInput},
      {"PASSWORD:", SshLoginCheck::Inconclusive},
      {"Are you sure you want to continue connecting (yes/no/[fingerprint])? ", SshLoginCheck::AwaitingUserInput},
      {"Enter passphrase for key ~/.ssh/id_ed25519: ", SshLoginCheck::AwaitingUserInput},
      {"Allow access? ", SshLoginCheck::AwaitingUserInput},
      {"Enter", SshLoginCheck::Inconclusive},
      {"user@host:~$ ", SshLoginCheck::PromptSeen},
      {"user@host:~$", SshLoginCheck::Inconclusive},
      {"user@host:~$  ", SshLoginCheck::Inconclusive},
      {"PS C:\\> ", SshLoginCheck::PromptSeen},
      {"motd\nhost ❯ ", SshLoginCheck::PromptSeen},
      {"user@host:~$ \r\n", SshLoginCheck::PromptSeen},
      {"", SshLoginCheck::AwaitingUserInput},
  };
  for (const Case& c : cases) EXPECT_EQ(util::detect_end_of_ssh_login(c.output), c.check) << c.output;
}

TEST(SshUtil, CommandKinds) {
  struct Case {
    std::string_view command;
    std::optional<SshCommandKind> kind;
  };
  const Case cases[] = {
      {"command ssh -p 2222 host", SshCommandKind::Ssh},
      {"command  ssh host", std::nullopt},
      {"ssh", std::nullopt},
      {" ssh host", std::nullopt},
      {"gcloud compute ssh vm-1", SshCommandKind::Gcloud},
      {"gcloud compute ssh", std::nullopt},
      {"eb ssh env", SshCommandKind::ElasticBeanstalk},
      {"doctl compute ssh droplet", SshCommandKind::DigitalOcean},
  };
  for (const Case& c : cases) EXPECT_EQ(util::classify_ssh_command(c.command), c.kind) << c.command;
}

// The command runs in a real bash with a stand-in sftp that records its arguments and batch.
TEST(SshFileUpload, FileNamesStayNamesForTheShellAndForSftp) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kivo-upload-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  {
    std::ofstream fake(dir / "sftp");
    fake << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$UPLOAD_LOG\"\ncat >> \"$UPLOAD_LOG\"\n";
  }
  std::filesystem::permissions(dir / "sftp", std::filesystem::perms::owner_all);
  const std::vector<std::string> paths = {"/tmp/$(touch " + (dir / "pwned").string() + ")", "/tmp/it's \"x\\y\".txt",
                                          "/tmp/`id`"};
  const std::string command = file_upload_command("me@host", "2222", paths);
  const std::string script = "PATH='" + dir.string() + "':$PATH UPLOAD_LOG='" + (dir / "log").string() + "' " + command;
  const std::string run = "bash -c " + std::string("'") + [&] {
    std::string quoted;
    for (char c : script) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted;
  }() + "'";
  ASSERT_EQ(std::system(run.c_str()), 0) << run;
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
  std::ifstream log(dir / "log");
  const std::string recorded((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_EQ(recorded, "-P\n2222\nme@host\nput \"/tmp/$(touch " + (dir / "pwned").string() +
                          ")\"\nput \"/tmp/it's \\\"x\\\\y\\\".txt\"\nput \"/tmp/`id`\"\n");
  std::filesystem::remove_all(dir);
}

}  // namespace
