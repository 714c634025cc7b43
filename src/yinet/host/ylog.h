#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "yinet/host/export.h"
#include "yinet/host/ystring.h"

namespace yinet {

enum class LogKind { event, error, debug_start, debug, debug_end };

// What a log sink receives. Texts are Windows-1252; `text` is the message, already filled, `extra` what the cause says
// (the TLS library's error text, a certificate's description) or a message's context.
struct LogRecord {
  LogKind kind = LogKind::event;
  int level = 0;  // 2, 5, 6 or 8; 0 for traces
  int number = 0;
  int channel = 0;  // traces only
  std::string text;
  std::string extra;
  std::chrono::system_clock::time_point time;
};

using LogSink = std::function<void(const LogRecord&)>;
// Replaces the sink; null restores the default, one line per record on standard error. A sink may be called from several
// threads at once; exceptions it throws are swallowed, and what it causes to be logged itself is dropped.
YINET_API void set_log_sink(LogSink sink);
// The built-in forms, for sinks of one's own: a line without its line end, UTF-8, control characters escaped, passwords in
// URLs and the secrets of this thread's SecretScopes masked, texts cut at the setting "Protokoll"/"TextLimit".
YINET_API std::string log_line(const LogRecord& record);
YINET_API std::string log_json_line(const LogRecord& record);
// Switches the default sink to JSON lines and back.
YINET_API void set_log_json(bool on);

YINET_API void set_debug_traces(bool on);
YINET_API extern std::atomic<bool> g_debug_traces;  // read through debug_traces()
// Ask before building the parameters of a trace: off by default, and then this is all it costs.
inline bool debug_traces() { return g_debug_traces.load(std::memory_order_relaxed); }

// Internal: hands a record to the sink.
void write_log(const LogRecord& record) noexcept;

// While an object of this class lives, the default sinks write "***" for this text wherever it occurs in records that
// this thread writes; a text of fewer than four bytes only where it is a word of its own. Empty secrets are ignored. Nests; ends on the thread that made it.
class YINET_API SecretScope {
 public:
  explicit SecretScope(std::string_view secret);
  SecretScope(const SecretScope&) = delete;
  SecretScope& operator=(const SecretScope&) = delete;
  ~SecretScope();

  // Text with this thread's secrets masked.
  static std::string masked(std::string_view text);

 private:
  std::string secret_;
  SecretScope* outer_;  // the thread's list of scopes needs no memory of its own, so nothing remains when it ends
};

// Passwords in URLs masked: "scheme://user:***@host".
YINET_API std::string mask_url_passwords(std::string_view text);

}  // namespace yinet

// The host's log. Safe from several threads.
class YINET_API YLog_class {
 public:
  // Entry for message `number` with up to nine parameters.
  void Event(int level, int number, std::string_view p1 = {}, std::string_view p2 = {}, std::string_view p3 = {},
             std::string_view p4 = {}, std::string_view p5 = {}, std::string_view p6 = {}, std::string_view p7 = {},
             std::string_view p8 = {}, std::string_view p9 = {}) noexcept;
  // Entry with a text already obtained from YTextManager.GetYText.
  void EventEx(int level, int number, std::string_view text, std::string_view extra) noexcept;

  // Traces: a start and an end that belong together, and single events. Nothing happens while traces are off.
  void DebugStart(int channel, int number, std::string_view p1 = {}, std::string_view p2 = {},
                  std::string_view p3 = {}) noexcept;
  void DebugEvent(int channel, int number, std::string_view p1 = {}, std::string_view p2 = {}, std::string_view p3 = {},
                  std::string_view p4 = {}, std::string_view p5 = {}) noexcept;
  void DebugEnd(int channel, int number, std::string_view p1 = {}, std::string_view p2 = {}) noexcept;
};
YINET_API extern YLog_class YLog;
