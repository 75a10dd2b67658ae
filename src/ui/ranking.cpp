/*
 * Keeps the ranking parameters as an ordered list of name and value pairs and turns them into
 * query lines, a check value and a URL. OpenBrowser hands that URL to the hooks under a limit of
 * six opens that refills with time. CheckValue mixes the fixed key with the two hashes from the
 * hooks and folds each line into a 16-bit value; the URL's ID is that value in decimal.
 * MainRanking forwards every hook to RankingHooks on each call, so the defaults installed there
 * can be replaced later.
 */
#include "ui/ranking.h"

#include <cstdlib>

#include "platform/clock.h"
#include "platform/message_text.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "resources/page_loader.h"
#include "resources/project_manager.h"
#include "ui/screen_window.h"

namespace belno::ui {

TRanking::TRanking(TRankingHooks hooks) : hooks_(std::move(hooks)) {
  lastOpen_ = hooks_.nowDays ? hooks_.nowDays() : 0;
}

// The first setting of a name fixes its place, which is its place in the query; a name is held at
// most once.
void TRanking::SetParam(const std::string& name, const std::string& value) {
  for (auto it = params_.begin(); it != params_.end(); ++it) {
    if (it->first != name) continue;
    if (value.empty()) {
      params_.erase(it);
    } else {
      it->second = value;
    }
    return;
  }
  if (!value.empty()) params_.emplace_back(name, value);
}

uint32_t TRanking::Key() {
  const char* text = kKeyText;
  if (text[0] != '$') return 0;
  char* end = nullptr;
  const unsigned long v = std::strtoul(text + 1, &end, 16);
  // The whole text after "$" must parse and must not be empty; otherwise the key is 0.
  return *end == '\0' && end != text + 1 ? static_cast<uint32_t>(v) : 0;
}

uint32_t TRanking::CheckValue(const std::vector<std::string>& lines, uint32_t m) {
  const uint32_t hi = m >> 16, lo = m & 0xFFFF;
  uint32_t r = 0;
  for (const std::string& s : lines) {
    uint32_t d = 0;
    // Positions count from 1: even ones are weighed with the high half of m, odd ones with the low
    // half. For the line "a" with m = 0x00020003, d = 97 * 1 * 3 = 291, then 291 * 5 = 1455. Lines
    // are XORed together, so their order does not change the result.
    for (size_t i = 1; i <= s.size(); ++i) {
      const uint32_t byte = static_cast<unsigned char>(s[i - 1]);
      const uint32_t factor = (i % 2 == 0) ? hi : lo;
      // Everything is taken mod 65536, so the products may wrap in 32 bits freely.
      d = (d + byte * static_cast<uint32_t>(i) * factor) & 0xFFFF;
      d = (d * 5) & 0xFFFF;
    }
    r ^= d;
  }
  return r;
}

std::vector<std::string> TRanking::Lines() const {
  std::vector<std::string> lines;
  for (const auto& [name, value] : params_) lines.push_back(name + "=" + value);
  return lines;
}

uint32_t TRanking::CheckValue() const {
  uint32_t m = Key();
  if (hooks_.projectHash) m ^= hooks_.projectHash();
  if (hooks_.kernelHash) m ^= hooks_.kernelHash();
  return CheckValue(Lines(), m);
}

std::string TRanking::BuildUrl(const std::string& url) const {
  std::string text = url + "?";
  for (const std::string& line : Lines()) text += line + "&";
  return text + "ID=" + std::to_string(CheckValue());
}

bool TRanking::OpenBrowser(const std::string& url) {
  const std::string text = BuildUrl(url);
  auto refuse = [this](const std::string& message) {
    if (hooks_.refuse) hooks_.refuse(message);
    return false;
  };
  // A secure address is as good as a plain one.
  if (text.rfind("http://", 0) != 0 && text.rfind("https://", 0) != 0)
    return refuse(SJ("URLはhttp://で始めてください"));
  const double now = hooks_.nowDays ? hooks_.nowDays() : 0;
  // The allowance is full again once at least as many ten-second spans have passed
  // since the last open as it lacks.
  if (kOpensPerMinute - opensLeft_ < (now - lastOpen_) * 1440 * kOpensPerMinute)
    opensLeft_ = kOpensPerMinute;
  if (opensLeft_ <= 0) return refuse(SJ("ブラウザは1分間に6回しか開けません"));
  --opensLeft_;
  lastOpen_ = now;
  if (hooks_.open) hooks_.open(text);
  params_.clear();
  return true;
}

TRankingHooks& RankingHooks() {
  // The default clock turns the platform's milliseconds into days of 86,400,000 ms; the hashes are
  // cut to 32 bits.
  static TRankingHooks hooks{
      [] { return platform::NowMs() / 86400000.0; },
      [](const std::string& url) {
        // Without a display the browser is not started: the address is printed instead.
        if (platform::MessageBoxesHeadless()) {
          platform::PrintMessage("browser: " + url);
        } else {
          OpenWithDesktop(url);
        }
      },
      [](const std::string& message) { platform::ShowMessageBox(message); },
      [] { return static_cast<uint32_t>(PrjManager().ProjectHash); },
      [] { return static_cast<uint32_t>(KernelHash); }};
  return hooks;
}

TRanking& MainRanking() {
  // The hooks are read at each use, so that the host may install them after this.
  static TRanking ranking(TRankingHooks{
      [] { return RankingHooks().nowDays ? RankingHooks().nowDays() : 0.0; },
      [](const std::string& url) {
        if (RankingHooks().open) RankingHooks().open(url);
      },
      [](const std::string& message) {
        if (RankingHooks().refuse) RankingHooks().refuse(message);
      },
      [] { return RankingHooks().projectHash ? RankingHooks().projectHash() : 0u; },
      [] { return RankingHooks().kernelHash ? RankingHooks().kernelHash() : 0u; }});
  return ranking;
}

}  // namespace belno::ui
