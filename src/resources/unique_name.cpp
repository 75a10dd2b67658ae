/*
 * Gives a name that no child of the list already has. A name that is free is returned as it is;
 * otherwise any trailing "_" and digits are dropped, and the new name takes one more than the
 * largest trailing number among children whose lowered names contain the lowered base. Numbers
 * stay decimal strings throughout, so they compare and increase at any length.
 */
#include "resources/unique_name.h"

#include <string_view>

#include "platform/sjis.h"
#include "resources/resource_list.h"

namespace belno {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The digits of a trailing "_" + digits, or empty when the name does not end so.
std::string_view TrailingNumber(std::string_view name) {
  size_t end = name.size(), start = end;
  while (start > 0 && IsDigit(name[start - 1])) --start;
  // start == 0 means the name is all digits, as in "42", so nothing is stripped; "page_" has no
  // digits and also yields empty.
  if (start == end || start == 0 || name[start - 1] != '_') return {};
  return name.substr(start);
}

// Numbers as digit strings, so that no name can overflow them.
std::string_view WithoutLeadingZeros(std::string_view digits) {
  size_t i = 0;
  while (i + 1 < digits.size() && digits[i] == '0') ++i;
  return digits.substr(i);
}

bool Greater(std::string_view a, std::string_view b) {
  a = WithoutLeadingZeros(a);
  b = WithoutLeadingZeros(b);
  // After the leading zeros are trimmed, the longer string is the larger number, and equal lengths
  // compare as text: "012" against "9" becomes "12" > "9".
  return a.size() != b.size() ? a.size() > b.size() : a > b;
}

std::string PlusOne(std::string_view digits) {
  std::string n(WithoutLeadingZeros(digits));
  for (size_t i = n.size(); i-- > 0;) {
    if (n[i] != '9') {
      ++n[i];
      return n;
    }
    n[i] = '0';
  }
  // When every digit is a nine, all of them wrap: "99" becomes "00" and then "100".
  return "1" + n;
}

}  // namespace

std::string MakeUniqueName(TResourceList* list, const std::string& name) {
  if (!list->FindChild(name)) return name;
  std::string stripped = name;
  if (std::string_view digits = TrailingNumber(name); !digits.empty())
    stripped.resize(name.size() - digits.size() - 1);
  const std::string needle = platform::SjisLower(stripped);
  // Starting from "0" means a base that no numbered child matches gets "_1".
  std::string largest = "0";
  for (const TResource* child : list->Children) {
    if (platform::SjisLower(child->Name).find(needle) == std::string::npos) continue;
    std::string_view n = TrailingNumber(child->Name);
    if (!n.empty() && Greater(n, largest)) largest = std::string(n);
  }
  return stripped + "_" + PlusOne(largest);
}

}  // namespace belno
