// WriteElement.

#include "base/markup_text.h"
#include "resources/sgml.h"

namespace belno {

namespace {

// Writes the tag at `indent` and its attributes as name="value" through MarkupValue. A tag with no
// children closes with "/>"; otherwise ">" and CRLF follow, each child is written one space
// deeper, and the closing tag comes last. Example: tag p with the line a=1 and no children gives
// <p a="1"/>.
void Write(const TSGML& element, const std::string& indent, std::string& out) {
  out.append(indent).append("<").append(element.TagName());
  for (const std::string& line : element.Attrs()) {
    // Only lines with a name and a value are written; "a=" stands for an unset attribute.
    size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == line.size()) continue;
    std::string_view name(line.data(), eq);
    std::string_view value(line.data() + eq + 1, line.size() - eq - 1);
    out.append(" ").append(name).append("=\"").append(MarkupValue(value)).append("\"");
  }
  const TSGML::ChildList* children = element.Children();
  // A null child list and an empty one both give the self-closing form.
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

}  // namespace belno
