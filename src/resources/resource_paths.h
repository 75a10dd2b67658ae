// Dotted resource paths and names.
#pragma once

#include <string>
#include <string_view>

namespace belno {

class TResource;
class TResourceList;

// The text before the last "." (empty when there is none).
std::string ParentPath(std::string_view path);
// The text after the last "." (the whole path when there is none).
std::string LastComponent(std::string_view path);
// The names from below the top of the resource's tree down to it, joined with "."; a
// resource without a parent gives its own name.
std::string FullPath(const TResource* resource);

// `name` when no child of `list` has it (ignoring case); otherwise the name without a
// trailing "_" + digits, "_", and one more than the largest such number ending the names
// of the children that contain it: page in {page, page_3} gives page_4.
std::string MakeUniqueName(TResourceList* list, const std::string& name);

}  // namespace belno
