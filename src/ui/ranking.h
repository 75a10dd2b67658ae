// The ranking browser: games send scores by opening the user's web browser on a URL
// that carries the score as query parameters and a 16-bit check value computed from
// them, at most six times a minute.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace belno::ui {

struct TRankingHooks {
  std::function<double()> nowDays;                    // the time, in days
  std::function<void(const std::string&)> open;       // hands the URL to the browser
  std::function<void(const std::string&)> refuse;     // a message box (Shift-JIS)
  std::function<uint32_t()> projectHash, kernelHash;  // the two identification hashes
};

class TRanking {
 public:
  // The fixed key, as stored: "$" and eight hexadecimal digits.
  static constexpr const char* kKeyText = "$5E19C0D7";
  static constexpr int kOpensPerMinute = 6;

  // `hooks.nowDays` is read once here: the allowance starts full at this time.
  explicit TRanking(TRankingHooks hooks);

  // Sets the line of `name` to `value`; an empty value removes it.
  void SetParam(const std::string& name, const std::string& value);
  void ClearParams() { params_.clear(); }
  const std::vector<std::pair<std::string, std::string>>& Params() const { return params_; }

  // The key read as hexadecimal (0 when the text does not parse).
  static uint32_t Key();
  // The check value of the lines "name=value" with the mixing value m.
  static uint32_t CheckValue(const std::vector<std::string>& lines, uint32_t m);
  uint32_t CheckValue() const;
  // url + "?" + each "name=value&" + "ID=" + the check value.
  std::string BuildUrl(const std::string& url) const;

  // Builds the URL and opens it, unless it starts with neither "http://" nor
  // "https://" or the allowance is used up; each refusal shows its message and keeps
  // the parameters. A successful open empties them. True when the URL was opened.
  bool OpenBrowser(const std::string& url);

 private:
  std::vector<std::string> Lines() const;

  TRankingHooks hooks_;
  std::vector<std::pair<std::string, std::string>> params_;
  int32_t opensLeft_ = kOpensPerMinute;
  double lastOpen_ = 0;
};

// The program's ranking state (the kernel class Ranking's natives act on it); made on
// first use with the hooks installed by then.
TRanking& MainRanking();
TRankingHooks& RankingHooks();

}  // namespace belno::ui
