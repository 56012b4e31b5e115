// Typing speed: a 2,000-character mixed Latin/CJK/emoji text typed into a
// real text field by the host's typing facility, against `xdotool type`
// (default delay) on the same text in the same run. And a 5,000-character
// Latin text in lines delivered as the insertion delivers such a text (one paste
// through a clipboard loan), from the paste keys until the field holds the
// last character, against `xdotool type --delay 0` on the same text. Every character
// of the host's runs is checked in the field. Needs an X11 display.
//   lumeno_typing_bench PATH_OF_lumeno-text-target
// Prints: typing: VALUE chars/s (baseline VALUE chars/s, ratio R.RRx, goal >= 5.0x)
//         multi-line insertion: VALUE s (baseline VALUE s, ratio R.RRx, goal <= 0.1x)
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/clipboard.h"
#include "platform/foreground.h"
#include "platform/keyboard.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCharacters = 2000;
constexpr int kMultiLineCharacters = 5000;
constexpr int kLineLength = 50;  // prompts come in lines, line feed included
constexpr double kGoal = 5.0;
constexpr double kMultiLineGoal = 0.1;

// Deterministic text in lines: mostly Latin, much CJK, an emoji now and then.
std::string mixed_text(int characters, bool latin_only = false) {
  const std::vector<std::string> latin = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "k", "l", "m",
                                          "n", "o", "p", "r", "s", "t", "u", "w", "y", "A", "T", "Q",
                                          ",", ".", "!", "?", "(", ")", "-", "\"", "1", "2", "7", " "};
  const std::vector<std::string> cjk = {"的", "一", "是", "不", "了", "人", "我", "在", "有", "他",
                                        "这", "中", "大", "来", "上", "国", "个", "到", "说", "们",
                                        "为", "子", "和", "你", "地", "出", "道", "也", "时", "年",
                                        "提", "示", "词", "模", "板", "插", "入", "文", "本", "。"};
  const std::vector<std::string> emoji = {"🙂", "🚀", "✨", "📋", "🎉"};
  std::mt19937 random(20240501);
  std::string text;
  for (int i = 0; i < characters; ++i) {
    if (i % kLineLength == kLineLength - 1) {
      text += "\n";
      continue;
    }
    const unsigned roll = latin_only ? 0 : random() % 100;
    const auto& pool = roll < 60 ? latin : roll < 97 ? cjk : emoji;
    text += pool[random() % pool.size()];
  }
  return text;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A fresh lumeno-text-target with the keyboard focus.
class Target {
 public:
  Target(const std::string& binary, const std::string& output) : output_(output) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv = {const_cast<char*>(binary.c_str()), const_cast<char*>("--output"),
                               const_cast<char*>(output.c_str()), nullptr};
    if (posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
      throw std::runtime_error("cannot start " + binary);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string printed;
    char buffer[256];
    ssize_t n;
    while (printed.find('\n') == std::string::npos && (n = read(out[0], buffer, sizeof buffer)) > 0) {
      printed.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    const auto at = printed.find("window 0x");
    if (at == std::string::npos) throw std::runtime_error("the text target did not show its window");
    const auto window = std::stoull(printed.substr(at + 7), nullptr, 16);
    lumeno::Status focused = lumeno::platform::make_foreground()->activate(window);
    if (!focused.ok()) throw std::runtime_error(focused.error());
  }
  ~Target() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }

  std::string text() const { return read_file(output_); }

  // Waits until the field holds `expected`; false if it stops changing first.
  bool wait_for(const std::string& expected) const {
    std::string last = text();
    auto changed = Clock::now();
    while (last != expected) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      std::string now = text();
      if (now != last) {
        last = now;
        changed = Clock::now();
      } else if (Clock::now() - changed > std::chrono::seconds(2)) {
        return false;
      }
    }
    return true;
  }

 private:
  std::string output_;
  pid_t pid_ = 0;
};

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::size_t characters_in(const std::string& utf8) {
  std::size_t count = 0;
  for (unsigned char byte : utf8) count += (byte & 0xC0) != 0x80;
  return count;
}

// Seconds until `xdotool type` has put `text` into a fresh field, with
// `delay` between keys.
double xdotool_seconds(const std::string& target_binary, const std::string& output, const std::string& text,
                       const char* delay = "12") {
  Target target(target_binary, output);
  const auto start = Clock::now();
  pid_t xdotool = 0;
  std::vector<char*> argv = {const_cast<char*>("xdotool"), const_cast<char*>("type"), const_cast<char*>("--delay"),
                             const_cast<char*>(delay), const_cast<char*>("--"), const_cast<char*>(text.c_str()),
                             nullptr};
  if (posix_spawnp(&xdotool, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) {
    throw std::runtime_error("cannot start xdotool");
  }
  waitpid(xdotool, nullptr, 0);
  if (!target.wait_for(text)) {
    std::fprintf(stderr, "typing: baseline left %zu characters in the field for %zu typed\n",
                 characters_in(target.text()), characters_in(text));
  }
  return seconds_since(start);
}

// Seconds from the paste keys until a fresh field holds `text`, delivered
// as the insertion delivers a text in lines.
double paste_seconds(const std::string& target_binary, const std::string& output, const std::string& text) {
  auto keyboard = lumeno::platform::make_keyboard();
  auto clipboard = lumeno::platform::make_clipboard();
  Target target(target_binary, output);
  auto session = keyboard->open();
  if (!session.ok()) throw std::runtime_error(session.error());
  auto loan = clipboard->lend(text);
  if (!loan.ok()) throw std::runtime_error(loan.error());
  loan.value()->forget_reads();
  const auto start = Clock::now();
  auto pasted = session.value()->paste();
  if (!pasted.ok()) throw std::runtime_error(pasted.error());
  if (!target.wait_for(text)) throw std::runtime_error("the field does not hold the pasted text");
  const double seconds = seconds_since(start);
  if (!loan.value()->wait_until_read(std::chrono::seconds(3))) throw std::runtime_error("the field did not read the clipboard");
  return seconds;
}

int run(const std::string& target_binary) {
  const std::string text = mixed_text(kCharacters);
  const std::string output = "/tmp/lumeno-typing-bench-" + std::to_string(getpid());
  auto keyboard = lumeno::platform::make_keyboard();

  double host_seconds = 0;
  {
    Target target(target_binary, output);
    const auto start = Clock::now();
    auto session = keyboard->open();
    if (!session.ok()) throw std::runtime_error(session.error());
    auto typed = session.value()->type(text);
    if (!typed.ok()) throw std::runtime_error(typed.error());
    session.value().reset();
    if (!target.wait_for(text)) {
      std::fprintf(stderr, "typing: the field holds %zu of %d characters, not the text typed\n",
                   characters_in(target.text()), kCharacters);
      return 1;
    }
    host_seconds = seconds_since(start);
  }

  const double baseline_seconds = xdotool_seconds(target_binary, output, text);
  std::remove(output.c_str());

  const double host = kCharacters / host_seconds, baseline = kCharacters / baseline_seconds;
  std::printf("typing: %.0f chars/s (baseline %.0f chars/s, ratio %.2fx, goal >= %.1fx)\n", host,
              baseline, host / baseline, kGoal);

  // Latin lines and no delay keep the baseline's run to seconds: xdotool
  // maps a key for each character outside the layout.
  const std::string lines = mixed_text(kMultiLineCharacters, true);
  const double pasted = paste_seconds(target_binary, output, lines);
  const double typed = xdotool_seconds(target_binary, output, lines, "0");
  std::remove(output.c_str());
  std::printf("multi-line insertion: %.2f s (baseline %.2f s, ratio %.2fx, goal <= %.1fx)\n", pasted, typed,
              pasted / typed, kMultiLineGoal);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lumeno_typing_bench PATH_OF_lumeno-text-target\n");
    return 2;
  }
  try {
    return run(argv[1]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "typing benchmark failed: %s\n", error.what());
    return 1;
  }
}
