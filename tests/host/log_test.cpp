#include "yinet/host/ylog.h"

#include <gmock/gmock.h>

#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "support/log_capture.h"
#include "yinet/host/message_numbers.h"
#include "yinet/host/messages.h"
#include "yinet/host/settings.h"
#include "yinet/host/yerror.h"

namespace yinet {
namespace {

LogRecord record(std::string text, std::string extra = "") {
  return {.level = 6, .number = 21901, .text = std::move(text), .extra = std::move(extra)};
}

// The line from the number on.
std::string body(std::string text, std::string extra = "") {
  return log_line(record(std::move(text), std::move(extra))).substr(24);
}

std::string json_body(std::string text) {
  return nlohmann::json::parse(log_json_line(record(std::move(text)))).at("text");
}

TEST(Log, DefaultSinkWritesOneLinePerRecordToStandardError) {
  testing::internal::CaptureStderr();
  YLog.Event(6, message::kHttpConnectFailed, "host");
  set_log_json(true);
  YLog.EventEx(2, message::kConnectFailed, "one", "two\nthree");
  set_log_json(false);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              testing::MatchesRegex("....-..-.. ..:..:.. .6. 21901 The HTTP connection to host failed.\n"
                                    "\\{\"time\":\"....-..-..T..:..:..[.].*\",\"kind\":\"event\",\"level\":2,"
                                    "\"number\":21410,\"text\":\"one\",\"extra\":\"two\\\\nthree\"\\}\n"));
}

// The fuzzer proves that no text breaks the line.
TEST(Log, TextFromOutsideCannotFakeLinesOrSteerATerminal) {
  const std::pair<std::string, const char*> kCases[] = {
      {"a\r\nb\tc", "a\\r\\nb\\tc"},
      {std::string("\x1b[31m\0\x7f", 7), "\\x1b[31m\\x00\\x7f"},
      {"\xFC \x80", "\xC3\xBC \xE2\x82\xAC"},
      {"\xE6\x97\xA5\n", "\xE6\x97\xA5\\n"},  // UTF-8 names as they are
      {"\xC2\x9B", "\\xc2\\x9b"},              // CSI in one character
      {"\xE2\x80\xAE", "\\xe2\\x80\\xae"},    // right-to-left override
      {"\xE2\x80\xA8\xE2\x81\xA9", "\\xe2\\x80\\xa8\\xe2\\x81\\xa9"}};
  for (const auto& [text, line] : kCases) EXPECT_EQ(body(text), "21901 " + std::string(line));
}

TEST(Log, PasswordsInUrlsAreMasked) {
  const std::pair<const char*, const char*> kCases[] = {
      {"get 'ftp://a:b@h' and sftp://c:d@i:22/e.", "get 'ftp://a:***@h' and sftp://c:***@i:22/e."},
      {"http://a:p@ss@host/", "http://a:***@host/"},
      {"ftp://a:p/w@host/x", "ftp://a:***@host/x"},  // not legal, but people write it
      {"ftp://a:p?w#x@host/x y@z", "ftp://a:***@host/x y@z"},
      {"http://host:8080/a@b", "http://host:8080/a@b"},
      {"http://host/a:b@c", "http://host/a:b@c"},
      {"http://[::1]:80/a@b", "http://[::1]:80/a@b"}};
  for (const auto& [text, masked] : kCases) {
    EXPECT_EQ(body(text), "21901 " + std::string(masked));
    EXPECT_EQ(json_body(text), masked);
  }
  // Each of these makes a scan that starts anew at every "://" look at the whole rest.
  for (const std::string piece : {"a://b:c", "a://@", "a://b:x/y@"}) {
    std::string text;
    while (text.size() < 2'000'000) text += piece;
    const std::clock_t start = std::clock();
    mask_url_passwords(text);
    EXPECT_LT(std::clock() - start, 5 * CLOCKS_PER_SEC) << piece;
  }
}

TEST(Log, SecretsAreMaskedWhileTheirScopeLives) {
  auto outer = std::make_unique<SecretScope>("geheim");
  const SecretScope empty("");
  {
    const SecretScope inner("geheimer");
    EXPECT_EQ(body("PASS geheimer", "geheim"), "21901 PASS ***: ***") << "the longer one first";
    EXPECT_EQ(json_body("geheim"), "***");
    std::string elsewhere;
    std::jthread([&] { elsewhere = body("geheim"); }).join();
    EXPECT_EQ(elsewhere, "21901 geheim") << "other threads have secrets of their own";
    outer.reset();  // scopes may end in any order
    EXPECT_EQ(body("geheimer, geheim"), "21901 ***, geheim");
  }
  EXPECT_EQ(body("geheimer"), "21901 geheimer");
  const SecretScope umlaut("\xC4rger 89");
  EXPECT_EQ(body("\xC4rger 89 \xC3\x84rger 89"), "21901 *** ***") << "as it goes over the wire, too";
  set_setting("Protokoll", "TextLimit", "5");
  EXPECT_EQ(body("1234\xFC!"), "21901 1234... (7 bytes)") << "cut between characters";
  EXPECT_EQ(body("123\xC4rger 89"), "21901 123**... (6 bytes)") << "masked before it is cut";
  set_setting("Protokoll", "TextLimit", std::nullopt);
}

TEST(Log, SinksMayThrowAndCannotCallThemselves) {
  int calls = 0;
  set_log_sink([&](const LogRecord& record) {
    EXPECT_EQ(record.extra, "ftp://a:b@c") << "only the built-in forms mask";
    ++calls;
    YLog.Event(6, message::kHttpSendFailed);
    throw std::runtime_error("sink");
  });
  for (int i = 0; i < 2; ++i) YLog.EventEx(6, 21415, "text", "ftp://a:b@c");
  set_log_sink(nullptr);
  EXPECT_EQ(calls, 2);
}

TEST(Log, TracesAreWrittenOnlyWhenSwitchedOn) {
  const LogCapture log;
  for (const bool on : {true, false}) {
    set_debug_traces(on);
    YLog.DebugStart(2190, message::kHttpGetTrace, "url");
    YLog.DebugEnd(2190, message::kHttpGetTrace, "200 OK");
  }
  ASSERT_EQ(log.records().size(), 2U);
  const LogRecord end = log.records()[1];
  EXPECT_EQ(log_line(end).substr(20), "[trace 2190 end] " + std::to_string(message::kHttpGetTrace) + " HTTP: 200 OK");
  EXPECT_THAT(log_json_line(end), testing::HasSubstr(R"("kind":"debug_end","channel":2190,"number":)"));
}

TEST(Log, ErrorsGoToTheLogOrThePluggedHandlerAndAreAlwaysFalse) {
  const LogCapture log;
  EXPECT_FALSE(YError.Message(6, 21711, "text", "context", false, "more"));
  EXPECT_EQ(log.last(21711).kind, LogKind::error);
  EXPECT_EQ(log.last(21711).extra, "context; more");
  EXPECT_FALSE(raise_message(6, message::kDnsQueryFailed, "name", "9003"));
  EXPECT_EQ(log.last(21502).text, "The DNS query for name failed (status 9003).");
  std::string seen;
  set_error_handler([&](const ErrorMessage& message) {
    seen = std::to_string(message.number) + " " + std::string(message.text) + (message.flag ? " flag" : "");
    throw std::runtime_error("handler");
  });
  EXPECT_FALSE(YError.Message(6, 21720, "text", "", true));
  set_error_handler(nullptr);
  EXPECT_EQ(seen, "21720 text flag");
  EXPECT_EQ(log.numbers().size(), 2U) << "a plugged handler decides alone";
}

}  // namespace
}  // namespace yinet
