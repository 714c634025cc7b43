#pragma once

// FTP addresses as users type them: "ftp://user:password@host:port/folder/file". Pure functions; texts are UTF-8.

#include <optional>
#include <string>
#include <string_view>

namespace yinet::cli {

struct FtpUrl {
  std::string scheme;  // in lower case
  std::string user, password;
  bool has_password = false;
  std::string host;  // with its port, as ftps takes it; an IPv6 address keeps its brackets
  std::string path;  // without the first slash: relative to the login's folder, "%2F" at its start makes it absolute
};

// Percent escapes are decoded in user, password and path. Empty when there is no scheme or no host.
std::optional<FtpUrl> parse_ftp_url(std::string_view text);

}  // namespace yinet::cli
