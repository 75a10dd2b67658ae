// WriteElement and the markup escapes.

#include "resources/sgml.h"

namespace belno {

namespace {

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  for (size_t hit; (hit = text.find(from, start)) != std::string_view::npos;
       start = hit + from.size()) {
    out.append(text.substr(start, hit - start)).append(to);
  }
  out.append(text.substr(start));
  return out;
}

// A value as written: escaped so that the readers give it back, and with byte 0 (which the
// character scanner decodes from "%00" and would take for the end of the text) as "%00".
std::string EscapeValue(std::string_view value) {
  std::string escaped = EscapeMarkup(value);
  if (escaped.find('\0') == std::string::npos) return escaped;
  return ReplaceAll(escaped, std::string_view("\0", 1), "%00");
}

void Write(const TSGML& element, const std::string& indent, std::string& out) {
  out.append(indent).append("<").append(element.TagName());
  for (const std::string& line : element.Attrs()) {
    // Only lines with a name and a value are written; "a=" stands for an unset attribute.
    size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == line.size()) continue;
    std::string_view name(line.data(), eq);
    std::string_view value(line.data() + eq + 1, line.size() - eq - 1);
    out.append(" ").append(name).append("=\"").append(EscapeValue(value)).append("\"");
  }
  const TSGML::ChildList* children = element.Children();
  if (!children || children->empty()) {
    out.append("/>");
    return;
  }
  out.append(">\r\n");
  const std::string inner = indent + " ";
  for (const auto& child : *children) Write(*child, inner, out);
  out.append(indent).append("</").append(element.TagName()).append(">");
}

}  // namespace

std::string WriteElement(const TSGML& element, std::string_view indent) {
  std::string out;
  Write(element, std::string(indent), out);
  return out;
}

std::string EscapeMarkup(std::string_view text) {
  std::string s = ReplaceAll(text, "%", "%25");
  s = ReplaceAll(s, "\"", "%22");
  s = ReplaceAll(s, "<", "%3c");
  return ReplaceAll(s, ">", "%3e");
}

std::string UnescapeMarkup(std::string_view text) {
  std::string s = ReplaceAll(text, "%3c", "<");
  s = ReplaceAll(s, "%3e", ">");
  s = ReplaceAll(s, "%22", "\"");
  return ReplaceAll(s, "%25", "%");
}

}  // namespace belno
