// What a host plugs or sets: messages, the log they go to, the script engine that reports there, and settings.

#include <gmock/gmock.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>

#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "yinet/yinet.h"

namespace yinet {
namespace {

using testing::HasSubstr;

// The line from the text on.
std::string body(std::string text, std::string extra = "") {
  return log_line({.level = 6, .number = 21901, .text = std::move(text), .extra = std::move(extra)}).substr(30);
}

// The fuzzer proves that no text breaks the line.
TEST(Log, TextFromOutsideCannotSteerATerminalAndItsPasswordsAreMasked) {
  // Among them CSI in one character and the right-to-left override.
  EXPECT_EQ(body(std::string("\x1b[31m\0\x7f \xE6\x97\xA5\n \xC2\x9B \xE2\x80\xAE\xE2\x81\xA9\xE2\x80\xA8", 25)),
            "\\x1b[31m\\x00\\x7f \xE6\x97\xA5\\n \\xc2\\x9b \\xe2\\x80\\xae\\xe2\\x81\\xa9\\xe2\\x80\\xa8");
  EXPECT_EQ(body("\xFC \x80"), "\xC3\xBC \xE2\x82\xAC");
  EXPECT_EQ(body("get 'ftp://a:b@h' and sftp://c:d@i:22/e. http://a:p@ss@host/ ftp://a:not?legal/but#used@host/x y@z "
                 "http://host:8080/a@b http://[::1]:80/a:b@c"),
            "get 'ftp://a:***@h' and sftp://c:***@i:22/e. http://a:***@host/ ftp://a:***@host/x y@z "
            "http://host:8080/a@b http://[::1]:80/a:b@c");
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
    EXPECT_EQ(body("PASS geheimer", "geheim"), "PASS ***: ***") << "the longer one first";
    std::string elsewhere;
    std::jthread([&] { elsewhere = body("geheim"); }).join();
    EXPECT_EQ(elsewhere, "geheim") << "other threads have secrets of their own";
    outer.reset();  // scopes may end in any order
    EXPECT_EQ(body("geheimer, geheim"), "***, geheim");
  }
  EXPECT_EQ(body("geheimer"), "geheimer");
  const SecretScope umlaut("\xC4rger 89"), letter("b");
  EXPECT_EQ(body("system library, b \"b\"", "b"), "system library, *** \"***\": ***") << "short ones as words alone";
  EXPECT_EQ(body("\xC4rger 89 \xC3\x84rger 89"), "*** ***") << "as it goes over the wire, too";
  set_setting("Protokoll", "TextLimit", "5");
  EXPECT_EQ(body("1234\xFC!"), "1234... (7 bytes)") << "cut between characters";
  EXPECT_EQ(body("123\xC4rger 89"), "123**... (6 bytes)") << "masked before it is cut";
  set_setting("Protokoll", "TextLimit", std::nullopt);
}

TEST(Log, SinksAndHandlersMayThrowAndSinksCannotCallThemselves) {
  std::string seen;
  set_log_sink([&](const LogRecord& record) {
    seen += record.text + " " + record.extra + "\n";  // only the built-in forms mask
    YLog.Event(6, message::kHttpSendFailed);
    throw std::runtime_error("sink");
  });
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(YError.Message(6, 21711, "text", "ftp://a:b@c", false, "more"));
  set_error_handler([&](const ErrorMessage& error) {  // decides alone
    seen += error.text;
    raise_message(6, message::kDnsQueryFailed, "again", "9003");  // goes to the log
    throw std::runtime_error("handler");
  });
  set_message_catalogue([](int number) { return std::optional(YTextManager.GetYText(number).str() + "$1$"); });
  EXPECT_FALSE(raise_message(6, message::kDnsQueryFailed, "name", "9003"));
  set_message_catalogue(nullptr);
  set_error_handler(nullptr);
  set_log_sink(nullptr);
  EXPECT_EQ(seen,
            "text ftp://a:b@c; more\ntext ftp://a:b@c; more\nThe DNS query for  failed (status ).name"
            "The DNS query for  failed (status ).again \n");
  testing::internal::CaptureStderr();  // where the built-in sink writes
  YLog.Event(6, message::kHttpConnectFailed, "host");
  set_log_json(true);
  YLog.EventEx(2, message::kConnectFailed, "ftp://a:b@c", "two\nthree");
  set_log_json(false);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              testing::ContainsRegex(" host failed.\n\\{.*\\*@c.*\\\\nthree\"}\n$"));
}

TEST(Messages, EveryNumberHasACompleteRow) {
  std::vector<int> rows;
  for (const auto& message : all_messages()) {
    rows.push_back(message.number);
    EXPECT_FALSE(message.german.empty() || message.english.empty()) << message.number;
    EXPECT_EQ(message.cure.empty(), message.level == 0) << message.number;
    for (const char* parameter : {"$1", "$2", "$3", "$4", "$5", "$6", "$7", "$8", "$9"})
      EXPECT_EQ(message.german.find(parameter) == std::string_view::npos,
                message.english.find(parameter) == std::string_view::npos)
          << message.number << parameter;
  }
  EXPECT_THAT(rows, testing::ElementsAreArray(message::kAllNumbers));
  EXPECT_TRUE(std::ranges::is_sorted(rows, std::less_equal<>())) << "each once, ascending";
}

TEST(ScriptEngine, RunsFunctionsWhateverTheCaseAndLogsWhatFails) {
  const LogCapture log;
  YObject parameters;
  const auto run = [&](const char* group, const char* name) {
    return YScript.ExecuteFunction(group, name, 0, &parameters);
  };
  register_script_function("Test", "L\xF6sche", [text = std::string(100, 'x')](YObject& p) {
    register_script_function("Test", "L\xF6sche", nullptr);  // what the closure holds must still be there
    p.StoreText("pErgebnis", text);
  });
  register_script_function("Test", "Tu", [](YObject&) { throw std::runtime_error("kaputt"); });
  EXPECT_TRUE(run("TEST", "L\xD6SCHE") && parameters.GetString("pErgebnis").Length() == 100);
  EXPECT_FALSE(run("Test", "L\xF6sche") || run("Test", "Tu") || run("TestTu", ""));
  EXPECT_THAT(log.last(21003).text, HasSubstr("kaputt"));
  EXPECT_FALSE(YScript.ExecuteFunction("Test", "Tu", 0, nullptr));
  EXPECT_THAT(log.numbers(), testing::ElementsAre(21002, 21003, 21002, 21003));
}

TEST(Settings, EveryRowIsUniqueAndHasAFittingDefault) {
  std::set<std::string> names;
  for (const auto& setting : all_settings()) {
    const std::string name = std::string(setting.section) + "/" + std::string(setting.name);
    EXPECT_TRUE(names.insert(to_lower(name)).second) << name << " stands twice";
    const std::string value(setting.default_value);
    const bool is_text = setting.unit == SettingUnit::text || setting.unit == SettingUnit::secret;
    EXPECT_TRUE(is_text || std::to_string(leading_int64(value)) == value) << name;
  }
}

TEST(Settings, OverridesComeBeforeASourceAndThatTakesThePlaceOfTheFile) {
  const test::TempDir folder;
  const auto loaded = [&](std::string_view text) { return load_settings_file(folder.write("my.ini", text).string()); };
  const auto polls = [] { return setting_number(settings::kHttpIdlePolls); };
  ASSERT_EQ(
      loaded("\xEF\xBB\xBF# comment\r\n  [ Gr\xC3\xB6\xC3\x9F ]  \r\n\r\n We rt =  \xE6\x97\xA5 = b ; no comment \r\n"
             "; comment\nLeer=\n[http]\nABFRAGEN=5\n[DNS]\nVersuche=6"),
      std::nullopt);
  EXPECT_EQ(polls(), 5);
  EXPECT_EQ(YEnviron.Get("GR\xD6\xDF", "we rt"), "\xE6\x97\xA5 = b ; no comment") << "beside the table, too";
  EXPECT_EQ(find_setting("Gr\xF6\xDF", "Leer"), "");
  EXPECT_EQ(environment_name("\xD6 \xDF.9", "\xC4z-\xFC"), "YINET_OE_SS_9_AEZ_UE");
  set_settings_source([](std::string_view, std::string_view name) -> std::optional<std::string> {
    if (name == "Frist") throw std::runtime_error("no");
    if (name != "Abfragen") return std::nullopt;
    YFile::Exist("TEMP:x");  // asks for settings
    set_setting("HTTP", "CookieLimit", "4");
    return std::to_string(setting_number(settings::kHttpCookieLimit));  // may look up settings itself
  });
  EXPECT_EQ(polls(), 4);
  EXPECT_EQ(setting_number(settings::kDnsTries), 2) << "the file must not count beside a source";
  EXPECT_EQ(find_setting("Eigenes", "Frist"), std::nullopt);
  set_setting("HTTP", "Abfragen", "11");
  EXPECT_EQ(polls(), 11);
  set_setting("http", "abfragen", std::nullopt);
  set_settings_source(nullptr);
  // A file that cannot be used changes nothing.
  EXPECT_THAT(load_settings_file("/dev/zero").value_or(""), HasSubstr("larger"));
  EXPECT_THAT(loaded("[HTTP]\nAbfragen=6\nx\n").value_or(""), HasSubstr("line 3"));
  EXPECT_THAT(loaded(std::string_view("[HTTP]\nAbfragen=\0", 17)).value_or(""), HasSubstr("line 2: a NUL"));
  EXPECT_EQ(polls(), 5);
}

TEST(Settings, TypingErrorsAreToldOnce) {
  const test::TempDir folder;
  const LogCapture log;
  const auto file = folder.write("my.ini",
                                 "[TLS]\nZertifikateImmerPruefen = 1 ; wichtig\nnamenpr\xC3\xBC"
                                 "fen=1\n"
                                 "[Dateien]\nLaufwerkD=/x\n[Eigenes]\nWert=x\n[DNS]\nVersuche=drei\n");
  ASSERT_EQ(load_settings_file(file.string()), std::nullopt);
  EXPECT_THAT(log.last(message::kSettingMisfit).text,
              HasSubstr("\"drei\" does not fit the setting DNS/Versuche; \"2\""));
  EXPECT_THAT(log.last(message::kSettingUnknown).text, HasSubstr("is TLS/NamenPruefen meant?"));
  EXPECT_EQ(setting_text(settings::kTlsVerifyAlways), "0") << "what holds";
  set_setting("DNS", "Versuche", "-1");
  set_setting("DNS", "Versuche", std::nullopt);
  EXPECT_THAT(log.numbers(), testing::ElementsAre(21008, 21009, 21008, 21008));
  ASSERT_EQ(load_settings_file("/dev/null"), std::nullopt);
}

TEST(Settings, NumbersAndFlagsAreReadForgivingly) {
  // The text, as a number whose default is 50, as flags whose defaults are on and off.
  const std::tuple<const char*, std::int64_t, bool, bool> kCases[] = {
      {"0", 0, false, false},    {"1", 1, true, true},
      {" 12 ", 12, true, false}, {"-5", 0, true, false},
      {"5 ms", 50, true, false}, {"Nein", 50, false, false},
      {"oN", 50, true, true},    {"9223372036854775808", INT64_MAX, true, false}};
  for (const auto& [text, number, flag_default_on, flag_default_off] : kCases) {
    set_setting("Kommunikation", "PauseNachVerbindung", text);
    for (const char* flag : {"NamenPruefen", "ZertifikateImmerPruefen"}) set_setting("TLS", flag, text);
    EXPECT_EQ(setting_number(settings::kConnectPause), number) << text;
    EXPECT_EQ(setting_flag(settings::kTlsCheckName), flag_default_on) << text;
    EXPECT_EQ(setting_flag(settings::kTlsVerifyAlways), flag_default_off) << text;
  }
  EXPECT_EQ(setting_int(settings::kConnectPause), INT32_MAX);
}

}  // namespace
}  // namespace yinet
