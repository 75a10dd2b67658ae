// Names for new children of a list that none of its children has yet.
#pragma once

#include <string>

namespace belno {

class TResourceList;

// `name` when no child of `list` has it (ignoring case); otherwise the name without a
// trailing "_" + digits, "_", and one more than the largest such number ending the names
// of the children that contain it: page in {page, page_3} gives page_4.
std::string MakeUniqueName(TResourceList* list, const std::string& name);

}  // namespace belno
