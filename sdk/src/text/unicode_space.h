#pragma once

#include <string_view>

namespace qel {

// Whether `code` has the Unicode White_Space property (not just ASCII blanks).
bool is_unicode_space(char32_t code);

// `text` without Unicode White_Space at either end; inner white space stays.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace qel
