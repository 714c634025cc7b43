#include "yinet/host/ylog.h"

#include <gmock/gmock.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "support/log_capture.h"
#include "yinet/host/message_numbers.h"
#include "yinet/host/messages.h"
#include "yinet/host/settings.h"
#include "yinet/host/yerror.h"
#include "yinet/host/yscript.h"

namespace yinet {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

class LogTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "CET-1", 1);
    tzset();
  }
  void TearDown() override {
    set_log_sink(nullptr);
    set_log_json(false);
    set_debug_traces(false);
    set_error_handler(nullptr);
    set_setting("Protokoll", "TextLimit", std::nullopt);
  }
  static LogRecord record(std::string text, std::string extra = "") {
    LogRecord record;
    record.level = 6;
    record.number = 21901;
    record.text = std::move(text);
    record.extra = std::move(extra);
    record.time = std::chrono::system_clock::from_time_t(1795251600) + std::chrono::milliseconds(7);
    return record;
  }
  static std::string body(std::string text) { return log_line(record(std::move(text))).substr(30); }
  static std::string json_body(std::string text) {
    return nlohmann::json::parse(log_json_line(record(std::move(text)))).at("text");
  }
};

TEST_F(LogTest, LineHasTimeLevelNumberTextAndExtra) {
  EXPECT_EQ(log_line(record("text.", "extra")), "2026-11-21 10:00:00 [6] 21901 text: extra");
  EXPECT_EQ(log_line(record("text.")), "2026-11-21 10:00:00 [6] 21901 text.");
  LogRecord trace = record("text");
  trace.kind = LogKind::debug_start;
  trace.channel = 2190;
  EXPECT_EQ(log_line(trace), "2026-11-21 10:00:00 [trace 2190 start] 21901 text");
}

TEST_F(LogTest, JsonLineHasTheSameAsFields) {
  LogRecord entry = record("t", "e");
  EXPECT_EQ(
      log_json_line(entry),
      R"({"time":"2026-11-21T10:00:00.007+01:00","kind":"event","level":6,"number":21901,"text":"t","extra":"e"})");
  entry.kind = LogKind::debug_end;
  EXPECT_THAT(log_json_line(entry), HasSubstr(R"("kind":"debug_end","channel":0,"number":21901,)"));
}

TEST_F(LogTest, TextFromOutsideCannotFakeLinesOrSteerATerminal) {
  const struct {
    std::string text, line, json;
  } kCases[] = {
      {"a\r\nb\tc", "a\\r\\nb\\tc", "a\r\nb\tc"},
      {std::string("\x1b[31m\0\x7f", 7), "\\x1b[31m\\x00\\x7f", std::string("\x1b[31m\0\x7f", 7)},
      {"\xFC \x80", "\xC3\xBC \xE2\x82\xAC", "\xC3\xBC \xE2\x82\xAC"},
      {"\xE6\x97\xA5\xE3\x81\x82\n", "\xE6\x97\xA5\xE3\x81\x82\\n",
       "\xE6\x97\xA5\xE3\x81\x82\n"},  // UTF-8 names as they are
      {"\xC2\x9B", "\\xc2\\x9b", "\xC2\x9B"},                  // CSI in one character
      {"\xE2\x80\xAE", "\\xe2\\x80\\xae", "\xE2\x80\xAE"},  // right-to-left override
      {"\xE2\x80\xA8\xE2\x81\xA9", "\\xe2\\x80\\xa8\\xe2\\x81\\xa9", "\xE2\x80\xA8\xE2\x81\xA9"},
  };
  for (const auto& [text, line, json] : kCases) {
    EXPECT_EQ(body(text), line);
    EXPECT_EQ(json_body(text), json);
    EXPECT_THAT(log_json_line(record(text)), testing::MatchesRegex("[ -~]*")) << "plain ASCII, one line";
  }
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  EXPECT_THAT(log_line(record(all, all)), Not(testing::ContainsRegex("[\x01-\x1f\x7f]")));
  EXPECT_TRUE(nlohmann::json::accept(log_json_line(record(all, all))));
}

TEST_F(LogTest, PasswordsInUrlsAreMasked) {
  const std::pair<const char*, const char*> kCases[] = {
      {"ftp://anna:geheim@host/x", "ftp://anna:***@host/x"},
      {"get 'ftp://a:b@h' and sftp://c:d@i:22/e.", "get 'ftp://a:***@h' and sftp://c:***@i:22/e."},
      {"http://a:p@ss@host/", "http://a:***@host/"},
      {"ftp://a:p/w@host/x", "ftp://a:***@host/x"},  // not legal, but people write it
      {"ftp://a:p?w#x@host/x y@z", "ftp://a:***@host/x y@z"},
      {"http://anna@host/", "http://anna@host/"},
      {"http://host:8080/a@b", "http://host:8080/a@b"},
      {"http://host/a:b@c", "http://host/a:b@c"},
      {"http://[::1]:80/a@b", "http://[::1]:80/a@b"},
      {"x://a:b@", "x://a:***@"},
  };
  for (const auto& [text, masked] : kCases) {
    EXPECT_EQ(mask_url_passwords(text), masked);
    EXPECT_EQ(body(text), masked);
    EXPECT_EQ(json_body(text), masked);
  }
}

TEST_F(LogTest, MaskingIsLinear) {
  // Each of these makes a scan that starts anew at every "://" look at the whole rest.
  for (const std::string piece : {"a://b:c", "a://b:c/", "a://@", "://:@", "a://b:x/y@"}) {
    std::string text;
    while (text.size() < 2'000'000) text += piece;
    const std::clock_t start = std::clock();
    mask_url_passwords(text);
    EXPECT_LT(std::clock() - start, 5 * CLOCKS_PER_SEC) << piece;
  }
}

TEST_F(LogTest, SecretsAreMaskedWhileTheirScopeLives) {
  auto outer = std::make_unique<SecretScope>("geheim");
  const SecretScope empty("");
  {
    const SecretScope inner("geheimer");
    EXPECT_EQ(body("PASS geheimer, geheim"), "PASS ***, ***") << "the longer one counts where one is part of the other";
    EXPECT_EQ(log_line(record("a", "geheim")).substr(30), "a: ***");
    EXPECT_EQ(json_body("geheim"), "***");
    std::string elsewhere;
    std::thread([&] { elsewhere = body("geheim"); }).join();
    EXPECT_EQ(elsewhere, "geheim") << "other threads have secrets of their own";
    outer.reset();  // scopes may end in any order
    EXPECT_EQ(body("geheimer, geheim"), "***, geheim");
  }
  EXPECT_EQ(body("geheimer"), "geheimer");
  const SecretScope umlaut("\xC4rger");
  EXPECT_EQ(body("\xC4rger \xC3\x84rger"), "*** ***") << "as it goes over the wire, too";
}

TEST_F(LogTest, LongTextsAreCutBetweenCharacters) {
  set_setting("Protokoll", "TextLimit", "5");
  EXPECT_EQ(body("12345"), "12345");
  EXPECT_EQ(body("1234\xFC!"), "1234... (7 bytes)");
  EXPECT_EQ(json_body("1234\xFC!"), "1234... (7 bytes)");
  const SecretScope secret("456789");
  EXPECT_EQ(body("123456789"), "123**... (6 bytes)") << "masked before it is cut";
}

TEST_F(LogTest, DefaultSinkWritesOneLinePerRecordToStandardError) {
  testing::internal::CaptureStderr();
  YLog.Event(6, message::kHttpConnectFailed, "host");
  set_log_json(true);
  YLog.EventEx(2, message::kConnectFailed, "one", "two\nthree");
  const std::string written = testing::internal::GetCapturedStderr();
  EXPECT_THAT(written, testing::MatchesRegex(
                           "....-..-.. ..:..:.. .6. 21901 The HTTP connection to host failed.\n"
                           "\\{.*\"level\":2,\"number\":21410,\"text\":\"one\",\"extra\":\"two\\\\nthree\"\\}\n"));
}

TEST_F(LogTest, SinksGetWholeRecordsMayThrowAndCannotCallThemselves) {
  {
    const LogCapture log;
    YLog.EventEx(6, 21415, "text", "ftp://a:b@c");
    EXPECT_EQ(log.last(21415).extra, "ftp://a:b@c") << "only the built-in forms mask";
    EXPECT_LT(std::chrono::system_clock::now() - log.last(21415).time, std::chrono::minutes(1));
  }
  int calls = 0;
  set_log_sink([&](const LogRecord&) {
    ++calls;
    YLog.Event(6, message::kHttpSendFailed);
    throw std::runtime_error("sink");
  });
  YLog.Event(6, message::kHttpSendFailed);
  YLog.Event(6, message::kHttpSendFailed);
  EXPECT_EQ(calls, 2);
}

TEST_F(LogTest, TracesAreWrittenOnlyWhenSwitchedOn) {
  const LogCapture log;
  for (const bool on : {false, true}) {
    set_debug_traces(on);
    YLog.DebugStart(2190, message::kHttpGetTrace, "url");
    YLog.DebugEvent(2190, message::kHttpUrlParsed, "u", "h", "p", "80", "0");
    YLog.DebugEnd(2190, message::kHttpGetTrace, "200 OK");
  }
  const auto records = log.records();
  ASSERT_EQ(records.size(), 3U);
  EXPECT_EQ(records[0].kind, LogKind::debug_start);
  EXPECT_EQ(records[0].text, "HTTP: url");
  EXPECT_EQ(records[1].text, "URL u: host h, path p, port 80, TLS 0");
  EXPECT_EQ(records[2].kind, LogKind::debug_end);
  EXPECT_EQ(records[2].channel, 2190);
}

TEST_F(LogTest, ErrorsGoToTheLogOrThePluggedHandlerAndAreAlwaysFalse) {
  const LogCapture log;
  EXPECT_FALSE(YError.Message(6, 21710, "text", "context", false, ""));
  EXPECT_EQ(log.last(21710).kind, LogKind::error);
  EXPECT_EQ(log.last(21710).extra, "context");
  EXPECT_FALSE(YError.Message(6, 21711, "text", "context", false, "more"));
  EXPECT_EQ(log.last(21711).extra, "context; more");
  EXPECT_FALSE(raise_message(6, message::kDnsQueryFailed, "name", "9003"));
  EXPECT_EQ(log.last(21502).text, "The DNS query for name failed (status 9003).");

  std::string seen;
  set_error_handler([&](const ErrorMessage& message) {
    seen = std::to_string(message.number) + " " + std::string(message.text) + (message.flag ? " flag" : "");
    throw std::runtime_error("handler");
  });
  EXPECT_FALSE(YError.Message(6, 21720, "text", "", true));
  EXPECT_EQ(seen, "21720 text flag");
  EXPECT_THAT(log.numbers(), ElementsAre(21710, 21711, 21502)) << "a plugged handler decides alone";
}

}  // namespace
}  // namespace yinet
