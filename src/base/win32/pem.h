#pragma once

// PEM certificates read into the DER bytes that the Windows certificate calls take.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::base::win32 {

// The certificates of PEM text, each as its DER bytes; none when a block is damaged or is not a
// certificate the system can read.
[[nodiscard]] std::optional<std::vector<std::string>> pem_certificates(std::string_view pem);

}  // namespace zarvo::base::win32
