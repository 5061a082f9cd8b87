// Content types of page bundle files, chosen by the file name's extension.
#pragma once

#include <string>
#include <string_view>

namespace lumaro {

// "application/octet-stream" for unknown or missing extensions; text types carry utf-8.
std::string contentTypeForName(std::string_view name);

}  // namespace lumaro
