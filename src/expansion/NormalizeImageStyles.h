#pragma once

#include <string>
#include <string_view>

namespace pv {

// What keeps an image within the width of the page it is pasted into.
inline constexpr std::string_view kImageStyleDeclarations =
    "max-width: 100%; height: auto; display: block;";

// The HTML with every image tag given the image style declarations: added as
// a style attribute, or appended to a style value that does not set a
// maximum width yet. An image whose source is not on the web (http:, https:)
// or embedded image data (data:image/) is replaced by its alt text. Tags are
// read as an HTML parser reads them; bytes outside image tags are kept as
// they are.
std::string normalizeImageStyles(const std::string& html);

}  // namespace pv
