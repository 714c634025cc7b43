#pragma once

// Addresses of files on servers as users type them: "ftp://user:password@host:port/folder/file", and those of proxies. Pure
// functions; texts come out in the character set they went in.

#include <optional>
#include <string>
#include <string_view>

#include "yinet/host/export.h"

namespace yinet {

struct TransferUrl {
  std::string scheme;  // in lower case
  std::string user, password;
  bool has_password = false;
  std::string host;      // with its port; an IPv6 address keeps its brackets
  std::string path;      // decoded, without the first slash
  std::string raw_path;  // the same as it was typed
};

// Percent escapes are decoded in user, password and path. Empty when there is no scheme or no host.
YINET_API std::optional<TransferUrl> parse_transfer_url(std::string_view text);

}  // namespace yinet
