// The escapes of attribute values in resource markup.
#pragma once

#include <string>
#include <string_view>

namespace belno {

// "%" -> "%25", "\"" -> "%22", "<" -> "%3c", ">" -> "%3e".
std::string EscapeMarkup(std::string_view text);
// "%3c" -> "<", "%3e" -> ">", "%22" -> "\"", "%25" -> "%", in this order; only these four
// lower-case sequences are recognised.
std::string UnescapeMarkup(std::string_view text);

// An attribute value as resource lines write it: EscapeMarkup, and byte 0 (which the
// character scanner decodes from "%00" and would take for the end of the text) as "%00",
// so that the reader gives back exactly this text.
std::string MarkupValue(std::string_view text);

}  // namespace belno
