// Dotted resource paths and names.
#pragma once

#include <string>
#include <string_view>

namespace belno {

class TResource;

// The text before the last "." (empty when there is none).
std::string ParentPath(std::string_view path);
// The text after the last "." (the whole path when there is none).
std::string LastComponent(std::string_view path);
// The names from below the top of the resource's tree down to it, joined with "."; a
// resource without a parent gives its own name.
std::string FullPath(const TResource* resource);

}  // namespace belno
