// ReadElement: the reader of the markup values that scripts handle.
//
// The reader is defined by five patterns, matched bytewise (\w is A-Z, a-z, 0-9 and "_"):
//   /<[^>]*>/                 the next tag
//   /\/>$/                    a self-closing tag
//   /<([\w\d]*)/              the tag name
//   /([\w\d]*)="([^"]*)"/     one attribute, matched repeatedly on the rest of the tag text
//   /^<\/[^>]*>/              a closing tag
// Each is carried out below as a direct byte scan that gives the same match the pattern would,
// so reading stays linear in the text and needs no pattern object.

#include <unordered_map>
#include <utility>
#include <vector>

#include "base/console.h"
#include "platform/msgbox.h"
#include "resources/sgml.h"
#include "resources/sgml_builder.h"

namespace belno {

namespace {

// Raised on entry to ReadElement and lowered on exit; tells the outermost read.
int readDepth = 0;

bool IsWordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

struct TagSpan {
  size_t begin;  // the "<"
  size_t end;    // just past the ">"
};

// /<[^>]*>/ from `from`: the first "<" followed somewhere by a ">". When the first "<" has no
// ">" after it, no later "<" has one either.
bool FindTag(std::string_view text, size_t from, TagSpan& tag) {
  size_t lt = text.find('<', from);
  if (lt == std::string_view::npos) return false;
  size_t gt = text.find('>', lt + 1);
  if (gt == std::string_view::npos) return false;
  tag = {lt, gt + 1};
  return true;
}

// /([\w\d]*)="([^"]*)"/ repeatedly over the tag text. The leftmost match is at the first "=\""
// (a name run cannot reach across an earlier "="), its name is the word run just before it
// within the rest of the text, and its value runs to the next double quote. When that first
// "=\"" has no closing quote, no later one can have a quote after it either.
//
// Each match is set with SetAttr, which replaces an earlier line of the same name. Starting from
// no attributes that leaves, for each name, its last value, in the order of the last
// occurrences; building that list directly keeps a tag with many attributes linear.
void ReadAttributes(std::string_view tag, TSGML& element) {
  std::vector<std::pair<std::string_view, std::string_view>> matches;
  size_t rest = 0;
  for (;;) {
    size_t eq = tag.find("=\"", rest);
    if (eq == std::string_view::npos) break;
    size_t close = tag.find('"', eq + 2);
    if (close == std::string_view::npos) break;
    size_t nameBegin = eq;
    while (nameBegin > rest && IsWordChar(tag[nameBegin - 1])) --nameBegin;
    matches.emplace_back(tag.substr(nameBegin, eq - nameBegin), tag.substr(eq + 2, close - eq - 2));
    rest = close + 1;
  }
  std::unordered_map<std::string_view, size_t> last;
  for (size_t i = 0; i < matches.size(); ++i) last[matches[i].first] = i;
  for (size_t i = 0; i < matches.size(); ++i) {
    if (last[matches[i].first] != i) continue;
    std::string line(matches[i].first);
    line += '=';
    line += UnescapeMarkup(UnescapeMarkup(matches[i].second));
    TSGMLBuilder::AppendAttrLine(element, std::move(line));
  }
}

class PatternReader {
 public:
  PatternReader(std::string_view text, size_t pos) : text_(text), pos_(pos) {}

  size_t Position() const { return pos_; }

  std::unique_ptr<TSGML> Read(int level) {
    TagSpan span;
    if (!FindTag(text_, pos_, span)) throw EMarkupError("Tag Error");
    if (level > kMaxMarkupDepth) throw MarkupTooDeepError();
    std::string_view tag = text_.substr(span.begin, span.end - span.begin);
    pos_ = span.end;

    // /\/>$/: the tag text always ends in ">", so "$" can only match at its very end.
    bool selfClosing = tag.size() >= 3 && tag[tag.size() - 2] == '/';
    // /<([\w\d]*)/: the tag text starts with its only "<".
    size_t nameEnd = 1;
    while (nameEnd < tag.size() && IsWordChar(tag[nameEnd])) ++nameEnd;
    auto element = std::make_unique<TSGML>(std::string(tag.substr(1, nameEnd - 1)));
    ReadAttributes(tag, *element);

    if (selfClosing || IsBodilessTag(element->TagName())) return element;

    TSGMLBuilder::CreateChildList(*element);
    for (;;) {
      if (!FindTag(text_, pos_, span)) {
        // An unclosed body. Every enclosing body is then unclosed too; the user hears of it
        // once, with the text that was left.
        if (!reportedUnclosed_) {
          reportedUnclosed_ = true;
          std::string message = "invalid Tag : ";
          message.append(text_.substr(pos_));
          platform::ShowMessageBox(message);
        }
        pos_ = text_.size();
        break;
      }
      TSGMLBuilder::AppendText(*element, UnescapeMarkup(text_.substr(pos_, span.begin - pos_)));
      if (text_[span.begin + 1] == '/') {  // /^<\/[^>]*>/; the name is not checked
        pos_ = span.end;
        break;
      }
      TSGMLBuilder::AppendChild(*element, Read(level + 1));
    }
    return element;
  }

 private:
  std::string_view text_;
  size_t pos_;
  bool reportedUnclosed_ = false;
};

}  // namespace

std::unique_ptr<TSGML> ReadElement(std::string_view text, size_t& pos) {
  if (pos > text.size()) pos = text.size();
  struct DepthGuard {
    DepthGuard() { ++readDepth; }
    ~DepthGuard() { --readDepth; }
  };
  bool timed = readDepth == 0 && text.size() - pos > 100;
  DepthGuard guard;

  if (timed) ConsolePrint("sgml.create");
  PatternReader reader(text, pos);
  std::unique_ptr<TSGML> element = reader.Read(1);
  pos = reader.Position();
  if (timed) ConsolePrint("/sgml.create");
  return element;
}

}  // namespace belno
